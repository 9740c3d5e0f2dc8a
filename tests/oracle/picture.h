// Pixels as the independent composer holds them, and a host image read into that form.
// A picture is a grid of channel values (an index or a grey level, or red, green and
// blue), so that images of every depth are composed and compared the same way.
#pragma once
#include <windows.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "q32base.h"

namespace oracle {

struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};

struct Picture {
  int width = 0, height = 0;
  int channels = 0;  // 1 (an index or a grey level) or 3 (red, green, blue)
  int levels = 256;  // values run from 0 to levels - 1: 256 for bytes, 32 for 5-bit channels
  std::vector<uint8_t> v;  // width × height × channels, rows from the top

  static Picture Blank(int w, int h, int nChannels, int nLevels) {
    Picture p;
    p.width = w;
    p.height = h;
    p.channels = nChannels;
    p.levels = nLevels;
    p.v.assign(static_cast<size_t>(w) * h * nChannels, 0);
    return p;
  }
  uint8_t* At(int x, int y) { return &v[(static_cast<size_t>(y) * width + x) * channels]; }
  const uint8_t* At(int x, int y) const { return &v[(static_cast<size_t>(y) * width + x) * channels]; }
};

// A host image as the host lent it: the buffer's own rows and the palette handed beside it.
struct HostPixels {
  enum class Palette {
    kNone,  // no palette given
    kLive,  // a GDI palette
    kDead,  // a handle that is no palette (deleted, or another kind of object)
  };
  int nBits = 0;
  int width = 0, height = 0;
  std::vector<uint8_t> rows;  // Stride() bytes a row, top row first
  Palette palette = Palette::kNone;
  std::vector<Rgb> entries;  // a live palette's entries

  size_t Stride() const { return (static_cast<size_t>(nBits) * width + 7) / 8; }
  const uint8_t* Row(int y) const { return rows.data() + Stride() * y; }
  // The index of a pixel of 1 or 8 bits.
  int Index(int x, int y) const {
    const uint8_t* row = Row(y);
    return nBits == 1 ? (row[x >> 3] >> (7 - (x & 7))) & 1 : row[x];
  }
};

// The pixels of a live buffer and what hPal is; nothing for a handle that is no buffer.
std::optional<HostPixels> ReadHost(HBUF32 hBuf, HPALETTE hPal);

// The image at its own depth, as a bitmap file of that depth holds it: indices for 1 and
// 8 bits, 5-bit channels for 16, red, green and blue for 24 and 32 (the fourth byte of a
// 32-bit pixel is no colour).
Picture NativeChannels(const HostPixels& src);

// What a scaling of the buffer averages, and the depth that comes out (*pnBits): 1-bit
// images and 8-bit ones with a palette through the palette (1 bit without one as black
// and white) to 24 bits; 8 bits without a palette as grey levels, 16 bits as 5-bit
// channels and 24 and 32 bits by their colour bytes, each at its own depth. Nothing when
// a pixel's index has no entry in the palette: its colour is not defined.
std::optional<Picture> ScaledChannels(const HostPixels& src, int* pnBits);

// The image as 24-bit red, green and blue, as the buffer library's conversion gives it
// for the image's colour type: through a live palette (1 bit without one as black and
// white, 8 bits without one as grey levels), 5-bit channels widened to 8 bits, 32-bit
// pixels by their first three bytes. Nothing when an index has no palette entry.
std::optional<Picture> RgbChannels(const HostPixels& src);

}  // namespace oracle
