// Internal to q32File: row conversions from decoder formats to the delivered formats, and
// thumbnails made at any size.
#pragma once
#include <cstddef>
#include <cstdint>

#include "image.h"

namespace qf {

enum class RowConvert {
  Copy,          // the delivered format already
  Index2To8,     // 2-bit palette indices to bytes
  Gray2To8,      // 2-bit grey to 8-bit grey
  Gray16To8,     // little-endian 16-bit grey to 8-bit
  Bgr565To555,
  Bgr24ToRgb,
  Bgrx32ToRgb,   // 32-bit BGR, BGRA or PBGRA: the colour bytes
  Rgbx32ToRgb,
  Rgb48ToRgb,    // little-endian 16-bit channels
  Bgr48ToRgb,
  Rgba64ToRgb,
  Bgra64ToRgb,
  Cmyk32ToInverted,
  Cmyk64ToInverted,
};

// Converts one row of nWidth pixels; cbOut is the delivered row's size (used by Copy).
void ConvertRow(RowConvert kind, const uint8_t* pIn, uint8_t* pOut, int nWidth, size_t cbOut);

// Swaps the first and third byte of each 3-byte pixel: RGB to BGR and back. pIn may be
// pOut (in place), but the rows must not overlap otherwise.
void SwapRgb24(const uint8_t* pIn, uint8_t* pOut, int nWidth);

// Inverts n bytes: CMYK ink to the delivered form and back.
void InvertBytes(uint8_t* p, size_t n);

// Makes a thumbnail of cx × cy from a whole image of the same depth. Palette indices and
// 1- or 4-bit data take the nearest source pixel; grey, 16-, 24- and 32-bit data the
// average of the source area each thumbnail pixel covers. False when memory runs out.
bool MakeThumbnail(const Raster& source, bool bIndexed, int cx, int cy, Raster& out);

}  // namespace qf
