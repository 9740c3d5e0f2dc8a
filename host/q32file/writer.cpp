// BMP and container files built from rows pulled through the write procedure.
#include "writer.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <new>

#include "bytes.h"
#include "container.h"
#include "formats.h"
#include "pixels.h"

namespace qf {
namespace {

// The most bytes of a BMP gathered for one write. Under Wine the first touch of fresh
// memory costs more than the writes it saves: 16 MB at once made a 6 MB file slower to
// write than 1 MB, which gives 6 writes for it instead of the 35 of one write per request.
constexpr size_t kBmpStagingBytes = 1u << 20;

// Pulls every row of a w × h image in requests of whole rows; put() takes each one.
// 1, or -1 when the procedure returned no rows.
int PullRows(const WriteJob& job, int w, int h, int flags,
             const std::function<void(int, const uint8_t*)>& put) {
  for (int y = 0; y < h; y += kRowsPerRequest) {
    const int n = std::min(kRowsPerRequest, h - y);
    BYTE** rows = job.pfnWrite(job.pParams, 0, y, w, n, flags, 0, 0);
    if (!rows) return -1;
    for (int k = 0; k < n; ++k) {
      if (!rows[k]) return -1;
      put(y + k, rows[k]);
    }
  }
  return 1;
}

// Colour table of a BMP: the palette, or black and white / grey levels without one.
Palette ColorTable(const ImageDesc& d) {
  if (d.nBits > 8) return {};
  const size_t max = size_t(1) << d.nBits;
  if (!d.palette.empty()) {
    Palette p = d.palette;
    if (p.size() > max) p.resize(max);
    return p;
  }
  Palette grey;
  for (size_t i = 0; i < max; ++i) {
    const uint8_t v = static_cast<uint8_t>(i * 255 / (max - 1));
    grey.push_back({v, v, v});
  }
  return grey;
}

// 32-bit pixels that are not CMYK are stored by containers as 24-bit RGB, the form in
// which they are delivered.
void RgbxToRgb(const uint8_t* in, uint8_t* out, int w) {
  for (int i = 0; i < w; ++i, in += 4, out += 3) {
    out[0] = in[0];
    out[1] = in[1];
    out[2] = in[2];
  }
}

// Pulls an image into a raster of its stored depth.
int PullInto(const WriteJob& job, const ImageDesc& d, int flags, Raster& r) {
  const bool toRgb = d.nBits == 32 && !d.bCmyk;
  if (!r.Allocate(toRgb ? 24 : d.nBits, d.nWidth, d.nHeight)) throw std::bad_alloc();
  const size_t stride = StrideOf(d.nBits, d.nWidth);
  return PullRows(job, d.nWidth, d.nHeight, flags, [&](int y, const uint8_t* row) {
    if (toRgb) {
      RgbxToRgb(row, r.Row(y), d.nWidth);
    } else {
      std::memcpy(r.Row(y), row, stride);
    }
  });
}

// A description as a container stores it.
ImageDesc StoredForm(ImageDesc d) {
  if (d.nBits == 32 && !d.bCmyk) d.nBits = 24;
  const size_t max = d.nBits <= 8 ? (size_t(1) << d.nBits) : 0;
  if (d.palette.size() > max) d.palette.resize(max);
  return d;
}

}  // namespace

int BuildContainer(const WriteJob& job, std::vector<uint8_t>& out) {
  const ImageDesc& d = job.main;
  if (d.bVector || !IsDepth(d.nBits) || !SizeAcceptable(d.nWidth, d.nHeight)) return 0;
  if (d.bCmyk && d.nBits != 32) return 0;
  ContainerContent c;
  c.nFormat = job.nFormat;
  c.main = StoredForm(d);
  c.layout = job.layout;
  c.thumbKind = job.thumbKind;
  int r = PullInto(job, d, job.nMainFlags, c.mainPixels);
  if (r <= 0) return r;
  if (job.thumbKind == ThumbKind::Stored) {
    const ImageDesc& t = job.thumb;
    if (!IsDepth(t.nBits) || !SizeAcceptable(t.nWidth, t.nHeight) || (t.bCmyk && t.nBits != 32)) return 0;
    c.thumb = StoredForm(t);
    r = PullInto(job, t, job.nThumbFlags, c.thumbPixels);
    if (r <= 0) return r;
  }
  return SerializeContainer(c, out) ? 1 : 0;
}

namespace {

// A BMP takes any size whose file stays below 2 GB, the most that 32-bit readers can
// take; it is streamed, so no limit on pixels is needed beyond that.
constexpr uint64_t kMaxBmpBytes = 0x7fffffff;

bool BmpSupported(const ImageDesc& d) {
  return !d.bCmyk && !d.bVector && IsDepth(d.nBits) && d.nWidth > 0 && d.nHeight > 0;
}

// Rows asked for at once: kRowsPerRequest, fewer for rows so wide that the request would
// pass kMaxRequestBytes (the write procedure holds a request in memory).
constexpr uint64_t kMaxRequestBytes = 8u << 20;
int RowsPerRequest(const ImageDesc& d) {
  return static_cast<int>(std::clamp<uint64_t>(kMaxRequestBytes / DibStride(d.nBits, d.nWidth), 1, kRowsPerRequest));
}

// The file header, info header and colour table.
std::vector<uint8_t> BmpHeader(const ImageDesc& d, const Palette& table, uint64_t total) {
  const size_t offBits = 14 + sizeof(BITMAPINFOHEADER) + table.size() * 4;
  std::vector<uint8_t> h(offBits, 0);
  h[0] = 'B';
  h[1] = 'M';
  PutU32(h, 2, static_cast<uint32_t>(total));
  PutU32(h, 10, static_cast<uint32_t>(offBits));
  PutU32(h, 14, sizeof(BITMAPINFOHEADER));
  PutU32(h, 18, d.nWidth);
  PutU32(h, 22, d.nHeight);  // positive: rows bottom-up, which Wine's desktop needs
  PutU16(h, 26, 1);
  PutU16(h, 28, d.nBits);
  PutU32(h, 30, BI_RGB);
  PutU32(h, 34, static_cast<uint32_t>(DibStride(d.nBits, d.nWidth) * static_cast<uint64_t>(d.nHeight)));
  PutU32(h, 38, static_cast<uint32_t>(PelsPerMetre(d.nResX)));
  PutU32(h, 42, static_cast<uint32_t>(PelsPerMetre(d.nResY)));
  PutU32(h, 46, static_cast<uint32_t>(table.size()));
  for (size_t i = 0; i < table.size(); ++i) {
    h[54 + 4 * i] = table[i].b;
    h[55 + 4 * i] = table[i].g;
    h[56 + 4 * i] = table[i].r;
  }
  return h;
}

// One row from the host's format into BMP's: blue-green-red order for 24 and 32 bits
// (the fourth byte 0), the same bytes for 1, 4, 8 and 16 bits (MSB first, 5-5-5 words).
void BmpRow(const uint8_t* in, uint8_t* out, int bits, int w) {
  switch (bits) {
    case 24:
      SwapRgb24(in, out, w);
      break;
    case 32:
      for (int i = 0; i < w; ++i, in += 4, out += 4) {
        out[0] = in[2];
        out[1] = in[1];
        out[2] = in[0];
        out[3] = 0;
      }
      break;
    default:
      std::memcpy(out, in, StrideOf(bits, w));
      break;
  }
}

}  // namespace

uint64_t BmpFileSize(const ImageDesc& d) {
  if (!BmpSupported(d)) return 0;
  const uint64_t total = 14 + sizeof(BITMAPINFOHEADER) + ColorTable(d).size() * 4 + DibStride(d.nBits, d.nWidth) * d.nHeight;
  return total <= kMaxBmpBytes ? total : 0;
}

int WriteBmp(const WriteJob& job, AtomicFile& file) {
  const ImageDesc& d = job.main;
  const uint64_t total = BmpFileSize(d);
  if (!job.pfnWrite || total == 0) return 0;
  const Palette table = ColorTable(d);
  const std::vector<uint8_t> header = BmpHeader(d, table, total);
  // Below 2 GB, as the file is: these fit in size_t.
  const size_t dibStride = static_cast<size_t>(DibStride(d.nBits, d.nWidth));
  const size_t cbPixels = StrideOf(d.nBits, d.nWidth);
  const int nRequestRows = RowsPerRequest(d);
  const size_t cbRequest = dibStride * nRequestRows;
  // The file's bytes are gathered and go out in writes of the staging's size, from the
  // file's start: the header, then the rows bottom-up as BMP stores them, so the rows are
  // asked for from the image's bottom, each request's rows in the file's order.
  const size_t cap = static_cast<size_t>(std::min<uint64_t>(total, std::max(kBmpStagingBytes, header.size() + cbRequest)));
  std::unique_ptr<uint8_t[]> stage(new uint8_t[cap]);
  uint8_t* const pStage = stage.get();
  uint64_t written = 0;  // the staged bytes are file bytes [written, written + used)
  std::memcpy(pStage, header.data(), header.size());
  size_t used = header.size();
  auto Flush = [&] {
    const bool ok = used == 0 || file.WriteAt(written, pStage, used);
    written += used;
    used = 0;
    return ok;
  };
  // The requests cover the rows in blocks from the top, as ever, taken last block first.
  const int nLastStart = (d.nHeight - 1) / nRequestRows * nRequestRows;
  for (int y = nLastStart; y >= 0; y -= nRequestRows) {
    const int n = std::min(nRequestRows, d.nHeight - y);
    BYTE** rows = job.pfnWrite(job.pParams, 0, y, d.nWidth, n, job.nMainFlags, 0, 0);
    if (!rows) return -1;
    const size_t cb = dibStride * n;
    if (used + cb > cap && !Flush()) return 0;
    // Image rows y + n - 1 down to y are the next file rows.
    uint8_t* at = pStage + used;
    for (int k = n - 1; k >= 0; --k, at += dibStride) {
      if (!rows[k]) return -1;
      BmpRow(rows[k], at, d.nBits, d.nWidth);
      std::memset(at + cbPixels, 0, dibStride - cbPixels);
    }
    used += cb;
  }
  return Flush() ? 1 : 0;
}

}  // namespace qf
