// The readers' decisions that are pure arithmetic: extension matching, accepted depths,
// the size of a thumbnail made on request, and the whole-factor reduction.
#include <gtest/gtest.h>

#include "imageio/objreader.h"
#include "imageio/rasterreader.h"

namespace {

TEST(HasExtension, MatchesADotAndThreeLettersAtTheEndIgnoringCase) {
  struct Case {
    const char* pszName;
    const char* pszExt;
    int nExpected;
  } const cases[] = {
      {"C:\\img\\LOGO.ICO", "ico", 1},
      {"logo.Ico", "ico", 1},
      {"a.ico", "ico", 1},        // five characters: the shortest name that counts
      {".ico", "ico", 0},         // only the dot and the extension
      {"photo.jpeg", "peg", 0},   // a four-letter extension has no dot four from the end
      {"photo.jpeg", "jpg", 0},
      {"scene.qfo", "qfo", 1},
      {"scene.qfo", "tpl", 0},
      {"sceneqfo", "qfo", 0},     // no dot
      {"scene.qfo.bak", "qfo", 0},
      {"dir.qfo\\x", "qfo", 0},
      {"", "ico", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HasExtension(c.pszName, c.pszExt), c.nExpected) << c.pszName << " / " << c.pszExt;
  }
}

TEST(RasterBufferDepth, KeepsTheListedDepthsAndMakesCmykRgb) {
  const struct {
    int nFileBits;
    int nDepth;
  } cases[] = {{1, 1}, {8, 8}, {16, 16}, {24, 24}, {32, 24}, {0, 0}, {2, 0}, {4, 0}, {15, 0},
               {48, 0}, {64, 0}, {-8, 0}};
  for (const auto& c : cases) EXPECT_EQ(RasterBufferDepth(c.nFileBits), c.nDepth) << c.nFileBits;
}

TEST(ChooseObjectThumbSize, FitsTheLongerSideToTheLimit) {
  const struct {
    int cx, cy, cxThumb, cyThumb;
  } cases[] = {
      {1000, 500, 128, 64},
      {100, 50, 100, 50},    // fits: the image's own size
      {128, 128, 128, 128},
      {2000, 1, 128, 1},     // 1 × 128 / 2000 is 0, which becomes 1
      {1, 2000, 1, 128},
      {500, 1000, 64, 128},
      {300, 300, 128, 128},  // a square counts as taller than wide
      {129, 10, 128, 9},     // truncated: 10 × 128 / 129 = 9.9
      {60000, 59999, 128, 127},
  };
  for (const auto& c : cases) {
    const SIZE size = ChooseObjectThumbSize(c.cx, c.cy, 128);
    EXPECT_EQ(size.cx, c.cxThumb) << c.cx << " x " << c.cy;
    EXPECT_EQ(size.cy, c.cyThumb) << c.cx << " x " << c.cy;
  }
}

TEST(ComputeObjectReduction, UsesTheSmallestWholeFactorAndRoundsTheOutputUp) {
  const struct {
    int cx, cy, nFactor, cxOut, cyOut;
  } cases[] = {
      {1000, 500, 8, 125, 63},  // ceil(1000 / 128) = 8 beats ceil(500 / 128) = 4
      {128, 128, 1, 128, 128},
      {129, 10, 2, 65, 5},
      {2000, 1, 16, 125, 1},
      {160, 120, 2, 80, 60},    // a stored thumbnail of 160 × 120
      {10, 1000, 8, 2, 125},
      {256, 256, 2, 128, 128},
      {257, 3, 3, 86, 1},
      {1, 1, 1, 1, 1},
      {0, 50, 1, 0, 50},        // no width: the reader refuses it later
      {0, 500, 4, 0, 125},
  };
  for (const auto& c : cases) {
    const OBJREDUCTION r = ComputeObjectReduction(c.cx, c.cy, 128);
    EXPECT_EQ(r.nFactor, c.nFactor) << c.cx << " x " << c.cy;
    EXPECT_EQ(r.cxOut, c.cxOut) << c.cx << " x " << c.cy;
    EXPECT_EQ(r.cyOut, c.cyOut) << c.cx << " x " << c.cy;
  }
}

TEST(ComputeObjectReduction, LargeImagesDoNotOverflow) {
  // 20000000 × 128 and the factor's rounding near the top of the range do not fit in
  // 32 bits.
  const SIZE size = ChooseObjectThumbSize(30000000, 20000000, 128);
  EXPECT_EQ(size.cx, 128);
  EXPECT_EQ(size.cy, 85);
  const OBJREDUCTION r = ComputeObjectReduction(0x7FFFFFF0, 3, 128);
  EXPECT_EQ(r.nFactor, 16777216);
  EXPECT_EQ(r.cxOut, 128);
  EXPECT_EQ(r.cyOut, 1);
}

}  // namespace
