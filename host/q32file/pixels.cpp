// Row conversions and thumbnails at any size.
#include "pixels.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace qf {

// Row's arithmetic depends on the three dimensions set here and on pixels holding Stride() × h
// bytes. A 1-bit row of 10 pixels takes (10 + 7) / 8 = 2 bytes. On failure the new dimensions stay
// set while pixels is empty, so Row must not be used after a false result. Earlier contents are
// replaced by zeros.
bool Raster::Allocate(int bits, int w, int h) {
  nBits = bits;
  nWidth = w;
  nHeight = h;
  try {
    pixels.assign(StrideOf(bits, w) * static_cast<size_t>(h), 0);
  } catch (const std::bad_alloc&) {
    pixels.clear();
    return false;
  }
  return true;
}

// The complement of a byte is 255 minus its value, so a second call restores the data.
void InvertBytes(uint8_t* p, size_t n) {
  for (size_t i = 0; i < n; ++i) p[i] = static_cast<uint8_t>(~p[i]);
}

// Sixteen pixels (three vectors) at a time, SSE2: in each 48-byte block the first byte of
// a pixel takes the byte two places on, the third the byte two places back, the middle
// one stays. A block is loaded whole before it is stored, so the swap may work in place.
void SwapRgb24(const uint8_t* in, uint8_t* out, int w) {
  // Built on the first call and shared afterwards. Each of the three vectors needs its own masks
  // because 16 is not a multiple of 3: the second vector starts at byte 16, the middle byte of a
  // pixel. 48 is a multiple of 3, so the same masks fit every block.
  static const struct Masks {
    __m128i take[3][3];  // [vector][0: byte two on, 1: the byte itself, 2: two back]
    Masks() {
      alignas(16) uint8_t m[3][3][16];
      for (int v = 0; v < 3; ++v) {
        for (int i = 0; i < 16; ++i) {
          for (int k = 0; k < 3; ++k) m[v][k][i] = ((16 * v + i) % 3 == k) ? 0xff : 0;
        }
        for (int k = 0; k < 3; ++k) take[v][k] = _mm_load_si128(reinterpret_cast<const __m128i*>(m[v][k]));
      }
    }
  } masks;
  int i = 0;
  // A width of 20 takes one block here and leaves 4 pixels to the byte loop below.
  for (; i + 16 <= w; i += 16, in += 48, out += 48) {
    const __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    const __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16));
    const __m128i v2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 32));
    // Each byte receives the one two places further on; the last two of a vector come from the
    // next vector. The zeros shifted into the end of v2 do no harm: bytes 46 and 47 are a middle
    // and a third byte, which do not select this source.
    const __m128i on[3] = {_mm_or_si128(_mm_srli_si128(v0, 2), _mm_slli_si128(v1, 14)),
                           _mm_or_si128(_mm_srli_si128(v1, 2), _mm_slli_si128(v2, 14)),
                           _mm_srli_si128(v2, 2)};
    // The mirror case: the first two bytes of a vector come from the end of the one before. Bytes
    // 0 and 1 of the block get zeros, but they are a first and a middle byte and do not select
    // this source.
    const __m128i back[3] = {_mm_slli_si128(v0, 2),
                             _mm_or_si128(_mm_slli_si128(v1, 2), _mm_srli_si128(v0, 14)),
                             _mm_or_si128(_mm_slli_si128(v2, 2), _mm_srli_si128(v1, 14))};
    const __m128i self[3] = {v0, v1, v2};
    for (int v = 0; v < 3; ++v) {
      // Exactly one of the three masks is set for each byte, so OR merges the parts without mixing
      // them.
      const __m128i r = _mm_or_si128(_mm_or_si128(_mm_and_si128(on[v], masks.take[v][0]),
                                                  _mm_and_si128(self[v], masks.take[v][1])),
                                     _mm_and_si128(back[v], masks.take[v][2]));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * v), r);
    }
  }
  for (; i < w; ++i, in += 3, out += 3) {
    // The first byte is kept before out[0] is written, because in and out may be the same row.
    const uint8_t r = in[0];
    out[1] = in[1];
    out[0] = in[2];
    out[2] = r;
  }
}

void ConvertRow(RowConvert kind, const uint8_t* in, uint8_t* out, int w, size_t cbOut) {
  const size_t n = static_cast<size_t>(w);
  switch (kind) {
    case RowConvert::Copy:
      std::memcpy(out, in, cbOut);
      break;
    case RowConvert::Index2To8:
    case RowConvert::Gray2To8: {
      // 85 spreads the four grey levels over the full range: 0, 85, 170, 255. Palette indices must
      // keep their value, hence 1.
      const uint8_t scale = kind == RowConvert::Gray2To8 ? 85 : 1;
      for (size_t i = 0; i < n; ++i) {
        // The leftmost pixel sits in the top two bits, so the shifts run 6, 4, 2, 0. The byte 0x1B
        // gives 0, 1, 2, 3.
        const int shift = 6 - 2 * static_cast<int>(i & 3);
        out[i] = static_cast<uint8_t>(((in[i >> 2] >> shift) & 3) * scale);
      }
      break;
    }
    case RowConvert::Gray16To8:
      // The high byte of each little-endian sample is kept, without rounding: 0x12FF becomes 0x12.
      for (size_t i = 0; i < n; ++i) out[i] = in[2 * i + 1];
      break;
    case RowConvert::Bgr565To555:
      for (size_t i = 0; i < n; ++i) {
        const unsigned v = in[2 * i] | in[2 * i + 1] << 8;
        // Green loses its lowest bit and red moves down one place to close the gap; blue stays.
        // Pure green 0x07E0 becomes 0x03E0, and bit 15 is left 0.
        const unsigned w555 = (v & 0x1f) | ((v >> 6) & 0x1f) << 5 | ((v >> 11) & 0x1f) << 10;
        out[2 * i] = static_cast<uint8_t>(w555);
        out[2 * i + 1] = static_cast<uint8_t>(w555 >> 8);
      }
      break;
    case RowConvert::Bgr24ToRgb:
      SwapRgb24(in, out, w);
      break;
    case RowConvert::Bgrx32ToRgb:
      for (size_t i = 0; i < n; ++i, in += 4, out += 3) {
        out[0] = in[2];
        out[1] = in[1];
        out[2] = in[0];
      }
      break;
    case RowConvert::Rgbx32ToRgb:
      for (size_t i = 0; i < n; ++i, in += 4, out += 3) {
        out[0] = in[0];
        out[1] = in[1];
        out[2] = in[2];
      }
      break;
    case RowConvert::Rgb48ToRgb:
    case RowConvert::Bgr48ToRgb: {
      const bool bgr = kind == RowConvert::Bgr48ToRgb;
      for (size_t i = 0; i < n; ++i, in += 6, out += 3) {
        // Bytes 1, 3 and 5 are the high bytes of the three channels. Green is in the middle in
        // both orders, so just the outer two trade places.
        out[0] = in[bgr ? 5 : 1];
        out[1] = in[3];
        out[2] = in[bgr ? 1 : 5];
      }
      break;
    }
    case RowConvert::Rgba64ToRgb:
    case RowConvert::Bgra64ToRgb: {
      const bool bgr = kind == RowConvert::Bgra64ToRgb;
      // The step of 8 passes over the fourth channel, which the 24-bit output has no room for.
      for (size_t i = 0; i < n; ++i, in += 8, out += 3) {
        out[0] = in[bgr ? 5 : 1];
        out[1] = in[3];
        out[2] = in[bgr ? 1 : 5];
      }
      break;
    }
    case RowConvert::Cmyk32ToInverted:
      for (size_t i = 0; i < 4 * n; ++i) out[i] = static_cast<uint8_t>(~in[i]);
      break;
    case RowConvert::Cmyk64ToInverted:
      // Each ink is cut to its high byte and then inverted: 0x8034 gives 0x80, delivered as 0x7F.
      for (size_t i = 0; i < 4 * n; ++i) out[i] = static_cast<uint8_t>(~in[2 * i + 1]);
      break;
  }
}

namespace {

// Source span [first, last) of each thumbnail coordinate: at least one source pixel, so
// an enlargement repeats pixels.
void Spans(int nSource, int nOut, std::vector<int>& first, std::vector<int>& last) {
  first.resize(nOut);
  last.resize(nOut);
  for (int i = 0; i < nOut; ++i) {
    // Neighbouring spans share their boundary, so a reduction covers each source pixel once: 10
    // pixels into 4 give 0-2, 2-5, 5-7 and 7-10. The product is formed in 64 bits before the
    // division.
    int a = static_cast<int>(static_cast<int64_t>(i) * nSource / nOut);
    int b = static_cast<int>(static_cast<int64_t>(i + 1) * nSource / nOut);
    // When enlarging, both ends can round to the same pixel. 2 pixels into 4 then give the spans
    // 0-1, 0-1, 1-2, 1-2.
    if (b <= a) b = a + 1;
    if (b > nSource) b = nSource;
    if (a >= b) a = b - 1;
    first[i] = a;
    last[i] = b;
  }
}

// Packed pixels run from the high bits down. At 1 bit, x = 10 is bit 5 of byte 1; at 4 bits, an
// even x is the high half. Any other depth is read as one byte per pixel.
unsigned GetPixel(const uint8_t* row, int bits, int x) {
  if (bits == 1) return (row[x >> 3] >> (7 - (x & 7))) & 1;
  if (bits == 4) return (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 15;
  return row[x];
}

// Packed depths change just their own bits, so neighbours already written in the same byte
// survive.
void SetPixel(uint8_t* row, int bits, int x, unsigned v) {
  if (bits == 1) {
    const uint8_t mask = static_cast<uint8_t>(0x80 >> (x & 7));
    row[x >> 3] = v ? (row[x >> 3] | mask) : (row[x >> 3] & ~mask);
  } else if (bits == 4) {
    const int shift = (x & 1) ? 0 : 4;
    row[x >> 1] = static_cast<uint8_t>((row[x >> 1] & ~(15 << shift)) | (v & 15) << shift);
  } else {
    row[x] = static_cast<uint8_t>(v);
  }
}

void Nearest(const Raster& src, Raster& out) {
  const int bits = src.nBits;
  // Zero marks the packed depths, whose pixels cannot be copied as whole bytes.
  const size_t bytes = bits >= 8 ? bits / 8 : 0;
  for (int j = 0; j < out.nHeight; ++j) {
    // Takes the source row under the centre of the output row: 10 rows into 4 give rows 1, 3, 6
    // and 8. The quotient stays below nHeight, so no clamp is needed.
    const int sy = static_cast<int>((2 * static_cast<int64_t>(j) + 1) * src.nHeight / (2 * out.nHeight));
    const uint8_t* in = src.Row(sy);
    uint8_t* o = out.Row(j);
    for (int i = 0; i < out.nWidth; ++i) {
      const int sx = static_cast<int>((2 * static_cast<int64_t>(i) + 1) * src.nWidth / (2 * out.nWidth));
      if (bytes) {
        std::memcpy(o + i * bytes, in + sx * bytes, bytes);
      } else {
        SetPixel(o, bits, i, GetPixel(in, bits, sx));
      }
    }
  }
}

// Channels of one pixel: bytes of 8-, 24- and 32-bit data, the 5-bit fields of 16-bit.
int Channels(int bits) { return bits == 16 ? 3 : bits / 8; }

// Fills as many entries of c as Channels reports, in storage order. Bit 15 of 16-bit data is
// dropped, and WriteChannels stores it as 0.
void ReadChannels(const uint8_t* row, int bits, int x, unsigned* c) {
  if (bits == 16) {
    const unsigned v = row[2 * x] | row[2 * x + 1] << 8;
    c[0] = v & 31;
    c[1] = (v >> 5) & 31;
    c[2] = (v >> 10) & 31;
    return;
  }
  const int n = bits / 8;
  for (int k = 0; k < n; ++k) c[k] = row[x * n + k];
}

void WriteChannels(uint8_t* row, int bits, int x, const unsigned* c) {
  if (bits == 16) {
    const unsigned v = c[0] | c[1] << 5 | c[2] << 10;
    row[2 * x] = static_cast<uint8_t>(v);
    row[2 * x + 1] = static_cast<uint8_t>(v >> 8);
    return;
  }
  const int n = bits / 8;
  for (int k = 0; k < n; ++k) row[x * n + k] = static_cast<uint8_t>(c[k]);
}

// Adds up one output row at a time, so the working memory is one row of sums whatever the source
// height. The sums need 64 bits: 64M pixels of value 255 exceed 32.
bool AreaAverage(const Raster& src, Raster& out) {
  std::vector<int> x0, x1, y0, y1;
  Spans(src.nWidth, out.nWidth, x0, x1);
  Spans(src.nHeight, out.nHeight, y0, y1);
  const int nc = Channels(src.nBits);
  std::vector<uint64_t> sums;
  try {
    sums.resize(static_cast<size_t>(out.nWidth) * nc);
  } catch (const std::bad_alloc&) {
    return false;
  }
  unsigned c[4];
  for (int j = 0; j < out.nHeight; ++j) {
    std::fill(sums.begin(), sums.end(), 0);
    for (int sy = y0[j]; sy < y1[j]; ++sy) {
      const uint8_t* in = src.Row(sy);
      for (int i = 0; i < out.nWidth; ++i) {
        uint64_t* s = &sums[static_cast<size_t>(i) * nc];
        for (int sx = x0[i]; sx < x1[i]; ++sx) {
          ReadChannels(in, src.nBits, sx, c);
          for (int k = 0; k < nc; ++k) s[k] += c[k];
        }
      }
    }
    uint8_t* o = out.Row(j);
    const uint64_t rows = static_cast<uint64_t>(y1[j] - y0[j]);
    for (int i = 0; i < out.nWidth; ++i) {
      // Spans gives at least one pixel each way, so the divisor is not zero.
      const uint64_t area = rows * static_cast<uint64_t>(x1[i] - x0[i]);
      const uint64_t* s = &sums[static_cast<size_t>(i) * nc];
      // Adding half the area rounds to nearest: a sum of 10 over 4 pixels gives 12 / 4 = 3. An
      // average cannot exceed the largest input, so it fits its field in WriteChannels.
      for (int k = 0; k < nc; ++k) c[k] = static_cast<unsigned>((s[k] + area / 2) / area);
      WriteChannels(o, src.nBits, i, c);
    }
  }
  return true;
}

}  // namespace

bool MakeThumbnail(const Raster& source, bool bIndexed, int cx, int cy, Raster& out) {
  // Both methods take the output size from out, so it is allocated first. This resets out, which
  // therefore must not be the source.
  if (!out.Allocate(source.nBits, cx, cy)) return false;
  // The average of two palette indices would name an unrelated colour, so indexed data are sampled
  // instead.
  if (bIndexed || source.nBits < 8) {
    Nearest(source, out);
    return true;
  }
  return AreaAverage(source, out);
}

}  // namespace qf
