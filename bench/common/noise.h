// A 24-bit host buffer of detail everywhere, for benchmarks whose figures must not
// depend on flat areas.
#pragma once
#include <windows.h>

#include <cstddef>

#include "q32base.h"

namespace bench {

// A new buffer the caller releases with spyBuf32FreeRel; 0 when it cannot be had.
inline HBUF32 MakeNoiseBuffer(int w, int h) {
  HBUF32 hBuf = 0;
  if (!buf32Alloc(&hBuf, 24, w, h, 0, 0)) return 0;
  BYTE* p = nullptr;
  buf32Lock(hBuf, BUFLOCK_ADDRESS, &p);
  for (size_t i = 0; i < static_cast<size_t>(w) * h * 3; ++i)
    p[i] = static_cast<BYTE>((i * 2654435761u) >> 24);
  buf32Unlock(hBuf);
  return hBuf;
}

}  // namespace bench
