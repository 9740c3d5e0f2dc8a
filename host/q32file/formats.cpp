// Format ids, extensions and content recognition.
#include "formats.h"

#include <windows.h>

#include "container.h"

namespace qf {
namespace {

// Maps extensions to format ids, recognises formats by their leading bytes, and tells which can be
// written or keep a thumbnail. The extension and content lookups are independent, and content that
// matches no signature here is left to ContainerFormatOf.
struct FormatEntry {
  const char* pszExtension;
  int nFormat;
};

const FormatEntry kExtensions[] = {
  {"bmp", FMT_BMP}, {"dib", FMT_BMP}, {"png", FMT_PNG}, {"jpg", FMT_JPEG},
  {"jpeg", FMT_JPEG}, {"jpe", FMT_JPEG}, {"gif", FMT_GIF}, {"tif", FMT_TIFF},
  {"tiff", FMT_TIFF}, {"ico", FMT_ICO}, {"qfo", FMT_QFO}, {"tpl", FMT_TPL},
};

}  // namespace

int FormatOfExtension(const char* pszExtension) {
  if (!pszExtension) return FMT_NONE;
  // Skips one dot only: ".JPG" gives FMT_JPEG, but "..jpg" and an empty string give FMT_NONE.
  if (*pszExtension == '.') ++pszExtension;
  for (const FormatEntry& e : kExtensions) {
    if (lstrcmpiA(e.pszExtension, pszExtension) == 0) return e.nFormat;
  }
  return FMT_NONE;
}

bool IsWritable(int nFormat) {
  return nFormat == FMT_BMP || nFormat == FMT_QFO || nFormat == FMT_TPL;
}

bool KeepsThumbnail(int nFormat) { return nFormat == FMT_QFO || nFormat == FMT_TPL; }

int FormatOfContent(const Bytes& f) {
  static const uint8_t kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  static const uint8_t kJpeg[3] = {0xff, 0xd8, 0xff};
  static const uint8_t kIcon[4] = {0, 0, 1, 0};
  if (f.Equals(0, "BM", 2)) return FMT_BMP;
  if (f.Equals(0, kPng, 8)) return FMT_PNG;
  if (f.Equals(0, kJpeg, 3)) return FMT_JPEG;
  if (f.Equals(0, "GIF87a", 6) || f.Equals(0, "GIF89a", 6)) return FMT_GIF;
  // The length is passed because both signatures contain a zero byte, where a string comparison
  // would stop early.
  if (f.Equals(0, "II*\0", 4) || f.Equals(0, "MM\0*", 4)) return FMT_TIFF;
  if (f.Equals(0, kIcon, 4)) return FMT_ICO;
  return ContainerFormatOf(f);
}

}  // namespace qf
