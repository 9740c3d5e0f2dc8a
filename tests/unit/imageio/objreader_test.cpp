// Object and template files, written by the file library itself, read through
// LoadImageFile: reduced by a whole factor while delivered (by rows and by tiles), the
// stored thumbnail preferred, thumbnails made at the size this reader picks, 1-bit data
// with and without a palette, CMYK, vector pictures, and every failure record.
#include <cstring>
#include <functional>
#include <vector>

#include "imageio/objreader.h"
#include "imageio/readers.h"
#include "objwriter.h"
#include "q32file.h"
#include "readertest.h"
#include "support/buffers.h"
#include "support/palette.h"

namespace {

using readertest::ObjectSpec;
using readertest::Pixels;
using readertest::ReadPixels;
using readertest::ReadResult;
using readertest::Thumb;
using support::TestBuffer;

// A colour per cell of a grid, distinct for neighbouring cells.
uint32_t CellColour(int cx, int cy) {
  return (uint32_t((cx * 37 + 11) & 255) << 16) | (uint32_t((cy * 53 + 7) & 255) << 8) |
         uint32_t((cx * cy + 99) & 255);
}

// A new buffer filled by f(x, y) → 0x00RRGGBB (24-bit), the bytes in memory order
// (32-bit) or a bit (1-bit).
HBUF32 FilledBuffer(int nBits, int cx, int cy, const std::function<uint32_t(int, int)>& f) {
  HBUF32 h = 0;
  EXPECT_TRUE(buf32Alloc(&h, nBits, cx, cy, 0, 0));
  BYTE* p = nullptr;
  buf32Lock(h, BUFLOCK_ADDRESS, &p);
  const size_t stride = support::Stride(nBits, cx);
  for (int y = 0; y < cy; ++y) {
    BYTE* row = p + stride * y;
    for (int x = 0; x < cx; ++x) {
      const uint32_t v = f(x, y);
      if (nBits == 1) {
        if (v) row[x / 8] |= BYTE(0x80 >> (x % 8));
      } else if (nBits == 24) {
        row[3 * x] = BYTE(v >> 16);
        row[3 * x + 1] = BYTE(v >> 8);
        row[3 * x + 2] = BYTE(v);
      } else if (nBits == 32) {
        memcpy(row + 4 * x, &v, 4);
      }
    }
  }
  buf32Unlock(h);
  return h;
}

class ObjReaderTest : public readertest::ReaderTest {
 protected:
  static std::string Write(const std::string& name, const ObjectSpec& spec) {
    const std::string path = readertest::ScratchFile(name);
    EXPECT_GT(readertest::WriteObject(path, spec), 0) << "the library did not write " << name;
    return path;
  }
};

TEST_F(ObjReaderTest, LargeObjectsAreReducedByAWholeFactorByRowsAndByTiles) {
  struct Case {
    const char* pszName;
    int cx, cy, nTile;
    int nFactor, cxOut, cyOut;
  } const cases[] = {
      {"wide.qfo", 1000, 500, 0, 8, 125, 63},
      {"wide-tiled.qfo", 1000, 500, 64, 8, 125, 63},
      {"narrow.TPL", 129, 10, 0, 2, 65, 5},
      {"narrow-tiled.tpl", 129, 10, 32, 2, 65, 5},
      {"line.qfo", 2000, 1, 0, 16, 125, 1},
      {"four.QFO", 512, 300, 64, 4, 128, 75},
      {"exact.qfo", 128, 128, 0, 1, 128, 128},
      {"exact-tiled.qfo", 128, 128, 48, 1, 128, 128},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszName);
    // Cells of the factor's size, one colour each: rows sampled on the grid and cells
    // averaged both give the cell's colour.
    const int f = c.nFactor;
    const TestBuffer main(
        FilledBuffer(24, c.cx, c.cy, [f](int x, int y) { return CellColour(x / f, y / f); }));
    ObjectSpec spec;
    spec.hMain = main.get();
    spec.nTile = c.nTile;
    const std::string path = Write(c.pszName, spec);

    ReadResult read;
    read.hBuf = LoadImageFile(path.c_str(), &read.hPal);
    ASSERT_TRUE(read.hBuf) << readertest::DescribeRecords();
    EXPECT_EQ(read.hPal, nullptr);
    EXPECT_EQ(g_ObjReader.nFactor, f);
    const Pixels px = ReadPixels(read.hBuf);
    ASSERT_EQ(px.nBits, 24);
    ASSERT_EQ(px.cx, c.cxOut);
    ASSERT_EQ(px.cy, c.cyOut);
    for (int y = 0; y < px.cy; ++y) {
      for (int x = 0; x < px.cx; ++x) ASSERT_EQ(px.Rgb(x, y), CellColour(x, y)) << x << "," << y;
    }
    EXPECT_EQ(c32TestLogCount(), 0) << readertest::DescribeRecords();
  }
}

TEST_F(ObjReaderTest, RowsBetweenTheFactorsGridAreDropped) {
  // Every source row differs: output row k must be source row 2k (sampled), not a mix.
  const TestBuffer main(
      FilledBuffer(24, 256, 100, [](int x, int y) { return CellColour(x / 2, 0) ^ (y << 8); }));
  ObjectSpec spec;
  spec.hMain = main.get();
  const std::string path = Write("rows.qfo", spec);
  ReadResult read;
  read.hBuf = LoadImageFile(path.c_str(), &read.hPal);
  ASSERT_TRUE(read.hBuf);
  const Pixels px = ReadPixels(read.hBuf);
  ASSERT_EQ(px.cx, 128);
  ASSERT_EQ(px.cy, 50);
  for (int y = 0; y < 50; ++y) {
    for (int x = 0; x < 128; x += 17) ASSERT_EQ(px.Rgb(x, y), CellColour(x, 0) ^ (2 * y << 8)) << x << "," << y;
  }
}

TEST_F(ObjReaderTest, AStoredThumbnailIsPreferredAndReducedToo) {
  // A 1000 × 800 image beside a stored 160 × 120 thumbnail of a different picture.
  const TestBuffer main(FilledBuffer(24, 1000, 800, [](int, int) { return 0x123456u; }));
  const TestBuffer thumb(
      FilledBuffer(24, 160, 120, [](int x, int y) { return CellColour(x / 2, y / 2); }));
  for (int nTile : {0, 64}) {
    SCOPED_TRACE(nTile ? "tiled" : "rows");
    ObjectSpec spec;
    spec.hMain = main.get();
    spec.thumb = Thumb::Stored;
    spec.hThumb = thumb.get();
    spec.nTile = nTile;
    const std::string path = Write("stored-thumb.qfo", spec);
    ReadResult read;
    read.hBuf = LoadImageFile(path.c_str(), &read.hPal);
    ASSERT_TRUE(read.hBuf) << readertest::DescribeRecords();
    EXPECT_EQ(g_ObjReader.nFactor, 2);
    const Pixels px = ReadPixels(read.hBuf);
    ASSERT_EQ(px.cx, 80);
    ASSERT_EQ(px.cy, 60);
    for (int y = 0; y < 60; ++y) {
      for (int x = 0; x < 80; ++x) ASSERT_EQ(px.Rgb(x, y), CellColour(x, y)) << x << "," << y;
    }
  }
}

TEST_F(ObjReaderTest, ThumbnailsAtAnySizeAreAskedForAtTheReadersSize) {
  struct Case {
    int cx, cy, cxThumb, cyThumb;
  } const cases[] = {{1000, 500, 128, 64}, {100, 50, 100, 50}, {2000, 1, 128, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.cx << " x " << c.cy);
    // Left half red, right half blue: any fair thumbnail keeps that.
    const int half = c.cx / 2;
    const TestBuffer main(FilledBuffer(
        24, c.cx, c.cy, [half](int x, int) { return x < half ? 0xFF0000u : 0x0000FFu; }));
    ObjectSpec spec;
    spec.hMain = main.get();
    spec.thumb = Thumb::AnySize;
    const std::string path = Write("anysize.qfo", spec);

    // Through ReadObjectFile, to see the size it writes into the thumbnail descriptor.
    HGLOBAL hBlock = qfFileGetFileData(path.c_str(), 0);
    ASSERT_TRUE(hBlock);
    g_ObjReader.nLimit = 128;
    ASSERT_EQ(ReadObjectFile(hBlock), 1) << readertest::DescribeRecords();
    ReadResult read;
    read.hBuf = g_ObjReader.hImage;
    read.hPal = g_ObjReader.hPalette;
    {
      auto* fd = static_cast<FILEDATA32*>(GlobalLock(hBlock));
      EXPECT_EQ(fd->thumb.nWidth, c.cxThumb);
      EXPECT_EQ(fd->thumb.nHeight, c.cyThumb);
      GlobalUnlock(hBlock);
    }
    q32FileFreeFileData(hBlock);
    EXPECT_EQ(g_ObjReader.nFactor, 1);
    const Pixels px = ReadPixels(read.hBuf);
    ASSERT_EQ(px.cx, c.cxThumb);
    ASSERT_EQ(px.cy, c.cyThumb);
    EXPECT_EQ(px.Rgb(0, 0), 0xFF0000u);
    EXPECT_EQ(px.Rgb(px.cx - 1, px.cy - 1), 0x0000FFu);
  }
}

TEST_F(ObjReaderTest, OneBitObjectsWithAPaletteBecomeIndexBytes) {
  // 300 × 200 in 3 × 3 cells of one bit each, factor 3 into 100 × 67.
  auto bit = [](int x, int y) { return uint32_t(((x / 3) * 7 + (y / 3) * 3) % 5 < 2); };
  const TestBuffer main(FilledBuffer(1, 300, 200, bit));
  HPALETTE hPal = support::MakePalette({{139, 0, 0, 0}, {255, 255, 160, 0}});
  ASSERT_TRUE(hPal);
  // Tiles of a multiple of the factor keep every block on the factor's grid.
  for (int nTile : {0, 48}) {
    for (bool bPalette : {true, false}) {
      SCOPED_TRACE(testing::Message() << (nTile ? "tiled" : "rows")
                                      << (bPalette ? ", palette" : ", no palette"));
      ObjectSpec spec;
      spec.hMain = main.get();
      spec.hPalette = bPalette ? hPal : nullptr;
      spec.nTile = nTile;
      const std::string path = Write("bits.qfo", spec);
      ReadResult read;
      read.hBuf = LoadImageFile(path.c_str(), &read.hPal);
      ASSERT_TRUE(read.hBuf) << readertest::DescribeRecords();
      const Pixels px = ReadPixels(read.hBuf);
      ASSERT_EQ(px.cx, 100);
      ASSERT_EQ(px.cy, 67);
      if (bPalette) {
        ASSERT_EQ(px.nBits, 8);
        ASSERT_NE(read.hPal, nullptr);
        EXPECT_NE(read.hPal, hPal);
        EXPECT_EQ(readertest::PaletteColours(read.hPal),
                  (std::vector<uint32_t>{0x8B0000u, 0xFFFFA0u}));
        for (int y = 0; y < 67; ++y) {
          for (int x = 0; x < 100; ++x) ASSERT_EQ(px.Row(y)[x], bit(3 * x, 3 * y)) << x << "," << y;
        }
      } else {
        ASSERT_EQ(px.nBits, 1);
        EXPECT_EQ(read.hPal, nullptr);
        for (int y = 0; y < 67; ++y) {
          for (int x = 0; x < 100; ++x) ASSERT_EQ(px.Bit(x, y), int(bit(3 * x, 3 * y))) << x << "," << y;
        }
      }
    }
  }
  DeleteObject(hPal);
}

TEST_F(ObjReaderTest, CmykObjectsBecomeRgb) {
  // Ink bytes C, M, Y, K: no ink is white, full K black, full C cyan.
  auto ink = [](int x, int) -> uint32_t {
    const int cell = x / 4;
    if (cell % 3 == 0) return 0x00000000u;  // no ink
    if (cell % 3 == 1) return 0xFF000000u;  // K
    return 0x000000FFu;                     // C
  };
  const TestBuffer main(FilledBuffer(32, 400, 8, ink));
  for (int nTile : {0, 64}) {
    SCOPED_TRACE(nTile ? "tiled" : "rows");
    ObjectSpec spec;
    spec.hMain = main.get();
    spec.bCmyk = true;
    spec.nTile = nTile;
    const std::string path = Write("cmyk.qfo", spec);
    ReadResult read;
    read.hBuf = LoadImageFile(path.c_str(), &read.hPal);
    ASSERT_TRUE(read.hBuf) << readertest::DescribeRecords();
    const Pixels px = ReadPixels(read.hBuf);
    ASSERT_EQ(px.nBits, 24);
    ASSERT_EQ(px.cx, 100);  // factor 4
    for (int x = 0; x < 100; ++x) {
      const uint32_t expected = x % 3 == 0 ? 0xFFFFFFu : x % 3 == 1 ? 0u : 0x00FFFFu;
      ASSERT_EQ(px.Rgb(x, 0), expected) << x;
    }
  }
}

TEST_F(ObjReaderTest, VectorObjectsAreReadThroughTheLibrarysVectorReading) {
  // A 200 × 100 picture: a green field (which sets the picture's bounds) with a red box
  // from (20, 10) to (80, 60).
  HDC hdc = CreateEnhMetaFileA(nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(hdc);
  HBRUSH hGreen = CreateSolidBrush(RGB(0, 255, 0));
  HBRUSH hRed = CreateSolidBrush(RGB(255, 0, 0));
  HGDIOBJ hOldBrush = SelectObject(hdc, hGreen);
  HGDIOBJ hOldPen = SelectObject(hdc, GetStockObject(NULL_PEN));
  Rectangle(hdc, 0, 0, 201, 101);
  SelectObject(hdc, hRed);
  Rectangle(hdc, 20, 10, 81, 61);
  SelectObject(hdc, hOldPen);
  SelectObject(hdc, hOldBrush);
  DeleteObject(hRed);
  DeleteObject(hGreen);
  HENHMETAFILE hEmf = CloseEnhMetaFile(hdc);
  ASSERT_TRUE(hEmf);
  const std::string path = readertest::ScratchFile("vector.qfo");
  HGLOBAL hBlock = qfFileGetFileData(nullptr, 0);
  ASSERT_TRUE(hBlock);
  {
    auto* fd = static_cast<FILEDATA32*>(GlobalLock(hBlock));
    fd->nFormatId = q32FileGetFormatID("qfo", 0);
    lstrcpynA(fd->szPath, path.c_str(), MAX_PATH);
    fd->main.nWidth = 200;
    fd->main.nHeight = 100;
    GlobalUnlock(hBlock);
  }
  const int nWritten = q32FileWriteMetafile(hBlock, hEmf);
  q32FileFreeFileData(hBlock);
  DeleteEnhMetaFile(hEmf);
  ASSERT_GT(nWritten, 0);

  ReadResult read;
  read.hBuf = LoadImageFile(path.c_str(), &read.hPal);
  ASSERT_TRUE(read.hBuf) << readertest::DescribeRecords();
  EXPECT_EQ(g_ObjReader.nColorType, CT_VECTOR);
  const Pixels px = ReadPixels(read.hBuf);
  ASSERT_EQ(px.nBits, 24);
  ASSERT_EQ(px.cx, 200);
  ASSERT_EQ(px.cy, 100);
  EXPECT_EQ(px.Rgb(50, 30), 0xFF0000u);
  EXPECT_EQ(px.Rgb(150, 80), 0x00FF00u);
}

// Failures: each gives 0 with its record (or none), and leaves nothing behind.
TEST_F(ObjReaderTest, ABlockThatCannotBeLockedIsRefused) {
  g_ObjReader.nLimit = 128;
  EXPECT_EQ(ReadObjectFile(nullptr), 0);
  EXPECT_TRUE(readertest::HasRecord(3200, 8, 1)) << readertest::DescribeRecords();
  EXPECT_EQ(g_ObjReader.hImage, 0u);
  EXPECT_EQ(g_ObjReader.hPalette, nullptr);
}

TEST_F(ObjReaderTest, AnImageWithoutPixelsIsRefused) {
  for (SIZE size : {SIZE{0, 10}, SIZE{10, 0}, SIZE{-5, 300}}) {
    SCOPED_TRACE(testing::Message() << size.cx << " x " << size.cy);
    c32TestLogClear();
    HGLOBAL hBlock = qfFileGetFileData(nullptr, 0);
    ASSERT_TRUE(hBlock);
    auto* fd = static_cast<FILEDATA32*>(GlobalLock(hBlock));
    fd->main.nBits = 24;
    fd->main.nWidth = size.cx;
    fd->main.nHeight = size.cy;
    fd->main.nColorType = CT_OTHER;
    GlobalUnlock(hBlock);
    g_ObjReader.nLimit = 128;
    EXPECT_EQ(ReadObjectFile(hBlock), 0);
    EXPECT_TRUE(readertest::HasRecord(5404, 8, 2)) << readertest::DescribeRecords();
    EXPECT_EQ(c32TestLogCount(), 1);
    EXPECT_EQ(g_ObjReader.hImage, 0u);
    q32FileFreeFileData(hBlock);
  }
}

// The library keeps 4-bit images in its containers, the buffer library has no 4-bit
// buffers: that is data the reader cannot handle, not a shortage of memory.
TEST_F(ObjReaderTest, DepthsWithoutBuffersAreRefusedAsDataThatCannotBeHandled) {
  const std::string path = readertest::ScratchFile("four-bit.qfo");
  HPALETTE hPal = support::MakePalette(16);
  const int nWritten = readertest::WriteFourBitObject(path, 40, 20, hPal);
  DeleteObject(hPal);
  ASSERT_GT(nWritten, 0);
  {
    // The file is what the library describes as 4-bit.
    HGLOBAL hBlock = qfFileGetFileData(path.c_str(), 0);
    ASSERT_TRUE(hBlock);
    const auto* fd = static_cast<const FILEDATA32*>(GlobalLock(hBlock));
    EXPECT_EQ(fd->main.nBits, 4);
    GlobalUnlock(hBlock);
    q32FileFreeFileData(hBlock);
  }
  HPALETTE hOut = reinterpret_cast<HPALETTE>(1);
  EXPECT_EQ(LoadImageFile(path.c_str(), &hOut), 0u);
  EXPECT_EQ(hOut, nullptr);
  EXPECT_TRUE(readertest::HasRecord(3200, 8, 4)) << readertest::DescribeRecords();
  EXPECT_EQ(c32TestLogCount(), 1) << readertest::DescribeRecords();

  // Other depths a damaged descriptor may claim, on a block of their own.
  for (int nBits : {2, 4, 7, 12, 48, 0}) {
    SCOPED_TRACE(nBits);
    c32TestLogClear();
    HGLOBAL hBlock = qfFileGetFileData(nullptr, 0);
    ASSERT_TRUE(hBlock);
    auto* fd = static_cast<FILEDATA32*>(GlobalLock(hBlock));
    fd->main.nBits = nBits;
    fd->main.nWidth = 30;
    fd->main.nHeight = 10;
    fd->main.nColorType = CT_OTHER;
    GlobalUnlock(hBlock);
    g_ObjReader.nLimit = 128;
    EXPECT_EQ(ReadObjectFile(hBlock), 0);
    EXPECT_TRUE(readertest::HasRecord(3200, 8, 4)) << readertest::DescribeRecords();
    EXPECT_EQ(c32TestLogCount(), 1);
    EXPECT_EQ(g_ObjReader.hImage, 0u);
    EXPECT_EQ(g_ObjReader.hPalette, nullptr);
    q32FileFreeFileData(hBlock);
  }
}

TEST_F(ObjReaderTest, NoMemoryForTheOutputIsRecordedAndTheCopiedPaletteGoes) {
  const TestBuffer main(FilledBuffer(1, 300, 200, [](int x, int) { return uint32_t(x & 1); }));
  HPALETTE hPal = CreateHalftonePalette(nullptr);
  ObjectSpec spec;
  spec.hMain = main.get();
  spec.hPalette = hPal;
  const std::string path = Write("nomem.qfo", spec);
  DeleteObject(hPal);
  q32TestFailAlloc(1);
  HPALETTE hOut = reinterpret_cast<HPALETTE>(1);
  EXPECT_EQ(LoadImageFile(path.c_str(), &hOut), 0u);
  EXPECT_EQ(hOut, nullptr);
  EXPECT_TRUE(readertest::HasRecord(1001, 8, 3)) << readertest::DescribeRecords();
  EXPECT_EQ(g_ObjReader.hImage, 0u);
  EXPECT_EQ(g_ObjReader.hPalette, nullptr);
}

TEST_F(ObjReaderTest, AFailedReadReleasesTheBufferWithoutARecord) {
  // A block that describes an image but holds no open file: the library's read fails.
  HGLOBAL hBlock = qfFileGetFileData(nullptr, 0);
  ASSERT_TRUE(hBlock);
  auto* fd = static_cast<FILEDATA32*>(GlobalLock(hBlock));
  fd->main.nBits = 24;
  fd->main.nWidth = 300;
  fd->main.nHeight = 20;
  fd->main.nColorType = CT_OTHER;
  GlobalUnlock(hBlock);
  g_ObjReader.nLimit = 128;
  EXPECT_EQ(ReadObjectFile(hBlock), 0);
  EXPECT_EQ(c32TestLogCount(), 0) << readertest::DescribeRecords();
  EXPECT_EQ(g_ObjReader.hImage, 0u);
  q32FileFreeFileData(hBlock);
}

}  // namespace
