// Helpers of the file library's tests: images in the host's row format, a write procedure
// that serves them, a read procedure that records and reassembles what it is given, and a
// scratch directory.
#pragma once
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "q32file.h"
#include "q32file_testing.h"
#include "support/palette.h"
#include "testenv.h"

namespace qft {

struct Rgb {
  int r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

// An image in the host's row format: packed rows, top first.
struct Image {
  int nBits = 0;
  int nWidth = 0;
  int nHeight = 0;
  std::vector<uint8_t> px;
  std::vector<PALETTEENTRY> palette;     // empty: no palette

  Image() = default;
  Image(int bits, int w, int h) : nBits(bits), nWidth(w), nHeight(h), px(Stride() * h) {}
  size_t Stride() const { return (static_cast<size_t>(nBits) * nWidth + 7) / 8; }
  uint8_t* Row(int y) { return px.data() + Stride() * y; }
  const uint8_t* Row(int y) const { return px.data() + Stride() * y; }
  unsigned Index(int x, int y) const;   // 1-, 4- and 8-bit pixel values
  // The colour a reader would show: palette lookup, grey, 5-5-5 to 8 bits, RGB, or the
  // delivered inverted CMYK converted as the raster reader does.
  Rgb Color(int x, int y) const;
  bool operator==(const Image& o) const {
    if (nBits != o.nBits || nWidth != o.nWidth || nHeight != o.nHeight) return false;
    // Bits beyond the width in a row's last byte carry nothing.
    for (int y = 0; y < nHeight; ++y) {
      for (int x = 0; x < nWidth; ++x) {
        if (Index(x, y) != o.Index(x, y)) return false;
      }
    }
    return true;
  }
};

// A picture that changes in every pixel and every channel, at any depth; palettes for 1-,
// 4- and 8-bit images are added by the caller.
Image Pattern(int bits, int w, int h, unsigned seed = 1);
std::vector<PALETTEENTRY> TestPalette(int n);
using support::MakePalette;
using support::PaletteEntries;

struct Delivery {
  int x, y, w, rows, flags;
};

// What one read brought.
struct ReadOutcome {
  bool bBlock = false;       // qfFileGetFileData gave a block
  FILEDATA32 fd{};           // the block as described (palette handles are stale after)
  std::vector<PALETTEENTRY> mainPalette, thumbPalette;
  int nResult = 0;           // qfFileRead's
  std::vector<Delivery> calls;
  Image main, thumb;         // reassembled from the deliveries
};

struct ReadOptions {
  bool bMain = true;
  bool bThumb = false;
  int cxThumb = 0, cyThumb = 0;          // parameter words 36 and 40
  int nMainFlags = FDF_STANDARD;
  int nThumbFlags = FDF_STANDARD;
  std::function<void(FILEDATA32&)> adjust = nullptr;   // changes the block before the read
  // Called for every delivery before it is recorded; returns the procedure's result.
  std::function<int(const Delivery&, BYTE**)> onDelivery = nullptr;
};

ReadOutcome ReadImageFile(const std::string& path, const ReadOptions& options = {});

// What a write sends: the image, its palette and layout, and an optional thumbnail.
struct WriteSpec {
  int nFormat = 0;
  std::string path;
  const Image* pImage = nullptr;
  int nColorType = -1;       // -1: the host's rule from depth and palette
  int nResolution = 1200000;
  bool bTiled = false;
  int nTileWidth = 0, nTileHeight = 0;
  const Image* pThumb = nullptr;         // served for thumbnail requests
  bool bAnySizeThumb = false;
  bool bAskThumb = false;                // parameter word 24
  // Returns the procedure's result for request n (0-based); null serves every request.
  std::function<bool(int)> serve = nullptr;
  bool bNullRow = false;     // hand out an array with a null entry
  DWORD* pLastError = nullptr;           // receives GetLastError() at once after qfFileWrite
};

struct WriteRequest {
  int x, y, w, rows, flags;
};

int WriteImageFile(const WriteSpec& spec, std::vector<WriteRequest>* pLog = nullptr);

// Writes the picture pic (the caller's) as an object file of w x h, with a thumbnail at any
// size when bAnySizeThumb; returns q32FileWriteMetafile's result.
int WritePicture(const std::string& path, HENHMETAFILE pic, int w, int h, bool bAnySizeThumb);

int ColorTypeFor(int bits, size_t paletteEntries);
int FormatId(const char* ext);

// A directory of its own for each test program, emptied at the end.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  std::string Path(const std::string& name) const { return m_dir + "\\" + name; }
  const std::string& Dir() const { return m_dir; }
  // Names of the files in it, sorted.
  std::vector<std::string> Files() const;

 private:
  std::string m_dir;
};

using testenv::FileExists;
using testenv::ReadBytes;
using testenv::WriteBytes;

// The directory of the ImageMagick fixtures.
std::string FixtureDir();

}  // namespace qft
