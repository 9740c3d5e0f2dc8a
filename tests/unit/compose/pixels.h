// Test buffers of q32Base with known contents, and pixel access that reads their memory
// directly, so that expectations never go through the code under test.
#pragma once
#include <windows.h>

#include <cstdint>

#include "q32base.h"

namespace pixels {

// A buffer the test owns; released when it goes.
class TestBuf {
 public:
  TestBuf() = default;
  TestBuf(int nBits, int w, int h) { buf32Alloc(&m_h, nBits, w, h, 0, 0); }
  explicit TestBuf(HBUF32 h) : m_h(h) {}
  ~TestBuf() {
    if (m_h) spyBuf32FreeRel(m_h);
  }
  TestBuf(const TestBuf&) = delete;
  TestBuf& operator=(const TestBuf&) = delete;
  HBUF32 get() const { return m_h; }
  HBUF32* out() { return &m_h; }

 private:
  HBUF32 m_h = 0;
};

inline int Stride(int nBits, int w) { return (nBits * w + 7) / 8; }

inline int Bits(HBUF32 h) {
  BYTE info[BUFINFO_SIZE] = {};
  buf32GetInfo(h, info);
  return *reinterpret_cast<int*>(info + BUFINFO_BITS);
}

inline SIZE Size(HBUF32 h) {
  int w = 0, hh = 0;
  buf32GetWHU(h, &w, &hh, nullptr);
  return {w, hh};
}

// The raw value of pixel (x, y): its bit, or its bytes little-endian.
inline uint32_t Get(HBUF32 h, int x, int y) {
  const int bits = Bits(h);
  const SIZE s = Size(h);
  BYTE* p = nullptr;
  buf32Lock(h, BUFLOCK_ADDRESS, &p);
  const BYTE* row = p + static_cast<size_t>(y) * Stride(bits, s.cx);
  uint32_t v = 0;
  if (bits == 1) {
    v = (row[x / 8] >> (7 - x % 8)) & 1;
  } else {
    const int b = bits / 8;
    for (int i = b - 1; i >= 0; --i) v = (v << 8) | row[x * b + i];
  }
  buf32Unlock(h);
  return v;
}

inline void Set(HBUF32 h, int x, int y, uint32_t v) {
  const int bits = Bits(h);
  const SIZE s = Size(h);
  BYTE* p = nullptr;
  buf32Lock(h, BUFLOCK_ADDRESS, &p);
  BYTE* row = p + static_cast<size_t>(y) * Stride(bits, s.cx);
  if (bits == 1) {
    const BYTE m = static_cast<BYTE>(0x80 >> (x % 8));
    row[x / 8] = (v & 1) ? (row[x / 8] | m) : (row[x / 8] & ~m);
  } else {
    const int b = bits / 8;
    for (int i = 0; i < b; ++i) row[x * b + i] = static_cast<BYTE>(v >> (8 * i));
  }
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

}  // namespace pixels
