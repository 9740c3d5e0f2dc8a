// Internal to q32Base: pixel formats, palettes and bit-level copies shared by the calls.
#pragma once
#include <windows.h>

#include <cstddef>
#include <cstdint>

namespace q32 {

// Colour entries of a GDI palette as red, green, blue bytes. A palette that is absent or
// not a palette object leaves bValid false, so callers fall back to grey or black/white.
struct Palette {
  uint8_t rgb[256][3] = {};
  int nCount = 0;
  bool bValid = false;

  static Palette FromGdi(HPALETTE hPal);
  // Black and white, the reading of a 1-bit image without a palette.
  static Palette BlackWhite();
};

// 16-bit pixels: a little-endian 5-5-5 word, blue in bits 0-4, green 5-9, red 10-14.
inline uint16_t Load16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline void Store16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
// 5-bit channel to 8 bits, spreading 0..31 over 0..255.
inline uint8_t Expand5(unsigned v) { return static_cast<uint8_t>((v << 3) | (v >> 2)); }

// Bit n of a row of 1-bit pixels, 0x80 first.
inline int GetBit(const uint8_t* row, size_t n) { return (row[n >> 3] >> (7 - (n & 7))) & 1; }
inline void SetBit(uint8_t* row, size_t n, int v) {
  const uint8_t mask = static_cast<uint8_t>(0x80u >> (n & 7));
  if (v) {
    row[n >> 3] |= mask;
  } else {
    row[n >> 3] &= static_cast<uint8_t>(~mask);
  }
}

// Copies nBits bits from bit offset srcBit of src to bit offset dstBit of dst, most
// significant bit first; the other bits of dst keep their values. Reads no byte of src
// beyond the last one that holds a copied bit. The ranges must not overlap.
void CopyBits(uint8_t* dst, size_t dstBit, const uint8_t* src, size_t srcBit, size_t nBits);

// Copies nPixels pixels of nBits each (1, 8, 16, 24 or 32) from pixel srcX of src to
// pixel dstX of dst.
void CopyPixels(uint8_t* dst, size_t dstX, const uint8_t* src, size_t srcX, size_t nPixels,
                int nBits);

// Exact floor(n / d) for n below 2^31 by one multiplication, so pixel loops divide by a
// per-call constant without a division per pixel (Granlund and Montgomery's method).
class Divider {
 public:
  explicit Divider(uint32_t d);
  uint32_t operator()(uint32_t n) const {
    return static_cast<uint32_t>((static_cast<uint64_t>(n) * m_nMul) >> m_nShift);
  }
  // n / d rounded to nearest, for n + d / 2 below 2^31.
  uint32_t Rounded(uint32_t n) const { return (*this)(n + m_nHalf); }
  // The parts, for vector code that divides the same way.
  uint32_t Multiplier() const { return m_nMul; }
  int Shift() const { return m_nShift; }
  uint32_t Half() const { return m_nHalf; }

 private:
  uint32_t m_nMul;  // below 2^32 for every d, so one 32 × 32 multiplication does
  int m_nShift;
  uint32_t m_nHalf;
};

}  // namespace q32
