// The object reader's procedure on its own: which delivered rows are kept, where reduced
// blocks land, how 1-bit data with a palette become index bytes, and what happens when
// its scratch memory runs out. Each case wires a real buffer into the reader's record
// the way ReadObjectFile does and delivers data as the file library would.
#include <cstring>

#include "imageio/objreader.h"
#include "platform/scratch_testing.h"
#include "q32file.h"
#include "readertest.h"

namespace {

using readertest::Pixels;
using readertest::ReadPixels;

class ObjProcTest : public readertest::ReaderTest {
 protected:
  // Output of cxOut × cyOut for data of nBits, reduced by nFactor.
  void Begin(int nBits, int nFactor, int cxOut, int cyOut, bool bExpand, bool bTiled,
             bool bCmyk = false) {
    OBJREADERSTATE& s = g_ObjReader;
    s = OBJREADERSTATE{};
    s.nLimit = 128;
    s.nBits = nBits;
    s.nFactor = nFactor;
    s.cxOut = cxOut;
    s.cyOut = cyOut;
    s.bExpand = bExpand;
    s.bTiled = bTiled;
    s.bCmyk = bCmyk;
    s.nColorType = bCmyk ? CT_CMYK : 0;
    s.nPixelBytes = bExpand ? 1 : (nBits + 7) / 8;
    s.cbOutRow = bExpand ? cxOut : (cxOut * nBits + 7) / 8;
    ASSERT_TRUE(buf32Alloc(&s.hImage, bExpand ? 8 : bCmyk ? 24 : nBits, cxOut, cyOut, 0, 0));
  }
  void TearDown() override {
    TestFailScratch(0);
    if (g_ObjReader.hImage) spyBuf32FreeRel(g_ObjReader.hImage);
    g_ObjReader = OBJREADERSTATE{};
    ReaderTest::TearDown();
  }
  static void Deliver(int x, int y, int nWidth, int nRows, BYTE* pData) {
    EXPECT_EQ(ReadObjectRowsProc(0, x, y, nWidth, nRows, &pData, FDF_STANDARD, 0, 0), 1);
  }
};

TEST_F(ObjProcTest, RowsOffTheFactorsGridAreDroppedBeforeAnyWork) {
  Begin(8, 2, 5, 5, false, false);
  // Each delivered row is one value across, so the result does not depend on how the
  // library reduces a row.
  for (int y = 0; y < 10; ++y) {
    BYTE row[10];
    memset(row, 100 + y, sizeof row);
    Deliver(0, y, 10, 1, row);
  }
  const Pixels px = ReadPixels(g_ObjReader.hImage);
  for (int yo = 0; yo < 5; ++yo) {
    for (int xo = 0; xo < 5; ++xo) EXPECT_EQ(px.Row(yo)[xo], 100 + 2 * yo) << xo << "," << yo;
  }
  // Row 5 is dropped, row 6 is output row 3.
  EXPECT_EQ(px.Row(3)[0], 106);
}

TEST_F(ObjProcTest, ReducedBlocksLandAtTheRoundedUpPlace) {
  struct Case {
    int nFactor, x, y, w, h;
    int xo, yo, wo, ho;
  } const cases[] = {
      {4, 5, 7, 10, 10, 2, 2, 3, 3},
      {2, 5, 7, 10, 10, 3, 4, 5, 5},
      {2, 0, 0, 16, 16, 0, 0, 8, 8},
      {4, 16, 8, 16, 4, 4, 2, 4, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "factor " << c.nFactor << " block at " << c.x << ","
                                    << c.y);
    Begin(24, c.nFactor, 12, 12, false, true);
    std::vector<BYTE> block(static_cast<size_t>(c.w) * c.h * 3);
    for (size_t i = 0; i < block.size(); i += 3) {
      block[i] = 200;
      block[i + 1] = 10;
      block[i + 2] = 77;
    }
    Deliver(c.x, c.y, c.w, c.h, block.data());
    const Pixels px = ReadPixels(g_ObjReader.hImage);
    for (int y = 0; y < 12; ++y) {
      for (int x = 0; x < 12; ++x) {
        const bool bInside = x >= c.xo && x < c.xo + c.wo && y >= c.yo && y < c.yo + c.ho;
        ASSERT_EQ(px.Rgb(x, y), bInside ? 0xC80A4Du : 0u) << x << "," << y;
      }
    }
    spyBuf32FreeRel(g_ObjReader.hImage);
    g_ObjReader.hImage = 0;
  }
}

TEST_F(ObjProcTest, OneBitRowsWithAPaletteBecomeIndexBytes) {
  // 16 pixels: a width that fills whole bytes, where a copy of one byte more than the
  // reduced bits would run past the delivered row. The guard byte must survive.
  Begin(1, 1, 16, 1, true, false);
  BYTE row[3] = {0xB3, 0x5A, 0xEE};
  Deliver(0, 0, 16, 1, row);
  EXPECT_EQ(row[2], 0xEE) << "written past the delivered row";
  const Pixels px = ReadPixels(g_ObjReader.hImage);
  ASSERT_EQ(px.nBits, 8);
  const BYTE expected[16] = {1, 0, 1, 1, 0, 0, 1, 1, 0, 1, 0, 1, 1, 0, 1, 0};
  EXPECT_EQ(memcmp(px.Row(0), expected, 16), 0);
}

TEST_F(ObjProcTest, OneBitBlocksWithAPaletteAreReducedThenExpanded) {
  // 16 × 4 pixels in 2 × 2 cells of one value each: cell columns alternate 1 1 0 1 ...
  Begin(1, 2, 8, 2, true, true);
  const BYTE cellsTop = 0xD5;     // 1101 0101: cell values of output row 0
  const BYTE cellsBottom = 0x2A;  // 0010 1010: output row 1
  auto spread = [](BYTE cells) {
    // Each cell bit becomes two adjacent pixel bits.
    unsigned v = 0;
    for (int i = 0; i < 8; ++i) v |= ((cells >> (7 - i)) & 1u) * (3u << (14 - 2 * i));
    return v;
  };
  BYTE block[4 * 2];
  for (int r = 0; r < 4; ++r) {
    const unsigned v = spread(r < 2 ? cellsTop : cellsBottom);
    block[2 * r] = static_cast<BYTE>(v >> 8);
    block[2 * r + 1] = static_cast<BYTE>(v);
  }
  Deliver(0, 0, 16, 4, block);
  const Pixels px = ReadPixels(g_ObjReader.hImage);
  for (int x = 0; x < 8; ++x) {
    EXPECT_EQ(px.Row(0)[x], (cellsTop >> (7 - x)) & 1) << x;
    EXPECT_EQ(px.Row(1)[x], (cellsBottom >> (7 - x)) & 1) << x;
  }
}

TEST_F(ObjProcTest, OneBitRowsWithoutAPaletteStayBits) {
  Begin(1, 2, 8, 1, false, false);
  // 16 pixels in pairs: 11 00 11 11 00 00 11 00 → reduced 1 0 1 1 0 0 1 0.
  BYTE row[2] = {0xCF, 0x0C};
  Deliver(0, 0, 16, 1, row);
  const Pixels px = ReadPixels(g_ObjReader.hImage);
  ASSERT_EQ(px.nBits, 1);
  EXPECT_EQ(px.Row(0)[0], 0xB2);
}

TEST_F(ObjProcTest, AnOverlongRowIsCutToTheOutput) {
  // The library promises rows of the image's width; a longer one must not write past
  // the reduced row.
  Begin(24, 2, 4, 1, false, false);
  std::vector<BYTE> row(64 * 3, 9);
  Deliver(0, 0, 64, 1, row.data());
  const Pixels px = ReadPixels(g_ObjReader.hImage);
  for (int x = 0; x < 4; ++x) EXPECT_EQ(px.Rgb(x, 0), 0x090909u);
}

TEST_F(ObjProcTest, CmykRowsAndBlocksAreReducedIntoRgb) {
  // Delivered CMYK is inverted: 0xFF everywhere is no ink, a K byte of 0 full black.
  const BYTE noInk[4] = {0xFF, 0xFF, 0xFF, 0xFF};
  const BYTE black[4] = {0xFF, 0xFF, 0xFF, 0x00};
  for (bool bTiled : {false, true}) {
    SCOPED_TRACE(bTiled ? "blocks" : "rows");
    qfdCalcBGCurve();
    Begin(32, 2, 4, 2, false, bTiled, true);
    // 8 × 4 pixels: the left half no ink, the right half black.
    std::vector<BYTE> data(8 * 4 * 4);
    for (int i = 0; i < 8 * 4; ++i) memcpy(&data[4 * i], (i % 8) < 4 ? noInk : black, 4);
    if (bTiled) {
      Deliver(0, 0, 8, 4, data.data());
    } else {
      for (int y = 0; y < 4; ++y) Deliver(0, y, 8, 1, data.data() + 32 * y);
    }
    const Pixels px = ReadPixels(g_ObjReader.hImage);
    ASSERT_EQ(px.nBits, 24);
    for (int y = 0; y < 2; ++y) {
      for (int x = 0; x < 4; ++x) EXPECT_EQ(px.Rgb(x, y), x < 2 ? 0xFFFFFFu : 0u) << x << "," << y;
    }
    spyBuf32FreeRel(g_ObjReader.hImage);
    g_ObjReader.hImage = 0;
  }
}

TEST_F(ObjProcTest, WithoutScratchMemoryTheDataAreLeftOutAndTheReadGoesOn) {
  struct Case {
    bool bTiled;
    int nPlace;
  } const cases[] = {{false, 1}, {true, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bTiled ? "blocks" : "rows");
    c32TestLogClear();
    Begin(8, 2, 4, 2, false, c.bTiled);
    TestFailScratch(1);
    BYTE data[8 * 2];
    memset(data, 50, sizeof data);
    if (c.bTiled) {
      Deliver(0, 0, 8, 2, data);  // lost
      Deliver(0, 2, 8, 2, data);
    } else {
      Deliver(0, 0, 8, 1, data);  // lost
      Deliver(0, 2, 8, 1, data);
    }
    EXPECT_TRUE(readertest::HasRecord(1001, 9, c.nPlace)) << readertest::DescribeRecords();
    EXPECT_EQ(c32TestLogCount(), 1);
    const Pixels px = ReadPixels(g_ObjReader.hImage);
    EXPECT_EQ(px.Row(0)[0], 0);
    EXPECT_EQ(px.Row(1)[0], 50);
    spyBuf32FreeRel(g_ObjReader.hImage);
    g_ObjReader.hImage = 0;
  }
}

}  // namespace
