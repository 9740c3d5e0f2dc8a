// Pixels of the composition's test buffers: known contents, and access that reads their
// memory directly, so that expectations never go through the code under test.
#pragma once
#include <windows.h>

#include <cstdint>

#include "q32base.h"
#include "support/buffers.h"

namespace pixels {

inline int Bits(HBUF32 h) { return support::ShapeOf(h).nBits; }

inline SIZE Size(HBUF32 h) {
  int w = 0, hh = 0;
  buf32GetWHU(h, &w, &hh, nullptr);
  return {w, hh};
}

// The raw value of pixel (x, y): its bit, or its bytes little-endian.
inline uint32_t Get(HBUF32 h, int x, int y) {
  const int bits = Bits(h);
  BYTE* p = nullptr;
  buf32Lock(h, BUFLOCK_ADDRESS, &p);
  const uint32_t v =
      support::GetPix(p + static_cast<size_t>(y) * support::Stride(bits, Size(h).cx), bits, x);
  buf32Unlock(h);
  return v;
}

inline void Set(HBUF32 h, int x, int y, uint32_t v) {
  const int bits = Bits(h);
  BYTE* p = nullptr;
  buf32Lock(h, BUFLOCK_ADDRESS, &p);
  support::SetPix(p + static_cast<size_t>(y) * support::Stride(bits, Size(h).cx), bits, x, v);
  buf32Unlock(h);
}

// A value for pixel (x, y) of a given depth that differs between neighbours; 16-bit
// pixels keep bit 15 clear (5-5-5).
inline uint32_t Code(int nBits, int x, int y, uint32_t seed = 0) {
  const uint32_t v = (static_cast<uint32_t>(x) * 2654435761u) ^
                     (static_cast<uint32_t>(y) * 40503u + 17u) ^ seed;
  switch (nBits) {
    case 1: return (x * 7 + y * 3 + seed) % 3 == 0;
    case 8: return (v ^ (v >> 8)) & 0xFF;
    case 16: return (v ^ (v >> 16)) & 0x7FFF;
    case 24: return v & 0xFFFFFF;
    default: return v;
  }
}

// Fills every pixel with Code().
inline void Fill(HBUF32 h, uint32_t seed = 0) {
  const int bits = Bits(h);
  const SIZE s = Size(h);
  for (int y = 0; y < s.cy; ++y)
    for (int x = 0; x < s.cx; ++x) Set(h, x, y, Code(bits, x, y, seed));
}

// The 24-bit pixel of a colour 0x00BBGGRR: bytes red, green, blue, read little-endian.
inline uint32_t Rgb(COLORREF cr) {
  return GetRValue(cr) | (GetGValue(cr) << 8) | (GetBValue(cr) << 16);
}

// A colour as 0x00RRGGBB, as screen captures and preview pixels are read.
inline uint32_t Rrggbb(COLORREF cr) {
  return (GetRValue(cr) << 16) | (GetGValue(cr) << 8) | GetBValue(cr);
}

}  // namespace pixels
