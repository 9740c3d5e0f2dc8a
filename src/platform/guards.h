// Guards for what the module acquires from the host's libraries and the window system:
// each releases what it took once, on every path out of its scope, a thrown integer
// included. The owned and lent handle types, the locks and the device-context scopes are
// shared with the host's stand-ins (owned_handle.h, owned_buffer.h, lock_guards.h,
// dc_scopes.h); the cursor swap and the file library's block are the module's own.
#pragma once
#include <windows.h>

#include <cstring>

#include "dc_scopes.h"
#include "lock_guards.h"
#include "owned_buffer.h"
#include "owned_handle.h"
#include "q32base.h"
#include "q32file.h"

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
