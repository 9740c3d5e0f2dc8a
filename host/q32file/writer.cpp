// BMP and container files built from rows pulled through the write procedure.
#include "writer.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <new>

#include "bytes.h"
#include "container.h"
#include "formats.h"

namespace qf {
namespace {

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
  if (!r.Allocate(toRgb ? 24 : d.nBits, d.nWidth, d.nHeight)) return 0;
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

int BuildBmp(const WriteJob& job, std::vector<uint8_t>& out) {
  const ImageDesc& d = job.main;
  if (d.bCmyk || d.bVector || !IsDepth(d.nBits) || !SizeAcceptable(d.nWidth, d.nHeight)) return 0;
  BmpImage bmp;
  if (!bmp.Begin(d)) return 0;
  const int r = PullRows(job, d.nWidth, d.nHeight, job.nMainFlags,
                         [&bmp](int y, const uint8_t* row) { bmp.PutRow(y, row); });
  if (r <= 0) return r;
  out.swap(bmp.Bytes());
  return 1;
}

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

}  // namespace

bool BmpImage::Begin(const ImageDesc& desc) {
  m_desc = desc;
  m_desc.palette = ColorTable(desc);
  m_cbDibRow = ((static_cast<size_t>(desc.nBits) * desc.nWidth + 31) / 32) * 4;
  const size_t tableBytes = m_desc.palette.size() * 4;
  m_offBits = 14 + sizeof(BITMAPINFOHEADER) + tableBytes;
  const uint64_t total = m_offBits + static_cast<uint64_t>(m_cbDibRow) * desc.nHeight;
  if (total > 0x7fffffffu) return false;
  try {
    // Zero-filled: the row padding stays 0.
    m_bytes.assign(static_cast<size_t>(total), 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  m_bytes[0] = 'B';
  m_bytes[1] = 'M';
  PutU32(m_bytes, 2, static_cast<uint32_t>(total));
  PutU32(m_bytes, 10, static_cast<uint32_t>(m_offBits));
  PutU32(m_bytes, 14, sizeof(BITMAPINFOHEADER));
  PutU32(m_bytes, 18, desc.nWidth);
  PutU32(m_bytes, 22, desc.nHeight);          // positive: bottom-up rows
  PutU16(m_bytes, 26, 1);
  PutU16(m_bytes, 28, desc.nBits);
  PutU32(m_bytes, 30, BI_RGB);
  PutU32(m_bytes, 34, static_cast<uint32_t>(m_cbDibRow * desc.nHeight));
  PutU32(m_bytes, 38, static_cast<uint32_t>(PelsPerMetre(desc.nResX)));
  PutU32(m_bytes, 42, static_cast<uint32_t>(PelsPerMetre(desc.nResY)));
  PutU32(m_bytes, 46, static_cast<uint32_t>(m_desc.palette.size()));
  PutU32(m_bytes, 50, 0);
  uint8_t* table = m_bytes.data() + 54;
  for (const Rgb& c : m_desc.palette) {
    table[0] = c.b;
    table[1] = c.g;
    table[2] = c.r;
    table += 4;
  }
  return true;
}

void BmpImage::PutRow(int y, const uint8_t* in) {
  uint8_t* out = m_bytes.data() + m_offBits + m_cbDibRow * static_cast<size_t>(m_desc.nHeight - 1 - y);
  const int w = m_desc.nWidth;
  switch (m_desc.nBits) {
    case 24:
      for (int i = 0; i < w; ++i, in += 3, out += 3) {
        out[0] = in[2];
        out[1] = in[1];
        out[2] = in[0];
      }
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
      // 1, 4, 8 and 16 bits: BMP's own layout (MSB first, 5-5-5 words).
      std::memcpy(out, in, StrideOf(m_desc.nBits, w));
      break;
  }
}

int BuildFile(const WriteJob& job, std::vector<uint8_t>& out) {
  if (!job.pfnWrite) return 0;
  switch (job.nFormat) {
    case FMT_BMP: return BuildBmp(job, out);
    case FMT_QFO:
    case FMT_TPL: return BuildContainer(job, out);
    default: return 0;
  }
}

}  // namespace qf
