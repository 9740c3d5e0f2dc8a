// Owners for what the module acquires from the host's libraries and the window system:
// each releases what it took once, on every path out of its scope, a thrown integer
// included.
#pragma once
#include <windows.h>

#include <cstring>

#include "q32base.h"
#include "q32file.h"

// An image buffer that this scope owns: released with spyBuf32FreeRel once, when the
// owner goes or when it is given another buffer, unless Detach hands it on first.
class COwnedBuffer {
 public:
  COwnedBuffer() = default;
  explicit COwnedBuffer(HBUF32 hBuf) : m_hBuf(hBuf) {}
  ~COwnedBuffer() { Release(); }
  COwnedBuffer(const COwnedBuffer&) = delete;
  COwnedBuffer& operator=(const COwnedBuffer&) = delete;

  HBUF32 Get() const { return m_hBuf; }
  // For calls that store a new handle: releases the one held first.
  HBUF32* Receive() {
    Release();
    return &m_hBuf;
  }
  // Hands the buffer to the caller, who then owns it.
  HBUF32 Detach() {
    const HBUF32 hBuf = m_hBuf;
    m_hBuf = 0;
    return hBuf;
  }
  void Reset(HBUF32 hBuf) {
    Release();
    m_hBuf = hBuf;
  }
  void Release() {
    if (m_hBuf) spyBuf32FreeRel(m_hBuf);
    m_hBuf = 0;
  }

 private:
  HBUF32 m_hBuf = 0;
};

// A lock on a buffer's pixel memory in one of the BUFLOCK_ modes, undone when the guard
// goes. Locks nest, so a buffer may be locked by two guards at once. Address() is null
// when the lock failed (a released or foreign handle).
class CBufferLock {
 public:
  CBufferLock(HBUF32 hBuf, int nMode) : m_hBuf(hBuf) {
    m_bLocked = hBuf != 0 && buf32Lock(hBuf, nMode, &m_pAddr) != 0;
    if (!m_bLocked) m_pAddr = nullptr;
  }
  ~CBufferLock() {
    if (m_bLocked) buf32Unlock(m_hBuf);
  }
  CBufferLock(const CBufferLock&) = delete;
  CBufferLock& operator=(const CBufferLock&) = delete;

  bool Locked() const { return m_bLocked; }
  BYTE* Address() const { return m_pAddr; }

 private:
  HBUF32 m_hBuf;
  BYTE* m_pAddr = nullptr;
  bool m_bLocked = false;
};

// A lock on a movable global block seen as a T, undone when the guard goes or at
// Unlock. A block smaller than cbMinimum counts as one that cannot be locked, so that
// nothing reads or writes past its end.
template <typename T>
class CGlobalLock {
 public:
  explicit CGlobalLock(HGLOBAL hMem, SIZE_T cbMinimum = 0) : m_hMem(hMem) {
    if (hMem && (cbMinimum == 0 || GlobalSize(hMem) >= cbMinimum))
      m_p = static_cast<T*>(GlobalLock(hMem));
  }
  ~CGlobalLock() { Unlock(); }
  CGlobalLock(const CGlobalLock&) = delete;
  CGlobalLock& operator=(const CGlobalLock&) = delete;

  // The file library receives blocks unlocked, so callers drop the lock before handing
  // a block on.
  void Unlock() {
    if (m_p) GlobalUnlock(m_hMem);
    m_p = nullptr;
  }
  T* Get() const { return m_p; }
  T* operator->() const { return m_p; }
  explicit operator bool() const { return m_p != nullptr; }

 private:
  HGLOBAL m_hMem;
  T* m_p = nullptr;
};

// A GDI palette that this scope owns: deleted when the owner goes, unless Detach hands
// it on first.
class COwnedPalette {
 public:
  explicit COwnedPalette(HPALETTE hPal = nullptr) : m_hPal(hPal) {}
  ~COwnedPalette() {
    if (m_hPal) DeleteObject(m_hPal);
  }
  COwnedPalette(const COwnedPalette&) = delete;
  COwnedPalette& operator=(const COwnedPalette&) = delete;

  HPALETTE Get() const { return m_hPal; }
  HPALETTE Detach() {
    const HPALETTE hPal = m_hPal;
    m_hPal = nullptr;
    return hPal;
  }

 private:
  HPALETTE m_hPal;
};

// The file library's FILEDATA32 block of one read or write: freed with
// q32FileFreeFileData, which also deletes the palettes its descriptors name, when the
// owner goes, unless Detach gives it up first.
class CFileDataBlock {
 public:
  explicit CFileDataBlock(HGLOBAL hFileData) : m_hFileData(hFileData) {}
  ~CFileDataBlock() {
    if (m_hFileData) q32FileFreeFileData(m_hFileData);
  }
  CFileDataBlock(const CFileDataBlock&) = delete;
  CFileDataBlock& operator=(const CFileDataBlock&) = delete;

  HGLOBAL Get() const { return m_hFileData; }
  HGLOBAL Detach() {
    const HGLOBAL hFileData = m_hFileData;
    m_hFileData = nullptr;
    return hFileData;
  }

 private:
  HGLOBAL m_hFileData;
};

// Makes a cursor current for the scope and puts the previous one back.
class CCursorSwap {
 public:
  explicit CCursorSwap(HCURSOR hCursor) : m_hPrevious(SetCursor(hCursor)) {}
  ~CCursorSwap() { SetCursor(m_hPrevious); }
  CCursorSwap(const CCursorSwap&) = delete;
  CCursorSwap& operator=(const CCursorSwap&) = delete;

 private:
  HCURSOR m_hPrevious;
};

// A window's device context for the scope (GetDC), given back with ReleaseDC on every
// path. Get() is null when the window has none.
class CScopedDC {
 public:
  explicit CScopedDC(HWND hWnd) : m_hWnd(hWnd), m_hDC(GetDC(hWnd)) {}
  ~CScopedDC() {
    if (m_hDC) ReleaseDC(m_hWnd, m_hDC);
  }
  CScopedDC(const CScopedDC&) = delete;
  CScopedDC& operator=(const CScopedDC&) = delete;

  HDC Get() const { return m_hDC; }

 private:
  HWND m_hWnd;
  HDC m_hDC;
};

// A window's painting for the scope: BeginPaint, and EndPaint on every path out, a thrown
// integer included. Dc() is null when there is nothing to paint with.
class CPaintScope {
 public:
  explicit CPaintScope(HWND hWnd) : m_hWnd(hWnd), m_hDC(BeginPaint(hWnd, &m_ps)) {}
  ~CPaintScope() { EndPaint(m_hWnd, &m_ps); }
  CPaintScope(const CPaintScope&) = delete;
  CPaintScope& operator=(const CPaintScope&) = delete;

  HDC Dc() const { return m_hDC; }

 private:
  HWND m_hWnd;
  PAINTSTRUCT m_ps;
  HDC m_hDC;
};

// An object selected into a device context for the scope; the one it replaced is put
// back. Nothing happens for a null object.
class CScopedSelect {
 public:
  CScopedSelect(HDC hDC, HGDIOBJ hObject)
      : m_hDC(hDC), m_hPrevious(hDC && hObject ? SelectObject(hDC, hObject) : nullptr) {}
  ~CScopedSelect() {
    if (m_hPrevious) SelectObject(m_hDC, m_hPrevious);
  }
  CScopedSelect(const CScopedSelect&) = delete;
  CScopedSelect& operator=(const CScopedSelect&) = delete;

 private:
  HDC m_hDC;
  HGDIOBJ m_hPrevious;
};

// Global memory that this scope owns (GlobalAlloc), freed once unless Detach hands it on.
class COwnedGlobal {
 public:
  explicit COwnedGlobal(HGLOBAL hMem = nullptr) : m_hMem(hMem) {}
  ~COwnedGlobal() {
    if (m_hMem) GlobalFree(m_hMem);
  }
  COwnedGlobal(const COwnedGlobal&) = delete;
  COwnedGlobal& operator=(const COwnedGlobal&) = delete;

  HGLOBAL Get() const { return m_hMem; }
  HGLOBAL Detach() {
    const HGLOBAL hMem = m_hMem;
    m_hMem = nullptr;
    return hMem;
  }

 private:
  HGLOBAL m_hMem;
};

// The words of buf32GetInfo's record that the module reads.
struct BUFFERINFO {
  int nBits;
  int nBytes;  // bytes per pixel
  int nWidth;
  int nHeight;
};

// Fills *pInfo from the buffer's record. False, with every field 0, when hBuf is not a
// live buffer.
inline bool ReadBufferInfo(HBUF32 hBuf, BUFFERINFO* pInfo) {
  *pInfo = BUFFERINFO{};
  BYTE info[BUFINFO_SIZE] = {};
  if (!buf32GetInfo(hBuf, info)) return false;
  const auto word = [&info](int nOffset) {
    int n;
    std::memcpy(&n, info + nOffset, sizeof n);
    return n;
  };
  pInfo->nBits = word(BUFINFO_BITS);
  pInfo->nBytes = word(BUFINFO_BYTES);
  pInfo->nWidth = word(BUFINFO_WIDTH);
  pInfo->nHeight = word(BUFINFO_HEIGHT);
  return true;
}
