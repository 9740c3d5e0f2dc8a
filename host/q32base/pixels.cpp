/*
 * Backs the pixel loops with palette lookup tables, bit-exact row copies and division by a
 * multiply and shift. CopyPixels hands 1-bit rows to CopyBits and moves deeper pixels as whole
 * bytes. Nothing here keeps state between calls or checks bounds, so callers clip their ranges
 * first.
 */
#include "pixels.h"

#include <algorithm>
#include <cstring>

namespace q32 {

// Entries past nCount stay black from the zero initialiser, so any byte is a usable index.
Palette Palette::FromGdi(HPALETTE hPal) {
  Palette pal;
  if (!hPal || GetObjectType(hPal) != OBJ_PAL) return pal;
  PALETTEENTRY entries[256];
  const UINT n = GetPaletteEntries(hPal, 0, 256, entries);
  if (n == 0) return pal;
  for (UINT i = 0; i < n; ++i) {
    pal.rgb[i][0] = entries[i].peRed;
    pal.rgb[i][1] = entries[i].peGreen;
    pal.rgb[i][2] = entries[i].peBlue;
  }
  pal.nCount = static_cast<int>(n);
  pal.bValid = true;
  return pal;
}

Palette Palette::BlackWhite() {
  Palette pal;
  std::memset(pal.rgb[1], 255, 3);
  pal.nCount = 2;
  pal.bValid = true;
  return pal;
}

void CopyBits(uint8_t* dst, size_t dstBit, const uint8_t* src, size_t srcBit, size_t nBits) {
  if (nBits == 0) return;
  if ((dstBit & 7) == 0 && (srcBit & 7) == 0) {
    // Byte-aligned on both sides: whole bytes, then the leading bits of the last one.
    const size_t whole = nBits >> 3;
    std::memcpy(dst + (dstBit >> 3), src + (srcBit >> 3), whole);
    const unsigned rest = nBits & 7;
    if (rest) {
      const uint8_t mask = static_cast<uint8_t>(0xFF00u >> rest);
      uint8_t& d = dst[(dstBit >> 3) + whole];
      d = static_cast<uint8_t>((d & ~mask) | (src[(srcBit >> 3) + whole] & mask));
    }
    return;
  }
  // Caps the look-ahead below, so a source row ending at this byte is not overrun.
  const size_t lastSrcByte = (srcBit + nBits - 1) >> 3;
  while (nBits) {
    const unsigned offset = dstBit & 7;
    const unsigned take = static_cast<unsigned>(std::min<size_t>(8 - offset, nBits));
    // The next 8 source bits, aligned to the top of a byte.
    const size_t i = srcBit >> 3;
    const unsigned shift = srcBit & 7;
    unsigned window = static_cast<unsigned>(src[i]) << 8;
    if (shift && i + 1 <= lastSrcByte) window |= src[i + 1];
    const uint8_t bits = static_cast<uint8_t>(window >> (8 - shift));
    // Each pass fills at most one destination byte: with offset 6 and 10 bits left, take is 2 and
    // the mask 0x03.
    const uint8_t mask = static_cast<uint8_t>(((0xFF00u >> take) & 0xFFu) >> offset);
    uint8_t& d = dst[dstBit >> 3];
    d = static_cast<uint8_t>((d & ~mask) | ((bits >> offset) & mask));
    dstBit += take;
    srcBit += take;
    nBits -= take;
  }
}

void CopyPixels(uint8_t* dst, size_t dstX, const uint8_t* src, size_t srcX, size_t nPixels,
                int nBits) {
  if (nBits == 1) {
    CopyBits(dst, dstX, src, srcX, nPixels);
    return;
  }
  const size_t b = static_cast<size_t>(nBits / 8);
  // memmove, because a copy within one buffer may overlap itself along a row.
  std::memmove(dst + dstX * b, src + srcX * b, nPixels * b);
}

Divider::Divider(uint32_t d) {
  // A zero divisor acts as 1, which keeps the division below defined.
  if (d == 0) d = 1;
  int l = 0;
  while ((1ull << l) < d) ++l;  // l = ceil(log2 d)
  // For d = 3, l is 2, the shift 33 and the multiplier 2863311531; Rounded(5) adds the half, 1,
  // and gives 2.
  m_nShift = 31 + l;
  // ceil(2^(31 + l) / d) < 2^32, since d > 2^(l - 1).
  m_nMul = static_cast<uint32_t>(((1ull << m_nShift) + d - 1) / d);
  m_nHalf = d / 2;
}

}  // namespace q32
