// Image buffers of q32Base for the tests: owned buffers, and pixels read straight from
// their memory, so that expectations never go through the code under test.
#pragma once
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "q32base.h"

namespace support {

// Bytes of one packed row: q32Base keeps (bits × width + 7) / 8 bytes, without gaps.
inline size_t Stride(int nBits, int nWidth) {
  return (static_cast<size_t>(nBits) * nWidth + 7) / 8;
}

// Pixel x of a packed row as an integer: its bit (most significant first), or its bytes
// little-endian (a 24-bit pixel red, green, blue reads as blue << 16 | green << 8 | red).
inline uint32_t GetPix(const BYTE* pRow, int nBits, int x) {
  if (nBits == 1) return (pRow[x / 8] >> (7 - x % 8)) & 1;
  const int nBytes = nBits / 8;
  const BYTE* p = pRow + static_cast<size_t>(x) * nBytes;
  uint32_t v = 0;
  for (int i = 0; i < nBytes; ++i) v |= static_cast<uint32_t>(p[i]) << (8 * i);
  return v;
}

inline void SetPix(BYTE* pRow, int nBits, int x, uint32_t v) {
  if (nBits == 1) {
    const BYTE bMask = static_cast<BYTE>(0x80 >> (x % 8));
    pRow[x / 8] = static_cast<BYTE>((v & 1) ? (pRow[x / 8] | bMask) : (pRow[x / 8] & ~bMask));
    return;
  }
  const int nBytes = nBits / 8;
  BYTE* p = pRow + static_cast<size_t>(x) * nBytes;
  for (int i = 0; i < nBytes; ++i) p[i] = static_cast<BYTE>(v >> (8 * i));
}

// A buffer the test owns, released once when it goes or when it receives another.
class TestBuffer {
 public:
  TestBuffer() = default;
  explicit TestBuffer(HBUF32 hBuf) : m_hBuf(hBuf) {}
  TestBuffer(int nBits, int nWidth, int nHeight) {
    buf32Alloc(&m_hBuf, nBits, nWidth, nHeight, 0, 0);
  }
  ~TestBuffer() { Reset(); }
  TestBuffer(const TestBuffer&) = delete;
  TestBuffer& operator=(const TestBuffer&) = delete;

  HBUF32 get() const { return m_hBuf; }
  // For calls that make a buffer in place: releases the one held first.
  HBUF32* out() {
    Reset();
    return &m_hBuf;
  }
  void Reset() {
    if (m_hBuf) spyBuf32FreeRel(m_hBuf);
    m_hBuf = 0;
  }
  // The pixel memory; it stays where it is while the buffer lives.
  BYTE* Pixels() const {
    BYTE* p = nullptr;
    buf32Lock(m_hBuf, BUFLOCK_ADDRESS, &p);
    buf32Unlock(m_hBuf);
    return p;
  }

 private:
  HBUF32 m_hBuf = 0;
};

// Depth and size from the buffer's 96-byte record; all 0 for a dead handle.
struct Shape {
  int nBits = 0;
  int cx = 0;
  int cy = 0;
};

inline Shape ShapeOf(HBUF32 hBuf) {
  Shape shape;
  BYTE info[BUFINFO_SIZE] = {};
  if (!buf32GetInfo(hBuf, info)) return shape;
  std::memcpy(&shape.nBits, info + BUFINFO_BITS, sizeof(int));
  std::memcpy(&shape.cx, info + BUFINFO_WIDTH, sizeof(int));
  std::memcpy(&shape.cy, info + BUFINFO_HEIGHT, sizeof(int));
  return shape;
}

// A copy of a buffer's pixels with its shape.
struct Pixels : Shape {
  size_t cbStride = 0;
  std::vector<BYTE> data;

  const BYTE* Row(int y) const { return data.data() + cbStride * y; }
  // A 24-bit pixel as 0x00RRGGBB, for readable failures.
  uint32_t Rgb(int x, int y) const {
    const BYTE* p = Row(y) + 3 * x;
    return (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
  }
  int Bit(int x, int y) const { return static_cast<int>(GetPix(Row(y), 1, x)); }
};

// Empty for a dead handle.
inline Pixels ReadPixels(HBUF32 hBuf) {
  Pixels px;
  static_cast<Shape&>(px) = ShapeOf(hBuf);
  if (!px.nBits) return px;
  px.cbStride = Stride(px.nBits, px.cx);
  BYTE* pAddr = nullptr;
  if (!buf32Lock(hBuf, BUFLOCK_ADDRESS, &pAddr)) return px;
  px.data.assign(pAddr, pAddr + px.cbStride * px.cy);
  buf32Unlock(hBuf);
  return px;
}

}  // namespace support
