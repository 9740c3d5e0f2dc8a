// cvt32BufType: a 24-bit copy of a buffer, and the CMYK pixel conversion.
//
// The buffer's own depth decides first, so a buffer that resampling already made 24-bit
// is copied whatever colour type code the caller still holds for its source. The code
// only tells 8-bit palette indices from grey levels and 32-bit CMYK from RGBX.
#include "buffer_table.h"
#include "pixels.h"
#include "q32base.h"

#include <cstring>
#include <mutex>

namespace {

using q32::Buffer;
using q32::Palette;

// (a × b) / 255 for a, b in 0..255: the product of the two "no ink" fractions
// (255 - C)(255 - K), scaled back to a byte. Truncated, not rounded: that is the value
// ImageMagick's -colorspace sRGB gives for every input, and the tests compare with it
// pixel for pixel.
struct InkTable {
  uint8_t v[256][256];
  InkTable() {
    for (int a = 0; a < 256; ++a) {
      for (int b = 0; b < 256; ++b) v[a][b] = static_cast<uint8_t>((a * b) / 255);
    }
  }
};

const InkTable& Ink() {
  // Built on first use, so a conversion before qfdCalcBGCurve still reads a full table.
  static const InkTable table;
  return table;
}

inline void CmykToRgb(const uint8_t* cmyk, uint8_t* rgb, const InkTable& ink) {
  const auto& row = ink.v[255 - cmyk[3]];
  rgb[0] = row[255 - cmyk[0]];
  rgb[1] = row[255 - cmyk[1]];
  rgb[2] = row[255 - cmyk[2]];
}

void ConvertRow(const Buffer& src, int y, int nColorType, const Palette& pal, uint8_t* to) {
  const uint8_t* from = src.Row(y);
  const int w = src.nWidth;
  switch (src.nBits) {
    case 1:
    case 8:
      if (pal.bValid) {
        for (int x = 0; x < w; ++x, to += 3) {
          const int i = (src.nBits == 1) ? q32::GetBit(from, static_cast<size_t>(x)) : from[x];
          std::memcpy(to, pal.rgb[i], 3);
        }
      } else {
        for (int x = 0; x < w; ++x, to += 3) to[0] = to[1] = to[2] = from[x];
      }
      break;
    case 16:
      for (int x = 0; x < w; ++x, from += 2, to += 3) {
        const uint16_t v = q32::Load16(from);
        to[0] = q32::Expand5((v >> 10) & 31);
        to[1] = q32::Expand5((v >> 5) & 31);
        to[2] = q32::Expand5(v & 31);
      }
      break;
    case 24:
      std::memcpy(to, from, static_cast<size_t>(w) * 3);
      break;
    case 32:
      if (nColorType == CT_CMYK) {
        const InkTable& ink = Ink();
        for (int x = 0; x < w; ++x, from += 4, to += 3) CmykToRgb(from, to, ink);
      } else {
        for (int x = 0; x < w; ++x, from += 4, to += 3) std::memcpy(to, from, 3);
      }
      break;
  }
}

// The palette a conversion reads through: the given one for 1-bit (else black and
// white), and for 8-bit when the code names a palette image; none otherwise.
Palette ReadingPalette(int nBits, int nColorType, HPALETTE hPal) {
  if (nBits == 1) {
    const Palette pal = Palette::FromGdi(hPal);
    return pal.bValid ? pal : Palette::BlackWhite();
  }
  if (nBits == 8 && (nColorType == CT_8BIT_PAL16 || nColorType == CT_8BIT_PAL256)) {
    return Palette::FromGdi(hPal);
  }
  return Palette();
}

}  // namespace

extern "C" int cvt32BufType(int nTarget, HWND, int nColorType, int, HBUF32 hSrc, HBUF32* phOut,
                            int, HPALETTE hPal, int, int, int) {
  if (!phOut) return 0;
  *phOut = 0;
  // 2 asks for 24-bit red, green, blue: the only target offered.
  const Buffer* src = q32::FindBuffer(hSrc);
  if (nTarget != 2 || !src) return 0;
  const Palette pal = ReadingPalette(src->nBits, nColorType, hPal);
  const HBUF32 hOut = q32::NewBuffer(24, src->nWidth, src->nHeight, q32::Fill::Overwritten);
  if (!hOut) return 0;
  const Buffer* dst = q32::FindBuffer(hOut);
  for (int y = 0; y < src->nHeight; ++y) ConvertRow(*src, y, nColorType, pal, dst->Row(y));
  *phOut = hOut;
  return 1;
}

extern "C" void qfdCalcBGCurve(void) { Ink(); }

extern "C" void qfdClrCmykToRgb(const BYTE* pCmyk, BYTE* pRgb) {
  if (!pCmyk || !pRgb) return;
  CmykToRgb(pCmyk, pRgb, Ink());
}
