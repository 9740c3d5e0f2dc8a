// Internal to q32File: building a file's bytes from rows pulled through the host's write
// procedure.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "file_io.h"
#include "image.h"
#include "q32file.h"
#include "source.h"

namespace qf {

// Rows asked for in one request of the write procedure; BMPs of very wide rows ask for
// fewer, so that a request stays within 8 MB.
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

// Writes a BMP (bottom-up, BITMAPINFOHEADER, 1, 4, 8, 16, 24 or 32 bits) into the file,
// each request of rows converted as it arrives and gathered into writes of 1 MB (the
// header goes with the last one): 1 when written, 0
// when the image cannot be stored as a BMP or the file cannot be written, -1 when the
// write procedure failed.
int WriteBmp(const WriteJob& job, AtomicFile& file);
// Bytes of the BMP file WriteBmp makes; 0 when the image cannot be stored as one.
uint64_t BmpFileSize(const ImageDesc& desc);

// The bytes of an object or template container: results as WriteBmp's.
int BuildContainer(const WriteJob& job, std::vector<uint8_t>& out);

}  // namespace qf
