// Delivery of pixels to read procedures and to rasters.
#include "deliver.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace qf {

// Moves pixels to a Sink, which either calls the host's read procedure or copies them into another
// raster. DeliverRaster copies each row or tile into a DeliveryRows buffer first, so the sink gets
// a writable pointer with slack behind it and the source raster stays unchanged. A false from the
// sink ends the delivery and is passed on to the caller. Allocate must succeed before Row is used.
bool DeliveryRows::Allocate(size_t cbRow, size_t nRows) {
  m_cbPitch = cbRow + kDeliverySlack;
  try {
    m_bytes.assign(m_cbPitch * nRows, 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// A row goes out as a block of full width and height 1 at x = 0.
bool ProcSink::Row(int y, uint8_t* pRow) {
  BYTE* p = pRow;
  return m_pfn(0, 0, y, m_nWidth, 1, &p, m_nFlags, 0, 0) != 0;
}

bool ProcSink::Block(int x, int y, int w, int h, uint8_t* pData) {
  BYTE* p = pData;
  return m_pfn(0, x, y, w, h, &p, m_nFlags, 0, 0) != 0;
}

bool RasterSink::Row(int y, uint8_t* pRow) {
  if (y < 0 || y >= m_raster.nHeight) return false;
  std::memcpy(m_raster.Row(y), pRow, m_raster.Stride());
  return true;
}

bool RasterSink::Block(int x, int y, int w, int h, uint8_t* pData) {
  Raster& r = m_raster;
  // Comparing x with nWidth - w avoids the sum x + w, which could overflow.
  if (x < 0 || y < 0 || w <= 0 || h <= 0 || x > r.nWidth - w || y > r.nHeight - h) return false;
  // Blocks start on whole bytes: tile widths are multiples of 8 pixels.
  if ((static_cast<size_t>(x) * r.nBits) % 8) return false;
  const size_t cbBlockRow = StrideOf(r.nBits, w);
  const size_t off = static_cast<size_t>(x) * r.nBits / 8;
  for (int j = 0; j < h; ++j) std::memcpy(r.Row(y + j) + off, pData + j * cbBlockRow, cbBlockRow);
  return true;
}

// An image of 100 x 70 in tiles of 64 x 64 gives 64 x 64, 36 x 64, 64 x 6 and 36 x 6. Tile sides
// must be above 0 or the loops would not advance.
std::vector<TileRect> TilesOf(int nWidth, int nHeight, int tw, int th) {
  std::vector<TileRect> tiles;
  for (int y = 0; y < nHeight; y += th) {
    for (int x = 0; x < nWidth; x += tw) {
      tiles.push_back({x, y, std::min(tw, nWidth - x), std::min(th, nHeight - y)});
    }
  }
  return tiles;
}

bool DeliverRaster(const Raster& raster, const Layout& layout, Sink& sink) {
  const size_t stride = raster.Stride();
  if (!layout.bTiled) {
    DeliveryRows row;
    if (!row.Allocate(stride, 1)) return false;
    for (int y = 0; y < raster.nHeight; ++y) {
      std::memcpy(row.Row(0), raster.Row(y), stride);
      if (!sink.Row(y, row.Row(0))) return false;
    }
    return true;
  }
  const int tw = std::min(layout.nTileWidth, raster.nWidth);
  const int th = std::min(layout.nTileHeight, raster.nHeight);
  DeliveryRows block;
  if (!block.Allocate(StrideOf(raster.nBits, tw) * th, 1)) return false;
  for (const TileRect& t : TilesOf(raster.nWidth, raster.nHeight, layout.nTileWidth, layout.nTileHeight)) {
    const size_t cbRow = StrideOf(raster.nBits, t.w);
    const size_t off = static_cast<size_t>(t.x) * raster.nBits / 8;
    uint8_t* p = block.Row(0);
    for (int j = 0; j < t.h; ++j) std::memcpy(p + j * cbRow, raster.Row(t.y + j) + off, cbRow);
    if (!sink.Block(t.x, t.y, t.w, t.h, p)) return false;
  }
  return true;
}

}  // namespace qf
