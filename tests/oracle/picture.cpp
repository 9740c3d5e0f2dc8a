/*
 * Copies a host buffer and its palette into a HostPixels, then turns that copy into a Picture in
 * one of three forms. ReadHost is the only step that touches handles; the conversions work on the
 * copy alone. ScaledChannels and RgbChannels send the same images through the palette, and both
 * build on NativeChannels for the rest, one keeping the depth and the other widening to 8-bit
 * colour.
 */
#include "picture.h"

#include <cstring>

namespace oracle {
namespace {

// Repeats the top three bits at the bottom so that the ends of the range meet: 0 gives 0, 16 gives
// 132 and 31 gives 255.
uint8_t Widen5(unsigned v) { return static_cast<uint8_t>((v << 3) | (v >> 2)); }

void Split555(const uint8_t* p, uint8_t* out) {
  const unsigned w = p[0] | (p[1] << 8);
  out[0] = static_cast<uint8_t>((w >> 10) & 31);
  out[1] = static_cast<uint8_t>((w >> 5) & 31);
  out[2] = static_cast<uint8_t>(w & 31);
}

// The colours of an indexed image through its palette (1 bit without one as black and
// white); false when an index has no entry.
bool ThroughPalette(const HostPixels& src, Picture* pOut) {
  std::vector<Rgb> table = src.entries;
  // Without a live palette the callers come here only for 1-bit images, so two entries cover both
  // possible indices.
  if (src.palette != HostPixels::Palette::kLive) table = {{0, 0, 0}, {255, 255, 255}};
  *pOut = Picture::Blank(src.width, src.height, 3, 256);
  for (int y = 0; y < src.height; ++y) {
    for (int x = 0; x < src.width; ++x) {
      const int i = src.Index(x, y);
      // Leaves *pOut partly filled; both callers discard it.
      if (i >= static_cast<int>(table.size())) return false;
      uint8_t* p = pOut->At(x, y);
      p[0] = table[i].r;
      p[1] = table[i].g;
      p[2] = table[i].b;
    }
  }
  return true;
}

// Grey levels or another single byte a pixel, as they are.
Picture OneChannel(const HostPixels& src) {
  Picture p = Picture::Blank(src.width, src.height, 1, src.nBits == 1 ? 2 : 256);
  for (int y = 0; y < src.height; ++y)
    for (int x = 0; x < src.width; ++x) *p.At(x, y) = static_cast<uint8_t>(src.Index(x, y));
  return p;
}

}  // namespace

std::optional<HostPixels> ReadHost(HBUF32 hBuf, HPALETTE hPal) {
  BYTE info[BUFINFO_SIZE] = {};
  if (!hBuf || !buf32GetInfo(hBuf, info)) return std::nullopt;
  HostPixels px;
  // The fields are copied out of a plain byte block, which need not be aligned for an int.
  std::memcpy(&px.nBits, info + BUFINFO_BITS, 4);
  std::memcpy(&px.width, info + BUFINFO_WIDTH, 4);
  std::memcpy(&px.height, info + BUFINFO_HEIGHT, 4);
  BYTE* p = nullptr;
  if (!buf32Lock(hBuf, BUFLOCK_READ, &p) || !p) return std::nullopt;
  // Copied while locked, so nothing later depends on the buffer. Rows are packed to whole bytes
  // only: 10 pixels of 1 bit take (10 + 7) / 8 = 2 bytes.
  px.rows.assign(p, p + px.Stride() * px.height);
  buf32Unlock(hBuf);
  if (hPal) {
    PALETTEENTRY entries[256];
    // The type is checked first, as a handle of another kind has no entries to read. A count of 0
    // makes the palette kDead, which also covers a palette without entries.
    const UINT n = GetObjectType(hPal) == OBJ_PAL ? GetPaletteEntries(hPal, 0, 256, entries) : 0;
    px.palette = n ? HostPixels::Palette::kLive : HostPixels::Palette::kDead;
    for (UINT i = 0; i < n; ++i) px.entries.push_back({entries[i].peRed, entries[i].peGreen, entries[i].peBlue});
  }
  return px;
}

Picture NativeChannels(const HostPixels& src) {
  if (src.nBits <= 8) return OneChannel(src);
  Picture p = Picture::Blank(src.width, src.height, 3, src.nBits == 16 ? 32 : 256);
  const int nBytes = src.nBits / 8;
  for (int y = 0; y < src.height; ++y) {
    const uint8_t* row = src.Row(y);
    for (int x = 0; x < src.width; ++x) {
      // Steps 2, 3 or 4 bytes a pixel. From 24 bits up the first three are already red, green,
      // blue, so no swap is needed.
      const uint8_t* from = row + static_cast<size_t>(x) * nBytes;
      if (src.nBits == 16)
        Split555(from, p.At(x, y));
      else
        std::memcpy(p.At(x, y), from, 3);
    }
  }
  return p;
}

std::optional<Picture> ScaledChannels(const HostPixels& src, int* pnBits) {
  // An 8-bit image with a dead palette is not sent through it: its bytes stay grey levels at 8
  // bits, as with no palette.
  const bool bThroughPalette = src.nBits == 1 || (src.nBits == 8 && src.palette == HostPixels::Palette::kLive);
  if (bThroughPalette) {
    *pnBits = 24;
    Picture p;
    if (!ThroughPalette(src, &p)) return std::nullopt;
    return p;
  }
  *pnBits = src.nBits;
  return NativeChannels(src);
}

std::optional<Picture> RgbChannels(const HostPixels& src) {
  if (src.nBits == 1 || (src.nBits == 8 && src.palette == HostPixels::Palette::kLive)) {
    Picture p;
    if (!ThroughPalette(src, &p)) return std::nullopt;
    return p;
  }
  Picture p = Picture::Blank(src.width, src.height, 3, 256);
  const Picture native = NativeChannels(src);
  for (int y = 0; y < src.height; ++y) {
    for (int x = 0; x < src.width; ++x) {
      const uint8_t* from = native.At(x, y);
      uint8_t* to = p.At(x, y);
      if (src.nBits == 8) {
        // Live palettes were dealt with above, so the byte is a grey level here.
        to[0] = to[1] = to[2] = from[0];
      } else if (src.nBits == 16) {
        for (int c = 0; c < 3; ++c) to[c] = Widen5(from[c]);
      } else {
        std::memcpy(to, from, 3);
      }
    }
  }
  return p;
}

}  // namespace oracle
