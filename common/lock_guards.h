// Locks for a scope, shared by the module and the host's stand-ins: an image buffer's
// pixel memory, and a movable global block seen as a record. Each undoes its lock once,
// on every path out of its scope, a thrown integer included.
#pragma once
#include <windows.h>

#include "q32base.h"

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

  // Before the block is handed on: the file library, for one, receives blocks unlocked.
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
