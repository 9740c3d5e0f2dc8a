// Guards for what the image readers acquire: a lock on a global block, a lock on an image
// buffer, an owned buffer, an owned palette and the file library's per-file block. Each
// releases once, on every path out of the scope that took it.
#pragma once
#include <windows.h>

#include "q32base.h"
#include "q32file.h"

// Locks a movable block for the guard's lifetime; get() is null when the lock failed.
template <typename T>
class GlobalLockGuard {
 public:
  explicit GlobalLockGuard(HGLOBAL hMem)
      : m_hMem(hMem), m_p(hMem ? static_cast<T*>(GlobalLock(hMem)) : nullptr) {}
  ~GlobalLockGuard() { Unlock(); }
  GlobalLockGuard(const GlobalLockGuard&) = delete;
  GlobalLockGuard& operator=(const GlobalLockGuard&) = delete;

  // The library receives blocks unlocked, so callers drop the lock before handing it on.
  void Unlock() {
    if (m_p) GlobalUnlock(m_hMem);
    m_p = nullptr;
  }
  T* get() const { return m_p; }
  T* operator->() const { return m_p; }
  explicit operator bool() const { return m_p != nullptr; }

 private:
  HGLOBAL m_hMem;
  T* m_p;
};

// Holds a buf32Lock (mode 2) for the guard's lifetime.
class BufLockGuard {
 public:
  explicit BufLockGuard(HBUF32 hBuf)
      : m_hBuf(hBuf), m_bLocked(buf32Lock(hBuf, BUFLOCK_ADDRESS, nullptr) != 0) {}
  ~BufLockGuard() {
    if (m_bLocked) buf32Unlock(m_hBuf);
  }
  BufLockGuard(const BufLockGuard&) = delete;
  BufLockGuard& operator=(const BufLockGuard&) = delete;

 private:
  HBUF32 m_hBuf;
  bool m_bLocked;
};

// An image buffer this scope owns until release() hands it on.
class OwnedBuf {
 public:
  OwnedBuf() = default;
  ~OwnedBuf() { Reset(0); }
  OwnedBuf(const OwnedBuf&) = delete;
  OwnedBuf& operator=(const OwnedBuf&) = delete;

  void Reset(HBUF32 hBuf) {
    if (m_hBuf) spyBuf32FreeRel(m_hBuf);
    m_hBuf = hBuf;
  }
  HBUF32 get() const { return m_hBuf; }
  HBUF32* out() { return &m_hBuf; }  // for calls that create the buffer in place
  HBUF32 release() {
    HBUF32 h = m_hBuf;
    m_hBuf = 0;
    return h;
  }

 private:
  HBUF32 m_hBuf = 0;
};

// A GDI palette this scope owns until release() hands it on.
class OwnedPalette {
 public:
  explicit OwnedPalette(HPALETTE hPal = nullptr) : m_hPal(hPal) {}
  ~OwnedPalette() {
    if (m_hPal) DeleteObject(m_hPal);
  }
  OwnedPalette(const OwnedPalette&) = delete;
  OwnedPalette& operator=(const OwnedPalette&) = delete;

  HPALETTE get() const { return m_hPal; }
  HPALETTE release() {
    HPALETTE h = m_hPal;
    m_hPal = nullptr;
    return h;
  }

 private:
  HPALETTE m_hPal;
};

// The FILEDATA32 of one read; freed (with the palettes its descriptors name) at scope end.
class FileDataGuard {
 public:
  explicit FileDataGuard(HGLOBAL hFileData) : m_hFileData(hFileData) {}
  ~FileDataGuard() {
    if (m_hFileData) q32FileFreeFileData(m_hFileData);
  }
  FileDataGuard(const FileDataGuard&) = delete;
  FileDataGuard& operator=(const FileDataGuard&) = delete;

  HGLOBAL get() const { return m_hFileData; }

 private:
  HGLOBAL m_hFileData;
};
