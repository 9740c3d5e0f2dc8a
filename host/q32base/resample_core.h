// Internal to q32Base: scaling of images held as rows of interleaved 8-bit channels.
// q32BufferResampleEx and vcResample feed it through row adapters for their formats.
#pragma once
#include <cstdint>

namespace q32 {

// Delivers the source one row at a time, top row first: width × channels bytes, valid
// until the next call. Rows are asked for in increasing order; a row may be asked for
// twice in a row (the row that two output rows share).
class RowSource {
 public:
  virtual ~RowSource() = default;
  virtual const uint8_t* Row(int y) = 0;
};

// Takes the output one row at a time, top row first: width × channels bytes.
class RowSink {
 public:
  virtual ~RowSink() = default;
  virtual void Put(int y, const uint8_t* pRow) = 0;
};

// Scales a W × H image of C channels (1 to 4) to w × h. An axis that shrinks is an
// exact area average (each output pixel the coverage-weighted mean of the source pixels
// under it, rounded); an axis that grows uses an interpolating cubic filter. False when
// scratch memory runs out or a side is too large for exact weights.
bool ResampleRows(RowSource& src, int W, int H, int C, RowSink& dst, int w, int h);

}  // namespace q32
