// Owners for what the composition acquires from the image buffer library and the
// window system, so that every path, a thrown integer included, releases it once.
#pragma once
#include <windows.h>

#include "q32base.h"

// A buffer that this scope owns: released with spyBuf32FreeRel once, when the owner
// goes or when it is given another buffer.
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

// A lock on a buffer's pixel memory, undone when the guard goes. Locks nest, so a
// buffer may be locked by two guards at once.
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
