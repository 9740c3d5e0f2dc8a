// q32BufferResampleEx (buffers) and vcResample (packed-DIB pixel rows): format adapters
// around the channel resampler.
//
// Buffers: 1-bit sources and 8-bit sources with a palette are read through the palette
// (1-bit without one as black and white) and give 24-bit output, since averaging indices
// would give colours the palette never held; a later conversion by the source's colour
// type code then copies the 24-bit result as it is. 8-bit without a palette is grey and
// stays 8-bit; 16-bit is resampled per 5-bit channel; 24 and 32 per byte.
#include "band_pool.h"
#include "buffer_table.h"
#include "owned_buffer.h"
#include "pixels.h"
#include "resample_core.h"
#include "shrink_kernels.h"
#include "q32base_testing.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {

using q32::Buffer;
using q32::Palette;

// ---- Buffer rows ----

class DirectRows : public q32::RowSource {
 public:
  explicit DirectRows(const Buffer& buf) : m_buf(buf) {}
  const uint8_t* Row(int y) override { return m_buf.Row(y); }
  bool SharedRows() const override { return true; }

 private:
  const Buffer& m_buf;
};

class PaletteRows : public q32::ConvertedRows {
 public:
  PaletteRows(const Buffer& buf, const Palette& pal)
      : ConvertedRows(static_cast<size_t>(buf.nWidth) * 3), m_buf(buf), m_pal(pal) {}

 protected:
  void Convert(int y, uint8_t* to) override {
    const uint8_t* from = m_buf.Row(y);
    for (int x = 0; x < m_buf.nWidth; ++x, to += 3) {
      const int i = (m_buf.nBits == 1) ? q32::GetBit(from, static_cast<size_t>(x)) : from[x];
      std::memcpy(to, m_pal.rgb[i], 3);
    }
  }

 private:
  const Buffer& m_buf;
  const Palette& m_pal;
};

// 5-5-5 words as three channels of 0..31, red first.
class Rows555 : public q32::ConvertedRows {
 public:
  explicit Rows555(const Buffer& buf)
      : ConvertedRows(static_cast<size_t>(buf.nWidth) * 3), m_buf(buf) {}

 protected:
  void Convert(int y, uint8_t* to) override {
    const uint8_t* from = m_buf.Row(y);
    for (int x = 0; x < m_buf.nWidth; ++x, from += 2, to += 3) {
      const uint16_t v = q32::Load16(from);
      to[0] = static_cast<uint8_t>((v >> 10) & 31);
      to[1] = static_cast<uint8_t>((v >> 5) & 31);
      to[2] = static_cast<uint8_t>(v & 31);
    }
  }

 private:
  const Buffer& m_buf;
};

class DirectSink : public q32::RowSink {
 public:
  explicit DirectSink(Buffer& buf) : m_buf(buf) {}
  void Put(int y, const uint8_t* pRow) override {
    std::memcpy(m_buf.Row(y), pRow, m_buf.cbStride);
  }
  bool AnyOrder() const override { return true; }
  uint8_t* RowAddress(int y) override { return m_buf.Row(y); }

 private:
  Buffer& m_buf;
};

// The cubic filter that enlarges overshoots at hard edges; a 5-bit channel is cut at 31
// so that it cannot spill into its neighbour.
inline unsigned Clamp5(uint8_t v) { return v < 31 ? v : 31; }

class Sink555 : public q32::RowSink {
 public:
  explicit Sink555(Buffer& buf) : m_buf(buf) {}
  bool AnyOrder() const override { return true; }
  void Put(int y, const uint8_t* pRow) override {
    uint8_t* to = m_buf.Row(y);
    for (int x = 0; x < m_buf.nWidth; ++x, pRow += 3, to += 2) {
      q32::Store16(to, static_cast<uint16_t>((Clamp5(pRow[0]) << 10) | (Clamp5(pRow[1]) << 5) |
                                             Clamp5(pRow[2])));
    }
  }

 private:
  Buffer& m_buf;
};

// ---- Packed-DIB rows ----

size_t DibStride(int nBits, int nWidth) {
  return ((static_cast<size_t>(nBits) * nWidth + 31) / 32) * 4;
}

// Where row y (counted from the top) of a packed DIB starts, whatever its orientation.
struct DibLayout {
  const uint8_t* pBits;
  int nBits;
  int nWidth;
  int nHeight;
  bool bBottomUp;
  const uint8_t* Row(int y) const {
    return pBits + DibStride(nBits, nWidth) * static_cast<size_t>(bBottomUp ? nHeight - 1 - y : y);
  }
};

// 24- and 32-bit DIB rows are channels as they stand.
class DibDirectRows : public q32::RowSource {
 public:
  explicit DibDirectRows(const DibLayout& dib) : m_dib(dib) {}
  const uint8_t* Row(int y) override { return m_dib.Row(y); }
  bool SharedRows() const override { return true; }

 private:
  DibLayout m_dib;
};

// 8-bit rows through the colour table (blue, green, red), 16-bit rows as three 5-bit
// channels, blue first.
class DibConvertedRows : public q32::ConvertedRows {
 public:
  DibConvertedRows(const DibLayout& dib, const RGBQUAD* pTable, int nTable)
      : ConvertedRows(static_cast<size_t>(dib.nWidth) * 3), m_dib(dib), m_pTable(pTable),
        m_nTable(nTable) {}

 protected:
  void Convert(int y, uint8_t* to) override {
    const uint8_t* from = m_dib.Row(y);
    if (m_dib.nBits == 8) {
      for (int x = 0; x < m_dib.nWidth; ++x, to += 3) {
        const int i = from[x];
        if (i < m_nTable) {
          to[0] = m_pTable[i].rgbBlue;
          to[1] = m_pTable[i].rgbGreen;
          to[2] = m_pTable[i].rgbRed;
        } else {
          to[0] = to[1] = to[2] = 0;
        }
      }
      return;
    }
    for (int x = 0; x < m_dib.nWidth; ++x, from += 2, to += 3) {
      const uint16_t v = q32::Load16(from);
      to[0] = static_cast<uint8_t>(v & 31);
      to[1] = static_cast<uint8_t>((v >> 5) & 31);
      to[2] = static_cast<uint8_t>((v >> 10) & 31);
    }
  }

 private:
  DibLayout m_dib;
  const RGBQUAD* m_pTable;
  int m_nTable;
};

// The colour-table entry nearest (in RGB distance) to a colour. Images repeat their
// colours, so results are cached by colour.
class NearestEntry {
 public:
  NearestEntry(const RGBQUAD* pTable, int nTable) : m_pTable(pTable), m_nTable(nTable) {
    std::fill(std::begin(m_keys), std::end(m_keys), kEmpty);
  }
  uint8_t operator()(uint8_t b, uint8_t g, uint8_t r) {
    const uint32_t key = (static_cast<uint32_t>(r) << 16) | (g << 8) | b;
    const uint32_t slot = (key * 2654435761u) >> (32 - kCacheBits);
    if (m_keys[slot] == key) return m_values[slot];
    int best = 0;
    int bestDist = INT32_MAX;
    for (int i = 0; i < m_nTable && bestDist; ++i) {
      const int db = m_pTable[i].rgbBlue - b;
      const int dg = m_pTable[i].rgbGreen - g;
      const int dr = m_pTable[i].rgbRed - r;
      const int dist = db * db + dg * dg + dr * dr;
      if (dist < bestDist) {
        bestDist = dist;
        best = i;
      }
    }
    m_keys[slot] = key;
    m_values[slot] = static_cast<uint8_t>(best);
    return m_values[slot];
  }

 private:
  static constexpr int kCacheBits = 12;
  static constexpr uint32_t kEmpty = 0xFFFFFFFFu;  // no 24-bit colour has this key
  const RGBQUAD* m_pTable;
  int m_nTable;
  uint32_t m_keys[1 << kCacheBits];
  uint8_t m_values[1 << kCacheBits];
};

// Writes output rows bottom-up into 4-byte aligned DIB rows of the source's depth.
class DibSink : public q32::RowSink {
 public:
  DibSink(uint8_t* pBits, int nBits, int nWidth, int nHeight, NearestEntry* pNearest)
      : m_pBits(pBits), m_nBits(nBits), m_nWidth(nWidth), m_nHeight(nHeight),
        m_cbStride(DibStride(nBits, nWidth)), m_pNearest(pNearest) {}
  // The colour cache of 8-bit rows is one thread's.
  bool AnyOrder() const override { return m_nBits != 8; }
  void Put(int y, const uint8_t* pRow) override {
    uint8_t* to = m_pBits + m_cbStride * static_cast<size_t>(m_nHeight - 1 - y);
    if (m_nBits == 8) {
      for (int x = 0; x < m_nWidth; ++x, pRow += 3) to[x] = (*m_pNearest)(pRow[0], pRow[1], pRow[2]);
    } else if (m_nBits == 16) {
      for (int x = 0; x < m_nWidth; ++x, pRow += 3, to += 2) {
        q32::Store16(to, static_cast<uint16_t>(Clamp5(pRow[0]) | (Clamp5(pRow[1]) << 5) |
                                               (Clamp5(pRow[2]) << 10)));
      }
    } else {
      std::memcpy(to, pRow, static_cast<size_t>(m_nWidth) * (m_nBits / 8));
    }
  }

 private:
  uint8_t* m_pBits;
  int m_nBits;
  int m_nWidth;
  int m_nHeight;
  size_t m_cbStride;
  NearestEntry* m_pNearest;
};

int ResampleBuffer(const SIZE& size, const Buffer& src, HPALETTE hPal, HBUF32* phOut) {
  Palette pal = Palette::FromGdi(hPal);
  if (src.nBits == 1 && !pal.bValid) pal = Palette::BlackWhite();
  const bool viaPalette = src.nBits == 1 || (src.nBits == 8 && pal.bValid);
  const int outBits = viaPalette ? 24 : src.nBits;
  const int channels = (outBits == 8) ? 1 : (outBits == 32) ? 4 : 3;

  // Owned until it is handed out, so every failure below releases it.
  COwnedBuffer out(q32::NewBuffer(outBits, size.cx, size.cy, q32::Fill::Overwritten));
  if (!out) return 0;
  Buffer& dst = *q32::FindBuffer(out.Get());

  bool ok;
  if (viaPalette) {
    PaletteRows rows(src, pal);
    DirectSink sink(dst);
    ok = q32::ResampleRows(rows, src.nWidth, src.nHeight, channels, sink, dst.nWidth, dst.nHeight);
  } else if (src.nBits == 16) {
    Rows555 rows(src);
    Sink555 sink(dst);
    ok = q32::ResampleRows(rows, src.nWidth, src.nHeight, channels, sink, dst.nWidth, dst.nHeight);
  } else {
    DirectRows rows(src);
    DirectSink sink(dst);
    ok = q32::ResampleRows(rows, src.nWidth, src.nHeight, channels, sink, dst.nWidth, dst.nHeight);
  }
  if (!ok) return 0;
  *phOut = out.Detach();
  return 1;
}

}  // namespace

extern "C" int q32TestResampleThreads(int n) { return q32::SetResampleThreads(n); }

extern "C" int q32TestPoolDispatch(int n) { return q32::EmptyDispatch(n); }

extern "C" int q32TestResampleSse2Only(int bOnly) {
  q32::UseSse2KernelsOnly(bOnly != 0);
  return q32::Avx2Kernels() != nullptr;
}

extern "C" int q32BufferResampleEx(const SIZE* pSize, HBUF32 hSrc, HBUF32* phOut, int,
                                   HPALETTE hPal, int) {
  if (!phOut) return 0;
  *phOut = 0;
  const Buffer* src = q32::FindBuffer(hSrc);
  if (!pSize || !src || pSize->cx <= 0 || pSize->cy <= 0) return 0;
  try {
    return ResampleBuffer(*pSize, *src, hPal, phOut);
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

extern "C" int vcResample(int nKind, const void* pSrcBits, const BITMAPINFOHEADER* pSrcHeader,
                          void* pDstBits, int nWidth, int nHeight, int) {
  if (!pSrcBits || !pSrcHeader || !pDstBits || nWidth <= 0 || nHeight <= 0) return 0;
  const BITMAPINFOHEADER& hdr = *pSrcHeader;
  if (hdr.biSize < sizeof(BITMAPINFOHEADER) || hdr.biWidth <= 0 || hdr.biHeight == 0 ||
      hdr.biCompression != BI_RGB) {
    return 0;
  }
  const int bits = hdr.biBitCount;
  const bool kindMatches = (nKind == 1 && bits == 8) || (nKind == 2 && bits == 16) ||
                           (nKind == 3 && (bits == 24 || bits == 32));
  if (!kindMatches) return 0;

  const int srcW = hdr.biWidth;
  const int srcH = hdr.biHeight > 0 ? hdr.biHeight : -hdr.biHeight;
  const RGBQUAD* table = nullptr;
  int nTable = 0;
  if (bits == 8) {
    table = reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const uint8_t*>(&hdr) + hdr.biSize);
    nTable = (hdr.biClrUsed == 0 || hdr.biClrUsed > 256) ? 256 : static_cast<int>(hdr.biClrUsed);
  }
  const int channels = (bits == 32) ? 4 : 3;
  try {
    const DibLayout layout{static_cast<const uint8_t*>(pSrcBits), bits, srcW, srcH,
                           hdr.biHeight > 0};
    std::unique_ptr<q32::RowSource> rows;
    if (bits == 24 || bits == 32) {
      rows = std::make_unique<DibDirectRows>(layout);
    } else {
      rows = std::make_unique<DibConvertedRows>(layout, table, nTable);
    }
    std::unique_ptr<NearestEntry> nearest;
    if (bits == 8) nearest = std::make_unique<NearestEntry>(table, nTable);
    DibSink sink(static_cast<uint8_t*>(pDstBits), bits, nWidth, nHeight, nearest.get());
    return q32::ResampleRows(*rows, srcW, srcH, channels, sink, nWidth, nHeight) ? 1 : 0;
  } catch (const std::bad_alloc&) {
    return 0;
  }
}
