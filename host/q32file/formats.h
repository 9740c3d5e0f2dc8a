// Internal to q32File: format ids, file extensions and recognition by content.
#pragma once
#include "bytes.h"

namespace qf {

enum Format {
  FMT_NONE = 0,
  FMT_BMP = 1,
  FMT_PNG = 2,
  FMT_JPEG = 3,
  FMT_GIF = 4,
  FMT_TIFF = 5,
  FMT_ICO = 6,
  FMT_QFO = 7,               // the host's object container
  FMT_TPL = 8,               // the host's template container, same layout
};

// Format id of an extension, with or without its dot, any case; FMT_NONE when unknown.
int FormatOfExtension(const char* pszExtension);
bool IsWritable(int nFormat);
// The format keeps a thumbnail beside the image.
bool KeepsThumbnail(int nFormat);
// The format that the file's first bytes name; FMT_NONE when none does.
int FormatOfContent(const Bytes& file);

}  // namespace qf
