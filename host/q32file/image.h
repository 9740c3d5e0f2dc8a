// Internal to q32File: image descriptions and in-memory rasters in the delivered row
// format (rows of (bits × width + 7) / 8 bytes, top row first).
#pragma once
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "q32base.h"
#include "q32file.h"

namespace qf {

// Largest image accepted from a file or for a container write; a BMP write is streamed
// and takes larger ones (writer.cpp). A side fits the module's 16-bit counters; the
// pixels fit one 24-bit buffer of the 32-bit q32Base (1 GiB), the depth a host keeps a
// true-colour or CMYK image at: whatever a 32-bit host can hold is read (a 12000 x 9000
// photo, a 20000 x 5000 panorama), as far as memory goes. The 64-bit library reads the
// same: its buffers hold more, but files are read whole into memory and decoded in one
// piece, which is measured and tested up to this size only.
constexpr int kMaxSide = 65535;
constexpr uint64_t kMaxReadBytes = 0x40000000u;
constexpr uint64_t kMaxPixels = kMaxReadBytes / 3;
// Largest file read into memory.
constexpr uint64_t kMaxFileBytes = 512ull << 20;

struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};
using Palette = std::vector<Rgb>;

inline size_t StrideOf(int nBits, int nWidth) {
  return (static_cast<size_t>(nBits) * static_cast<size_t>(nWidth) + 7) / 8;
}

// A row as BMP files and DIBs store it: padded to whole 32-bit words.
inline uint64_t DibStride(uint64_t nBits, uint64_t nWidth) { return ((nBits * nWidth + 31) / 32) * 4; }

inline bool IsDepth(int nBits) {
  return nBits == 1 || nBits == 4 || nBits == 8 || nBits == 16 || nBits == 24 || nBits == 32;
}

// Width and height inside the limits above.
inline bool SizeAcceptable(int64_t w, int64_t h) {
  return w > 0 && h > 0 && w <= kMaxSide && h <= kMaxSide &&
         static_cast<uint64_t>(w) * static_cast<uint64_t>(h) <= kMaxPixels;
}

// Colour type code of delivered data: the host's rule by depth and palette, with CMYK
// and vector data named by the caller.
inline int ColorTypeOf(int nBits, size_t nPaletteEntries, bool bCmyk) {
  if (bCmyk) return CT_CMYK;
  switch (nBits) {
    case 1: return CT_1BIT;
    case 8:
      if (nPaletteEntries == 0) return CT_8BIT_NOPAL;
      return nPaletteEntries <= 16 ? CT_8BIT_PAL16 : CT_8BIT_PAL256;
    case 16: return CT_16BIT;
    default: return CT_OTHER;
  }
}

// What a file holds, as it is delivered.
struct ImageDesc {
  int nBits = 0;
  int nWidth = 0;
  int nHeight = 0;
  int nResX = 0;             // dots per inch × 10000
  int nResY = 0;
  bool bCmyk = false;        // 32-bit data, delivered in inverted form (255 - C, M, Y, K)
  bool bVector = false;
  Palette palette;           // empty when the data are not palette indices

  int ColorType() const {
    return bVector ? CT_VECTOR : ColorTypeOf(nBits, palette.size(), bCmyk);
  }
  size_t Stride() const { return StrideOf(nBits, nWidth); }
};

// A whole image in memory.
struct Raster {
  int nBits = 0;
  int nWidth = 0;
  int nHeight = 0;
  std::vector<uint8_t> pixels;

  size_t Stride() const { return StrideOf(nBits, nWidth); }
  uint8_t* Row(int y) { return pixels.data() + Stride() * static_cast<size_t>(y); }
  const uint8_t* Row(int y) const { return pixels.data() + Stride() * static_cast<size_t>(y); }
  // Sizes the pixels for bits × w × h; false when memory runs out.
  bool Allocate(int bits, int w, int h);
};

// Resolution words from dots per inch, and back to BMP's pixels per metre.
inline int ResolutionFromDpi(double dpi) {
  if (!(dpi > 0) || dpi > 100000) return 0;
  return static_cast<int>(dpi * 10000 + 0.5);
}
inline int32_t PelsPerMetre(int nRes) {
  return nRes > 0 ? static_cast<int32_t>((static_cast<int64_t>(nRes) + 127) / 254) : 0;
}
inline int ResolutionFromPelsPerMetre(int32_t ppm) {
  return ppm > 0 && ppm < 4000000 ? static_cast<int>(static_cast<int64_t>(ppm) * 254) : 0;
}

}  // namespace qf
