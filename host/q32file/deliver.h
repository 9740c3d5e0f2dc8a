// Internal to q32File: handing pixels to a read procedure, collecting them into a raster,
// and delivering a raster by rows or by blocks.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "q32file.h"
#include "source.h"

namespace qf {

// Spare bytes behind every delivered row or block: a procedure that rounds a 1-bit row up
// to whole bytes plus one lands in them instead of in the next row.
constexpr size_t kDeliverySlack = 16;

// Memory for delivered pixels: n rows of cbRow bytes, each followed by the slack.
class DeliveryRows {
 public:
  bool Allocate(size_t cbRow, size_t nRows);
  size_t Pitch() const { return m_cbPitch; }
  uint8_t* Row(size_t i) { return m_bytes.data() + i * m_cbPitch; }

 private:
  std::vector<uint8_t> m_bytes;
  size_t m_cbPitch = 0;
};

// Calls the host's read procedure for every delivery; a result of 0 stops the read.
class ProcSink : public Sink {
 public:
  ProcSink(QFREADPROC pfn, int nFlags, int nWidth) : m_pfn(pfn), m_nFlags(nFlags), m_nWidth(nWidth) {}
  bool Row(int y, uint8_t* pRow) override;
  bool Block(int x, int y, int w, int h, uint8_t* pData) override;

 private:
  QFREADPROC m_pfn;
  int m_nFlags;
  int m_nWidth;
};

// Assembles deliveries into a whole raster of the same depth; blocks that do not lie
// inside it stop the delivery.
class RasterSink : public Sink {
 public:
  explicit RasterSink(Raster& raster) : m_raster(raster) {}
  bool Row(int y, uint8_t* pRow) override;
  bool Block(int x, int y, int w, int h, uint8_t* pData) override;

 private:
  Raster& m_raster;
};

// Delivers a whole raster: rows one at a time, or tiles of the layout's size (the last
// ones cut) in rows of tiles from the top.
bool DeliverRaster(const Raster& raster, const Layout& layout, Sink& sink);

// Every tile's rectangle, in delivery order.
struct TileRect {
  int x, y, w, h;
};
std::vector<TileRect> TilesOf(int nWidth, int nHeight, int nTileWidth, int nTileHeight);

}  // namespace qf
