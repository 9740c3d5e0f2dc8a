// Internal to q32Base: scaling of images held as rows of interleaved 8-bit channels.
// q32BufferResampleEx and vcResample feed it through row adapters for their formats.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace q32 {

// Delivers the source one row at a time, top row first: width × channels bytes. The last
// kRowWindow rows asked for stay valid together. Rows are asked for in increasing order,
// a row at most twice (the row that two output rows share).
constexpr int kRowWindow = 8;

class RowSource {
 public:
  virtual ~RowSource() = default;
  virtual const uint8_t* Row(int y) = 0;
  // True when any row may be asked for, from several threads at once, and stays valid
  // for the whole resample: rows that are the source's own memory.
  virtual bool SharedRows() const { return false; }
};

// A source whose rows are converted into scratch rows, kRowWindow of them in turn.
class ConvertedRows : public RowSource {
 public:
  explicit ConvertedRows(size_t cbRow);
  const uint8_t* Row(int y) override;

 protected:
  virtual void Convert(int y, uint8_t* pTo) = 0;

 private:
  std::vector<uint8_t> m_rows;
  size_t m_cbRow;
  int m_anRow[kRowWindow];
  int m_nNext = 0;
};

// Takes the output one row at a time, top row first: width × channels bytes.
class RowSink {
 public:
  virtual ~RowSink() = default;
  virtual void Put(int y, const uint8_t* pRow) = 0;
  // True when different rows may be put from several threads at once, in any order.
  virtual bool AnyOrder() const { return false; }
  // Where row y may be written in place (exactly width × channels bytes, nothing beyond),
  // or null when it goes through Put.
  virtual uint8_t* RowAddress(int) { return nullptr; }
};

// Scales a W × H image of C channels (1 to 4) to w × h. An axis that shrinks is an
// exact area average (each output pixel the coverage-weighted mean of the source pixels
// under it, rounded); an axis that grows uses an interpolating cubic filter (Catmull-Rom).
// A large shrink whose source and sink allow it is shared among threads, each making
// whole output rows, so the output is the same whatever the number of threads. False
// when scratch memory runs out or a side is too large for exact weights.
bool ResampleRows(RowSource& src, int W, int H, int C, RowSink& dst, int w, int h);

}  // namespace q32
