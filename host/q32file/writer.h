// Internal to q32File: building a file's bytes from rows pulled through the host's write
// procedure.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "image.h"
#include "q32file.h"
#include "source.h"

namespace qf {

// Rows asked for in one request of the write procedure.
constexpr int kRowsPerRequest = 32;

struct WriteJob {
  int nFormat = 0;
  ImageDesc main;            // bits, size, resolution, palette; bCmyk for CMYK data
  Layout layout;             // containers: stored by tiles
  ThumbKind thumbKind = ThumbKind::None;
  ImageDesc thumb;           // Stored: the thumbnail's depth, size and palette
  QFWRITEPROC pfnWrite = nullptr;
  void* pParams = nullptr;
  int nMainFlags = 1;
  int nThumbFlags = 0;
};

// The file's bytes: 1 when built, 0 when the image cannot be stored in the format or
// memory runs out, -1 when the write procedure failed.
int BuildFile(const WriteJob& job, std::vector<uint8_t>& out);

// BMP: the bytes of a bottom-up BITMAPINFOHEADER file of 1, 4, 8, 16, 24 or 32 bits,
// filled row by row (top row first, in the host's row format).
class BmpImage {
 public:
  bool Begin(const ImageDesc& desc);
  void PutRow(int y, const uint8_t* pRow);
  std::vector<uint8_t>& Bytes() { return m_bytes; }

 private:
  ImageDesc m_desc;
  size_t m_cbDibRow = 0;
  size_t m_offBits = 0;
  std::vector<uint8_t> m_bytes;
};

}  // namespace qf
