// Guards for what the module acquires from the host's libraries and the window system:
// each releases what it took once, on every path out of its scope, a thrown integer
// included. The owned and lent handle types and the device-context scopes are shared with
// the host's stand-ins (owned_handle.h, owned_buffer.h, dc_scopes.h); the locks, the
// cursor swap and the file library's block are the module's own.
#pragma once
#include <windows.h>

#include <cstring>

#include "dc_scopes.h"
#include "owned_buffer.h"
#include "owned_handle.h"
#include "q32base.h"
#include "q32file.h"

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

// The file library's FILEDATA32 block of one read or write, freed with
// q32FileFreeFileData, which also deletes the palettes its descriptors name.
using COwnedFileData = COwned<HandleTraits<HGLOBAL, q32FileFreeFileData>>;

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
