// The raster reader's procedures on their own: the first main-image delivery decides
// between rows and blocks, thumbnail data are ignored, CMYK data become RGB, and memory
// that runs out loses only the delivery at hand. Each case wires a real buffer into the
// reader's record the way LoadImageFile does.
#include <cstring>

#include "imageio/rasterreader.h"
#include "platform/scratch.h"
#include "platform/scratch_testing.h"
#include "q32file.h"
#include "readertest.h"

namespace {

using readertest::Pixels;
using readertest::ReadPixels;

constexpr int kWidth = 32;
constexpr int kHeight = 24;

// Delivered CMYK bytes are inverted: all 0xFF is no ink (white), K byte 0 is full black.
constexpr BYTE kNoInk[4] = {0xFF, 0xFF, 0xFF, 0xFF};
constexpr BYTE kFullBlack[4] = {0xFF, 0xFF, 0xFF, 0x00};

class RasterProcTest : public readertest::ReaderTest {
 protected:
  void Begin(int nFileBits, int nLayout) {
    g_Reader = READERSTATE{};
    ASSERT_TRUE(buf32Alloc(&g_Reader.hImage, RasterBufferDepth(nFileBits), kWidth, kHeight, 0, 0));
    g_Reader.cxImage = kWidth;
    g_Reader.cyImage = kHeight;
    g_Reader.nBits = nFileBits;
    g_Reader.nLayout = nLayout;
    g_Reader.bFirst = TRUE;
    if (nFileBits == 32) qfdCalcBGCurve();
  }
  void TearDown() override {
    TestFailScratch(0);
    FreeScratch(g_Reader.pCmykRow);
    if (g_Reader.hImage) spyBuf32FreeRel(g_Reader.hImage);
    g_Reader = READERSTATE{};
    readertest::ReaderTest::TearDown();
  }
  static void Deliver(int x, int y, int nWidth, int nRows, BYTE* pData, int nFlags = FDF_STANDARD) {
    EXPECT_EQ(ReadRowsProc(0, x, y, nWidth, nRows, &pData, nFlags, 0, 0), 1);
  }
  // A block of 24-bit pixels of one colour.
  static std::vector<BYTE> Solid(int nWidth, int nRows, BYTE r, BYTE g, BYTE b) {
    std::vector<BYTE> v(static_cast<size_t>(nWidth) * nRows * 3);
    for (size_t i = 0; i < v.size(); i += 3) {
      v[i] = r;
      v[i + 1] = g;
      v[i + 2] = b;
    }
    return v;
  }
  static std::vector<BYTE> SolidCmyk(int nPixels, const BYTE* pCmyk) {
    std::vector<BYTE> v(static_cast<size_t>(nPixels) * 4);
    for (size_t i = 0; i < v.size(); i += 4) memcpy(&v[i], pCmyk, 4);
    return v;
  }
};

TEST_F(RasterProcTest, AFirstDeliveryOfManyRowsMakesEveryDeliveryABlock) {
  Begin(24, 0);
  std::vector<BYTE> top = Solid(kWidth, 16, 10, 20, 30);
  Deliver(0, 0, kWidth, 16, top.data());
  EXPECT_EQ(g_Reader.nLayout, LAYOUT_TILED);
  // Later deliveries of one row are blocks too: this one covers 8 pixels at x = 8.
  std::vector<BYTE> piece = Solid(8, 1, 200, 100, 50);
  Deliver(8, 20, 8, 1, piece.data());

  const Pixels px = ReadPixels(g_Reader.hImage);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      uint32_t expected = 0;
      if (y < 16) expected = 0x0A141E;
      if (y == 20 && x >= 8 && x < 16) expected = 0xC86432;
      ASSERT_EQ(px.Rgb(x, y), expected) << x << "," << y;
    }
  }
}

TEST_F(RasterProcTest, RowsAreStoredAtTheirRowAndPartsOfRowsAtTheirPlace) {
  Begin(8, 0);
  for (int y = 0; y < kHeight; ++y) {
    std::vector<BYTE> row(kWidth, static_cast<BYTE>(3 * y));
    Deliver(0, y, kWidth, 1, row.data());
  }
  EXPECT_NE(g_Reader.nLayout, LAYOUT_TILED);
  // A delivery of part of a row, which the library is not meant to make, is
  // stored where it belongs and nothing is read past its 8 bytes.
  std::vector<BYTE> part(8, 250);
  Deliver(8, 5, 8, 1, part.data());
  const Pixels px = ReadPixels(g_Reader.hImage);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const int expected = (y == 5 && x >= 8 && x < 16) ? 250 : 3 * y;
      ASSERT_EQ(px.Row(y)[x], expected) << x << "," << y;
    }
  }
}

TEST_F(RasterProcTest, ThumbnailDataAreIgnoredAndDoNotDecideTheLayout) {
  Begin(24, 0);
  std::vector<BYTE> thumb = Solid(kWidth, 16, 255, 255, 255);
  Deliver(0, 0, kWidth, 16, thumb.data(), FDF_STANDARD & ~FDF_MAIN);
  EXPECT_TRUE(g_Reader.bFirst);
  EXPECT_NE(g_Reader.nLayout, LAYOUT_TILED);
  const Pixels px = ReadPixels(g_Reader.hImage);
  for (BYTE b : px.data) ASSERT_EQ(b, 0);
}

TEST_F(RasterProcTest, CmykRowsAndBlocksBecomeRgb) {
  for (bool bBlocks : {false, true}) {
    SCOPED_TRACE(bBlocks ? "blocks" : "rows");
    Begin(32, bBlocks ? LAYOUT_TILED : 0);
    for (int y = 0; y < kHeight; ++y) {
      // Left half white, right half black, row by row or as one-row blocks.
      std::vector<BYTE> row = SolidCmyk(kWidth, kNoInk);
      for (int x = kWidth / 2; x < kWidth; ++x) memcpy(&row[4 * x], kFullBlack, 4);
      Deliver(0, y, kWidth, 1, row.data());
    }
    const Pixels px = ReadPixels(g_Reader.hImage);
    ASSERT_EQ(px.nBits, 24);
    for (int y = 0; y < kHeight; ++y) {
      ASSERT_EQ(px.Rgb(0, y), 0xFFFFFFu) << y;
      ASSERT_EQ(px.Rgb(kWidth - 1, y), 0u) << y;
    }
    FreeScratch(g_Reader.pCmykRow);
    spyBuf32FreeRel(g_Reader.hImage);
    g_Reader = READERSTATE{};
  }
}

TEST_F(RasterProcTest, WithoutMemoryForACmykDeliveryOnlyThatDeliveryIsLost) {
  // Rows: the first row's memory fails, the next row finds memory again. Blocks: the
  // first block's memory fails.
  for (bool bBlocks : {false, true}) {
    SCOPED_TRACE(bBlocks ? "blocks" : "rows");
    c32TestLogClear();
    Begin(32, 0);
    TestFailScratch(1);
    const int nRows = bBlocks ? 4 : 1;
    for (int y = 0; y < 8; y += nRows) {
      std::vector<BYTE> data = SolidCmyk(kWidth * nRows, kNoInk);
      Deliver(0, y, kWidth, nRows, data.data());
    }
    EXPECT_EQ(c32TestLogCount(), 1) << readertest::DescribeRecords();
    EXPECT_TRUE(readertest::HasRecord(1001, 6, 1)) << readertest::DescribeRecords();
    const Pixels px = ReadPixels(g_Reader.hImage);
    EXPECT_EQ(px.Rgb(5, 0), 0u);
    EXPECT_EQ(px.Rgb(5, nRows - 1), 0u);
    EXPECT_EQ(px.Rgb(5, nRows), 0xFFFFFFu);
    EXPECT_EQ(px.Rgb(5, 7), 0xFFFFFFu);
    FreeScratch(g_Reader.pCmykRow);
    spyBuf32FreeRel(g_Reader.hImage);
    g_Reader = READERSTATE{};
  }
}

}  // namespace
