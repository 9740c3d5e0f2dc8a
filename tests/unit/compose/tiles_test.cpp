// Tile size, mirror tiles, replication and background fills on real q32Base buffers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "pixels.h"
#include "platform/scratch_testing.h"
#include "q32base_testing.h"
#include "q32comm.h"
#include "q32comm_testing.h"
#include "support/buffer_leaks.h"
#include "support/buffers.h"
#include "support/error_log.h"
#include "wallpaper/wallpaper.h"

using pixels::Code;
using pixels::Get;
using support::TestBuffer;

namespace {

// Every case starts with an empty error log and must end with the buffers it found.
class Compose : public support::BufferLeakTest {
 protected:
  void SetUp() override {
    c32TestLogClear();
    q32TestFailAlloc(0);
    TestFailScratch(0);
    BufferLeakTest::SetUp();
    wp.m_cxScreen = 1024;
    wp.m_cyScreen = 768;
  }
  void TearDown() override {
    q32TestFailAlloc(0);
    TestFailScratch(0);
    BufferLeakTest::TearDown();
  }
  CWallPaper wp;
};

// ---- FitTileSize ----------------------------------------------------------------------

// The nearest divisor of the screen made of 2, 3 and 5 only, ties to the smaller; found
// by trying every divisor.
int NearestSmoothDivisor(int size, int screen) {
  if (size <= 1) return 1;
  if (size >= screen) return screen;
  int best = 1;
  for (int d = 1; d <= screen; ++d) {
    if (screen % d) continue;
    int r = d;
    for (int p : {2, 3, 5})
      while (r % p == 0) r /= p;
    if (r != 1) continue;
    const int dist = std::abs(d - size), bestDist = std::abs(best - size);
    if (dist < bestDist || (dist == bestDist && d < best)) best = d;
  }
  return best;
}

TEST_F(Compose, FitTileSizeWorkedExamples) {
  struct Case {
    int size, screen, tile;
  } cases[] = {
      // 1024 = 2^10
      {300, 1024, 256}, {400, 1024, 512}, {384, 1024, 256}, {768, 1024, 512},
      {1000, 1024, 1024}, {3, 1024, 2},
      // 768 = 2^8 x 3
      {100, 768, 96}, {160, 768, 128}, {170, 768, 192}, {500, 768, 384}, {640, 768, 768},
      // sizes at and outside the bounds
      {0, 1024, 1}, {-7, 768, 1}, {1, 1024, 1}, {1024, 1024, 1024}, {5000, 768, 768},
      {1366, 1366, 1366}, {2000, 1366, 1366}, {1031, 1031, 1031},
  };
  for (const Case& c : cases)
    EXPECT_EQ(wp.FitTileSize(c.size, c.screen), c.tile) << c.size << " on " << c.screen;
  EXPECT_EQ(c32TestLogCount(), 0);
}

TEST_F(Compose, FitTileSizeOnScreensWithOtherPrimeFactors) {
  // 1366 = 2 x 683: the candidates are 2 and 1. 1031 is prime: the only candidate is 1.
  for (int size = 2; size < 1366; ++size) ASSERT_EQ(wp.FitTileSize(size, 1366), 2) << size;
  for (int size = 2; size < 1031; ++size) ASSERT_EQ(wp.FitTileSize(size, 1031), 1) << size;
}

TEST_F(Compose, FitTileSizeMatchesEveryDivisorTried) {
  for (int screen : {1024, 768, 1080, 1200, 900, 1600, 1050, 720, 1440, 2160}) {
    for (int size = -1; size <= screen + 1; ++size)
      ASSERT_EQ(wp.FitTileSize(size, screen), NearestSmoothDivisor(size, screen))
          << size << " on " << screen;
  }
}

TEST_F(Compose, FitTileSizeOutOfMemoryThrowsWithItsRecord) {
  TestFailScratch(1);
  EXPECT_THROW(
      {
        try {
          wp.FitTileSize(300, 1024);
        } catch (int n) {
          EXPECT_EQ(n, -1);
          throw;
        }
      },
      int);
  EXPECT_TRUE(support::OneRecord(ERR_NOMEMORY, UNIT_COMPOSE, 30, 1));
  // The sizes that need no list are still answered.
  TestFailScratch(1);
  EXPECT_EQ(wp.FitTileSize(1, 1024), 1);
  EXPECT_EQ(wp.FitTileSize(2000, 1024), 1024);
}

// ---- MakeMirrorTile -------------------------------------------------------------------

struct MirrorCase {
  int bits, w, h;
  WORD flags;
};

TEST_F(Compose, MirrorTileAtEveryDepth) {
  std::vector<MirrorCase> cases;
  for (int bits : {1, 8, 16, 24, 32})
    for (WORD flags : {WORD(WPFLIP_HORZ), WORD(WPFLIP_VERT), WORD(WPFLIP_HORZ | WPFLIP_VERT)}) {
      cases.push_back({bits, 10, 3, flags});  // 10 bits: a row ends inside a byte
      cases.push_back({bits, 13, 5, flags});
      cases.push_back({bits, 1, 1, flags});
    }
  for (const MirrorCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bits << " bits, " << c.w << " x " << c.h
                                    << ", flags " << std::hex << c.flags);
    TestBuffer src(c.bits, c.w, c.h);
    ASSERT_NE(src.get(), 0u);
    pixels::Fill(src.get(), 99);
    const bool horz = c.flags & WPFLIP_HORZ, vert = c.flags & WPFLIP_VERT;

    TestBuffer tile(wp.MakeMirrorTile(src.get(), c.flags));
    ASSERT_NE(tile.get(), src.get());
    EXPECT_EQ(pixels::Bits(tile.get()), c.bits);
    const SIZE s = pixels::Size(tile.get());
    ASSERT_EQ(s.cx, horz ? 2 * c.w : c.w);
    ASSERT_EQ(s.cy, vert ? 2 * c.h : c.h);
    // S | H above V | B: each half mirrors the other across the middle.
    for (int y = 0; y < s.cy; ++y)
      for (int x = 0; x < s.cx; ++x) {
        const int sx = x < c.w ? x : 2 * c.w - 1 - x;
        const int sy = y < c.h ? y : 2 * c.h - 1 - y;
        ASSERT_EQ(Get(tile.get(), x, y), Code(c.bits, sx, sy, 99)) << x << "," << y;
      }
  }
}

TEST_F(Compose, MirrorTileDropsTheFlipOfADirectionTheTileSpans) {
  struct Case {
    int w, h;
    WORD flags;
    int cx, cy;  // 0 = the source itself comes back
  } cases[] = {
      {1024, 10, WPFLIP_HORZ, 0, 0},
      {10, 768, WPFLIP_VERT, 0, 0},
      {1100, 800, WPFLIP_HORZ | WPFLIP_VERT, 0, 0},
      {10, 768, WPFLIP_HORZ | WPFLIP_VERT, 20, 768},
      {1024, 10, WPFLIP_HORZ | WPFLIP_VERT, 1024, 20},
      {10, 10, 0, 0, 0},
      {10, 10, 0x0100, 0, 0},  // bits outside the two flags are no flip
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << " x " << c.h << " flags " << c.flags);
    TestBuffer src(24, c.w, c.h);
    const int live = q32TestLiveBuffers();
    const HBUF32 h = wp.MakeMirrorTile(src.get(), c.flags);
    if (!c.cx) {
      EXPECT_EQ(h, src.get());
      EXPECT_EQ(q32TestLiveBuffers(), live);
      continue;
    }
    TestBuffer tile(h);
    ASSERT_NE(h, src.get());
    EXPECT_EQ(pixels::Size(h).cx, c.cx);
    EXPECT_EQ(pixels::Size(h).cy, c.cy);
  }
}

TEST_F(Compose, MirrorTileFailures) {
  TestBuffer src24(24, 10, 4);
  TestBuffer src1(1, 10, 4);
  {
    // No new buffer: thrown without a record.
    q32TestFailAlloc(1);
    EXPECT_THROW(wp.MakeMirrorTile(src24.get(), WPFLIP_HORZ), int);
    EXPECT_EQ(c32TestLogCount(), 0);
  }
  {
    // No scratch row at 1 bit: the new buffer goes, the record is handed over.
    const int live = q32TestLiveBuffers();
    TestFailScratch(1);
    EXPECT_THROW(wp.MakeMirrorTile(src1.get(), WPFLIP_HORZ), int);
    EXPECT_EQ(q32TestLiveBuffers(), live);
    EXPECT_TRUE(support::OneRecord(ERR_NOMEMORY, UNIT_COMPOSE, 23, 1));
  }
  // The sources survive, unlocked.
  EXPECT_EQ(q32TestLockCount(src24.get()), 0);
  EXPECT_EQ(q32TestLockCount(src1.get()), 0);
  TestBuffer again(wp.MakeMirrorTile(src1.get(), WPFLIP_HORZ));
  EXPECT_EQ(pixels::Size(again.get()).cx, 20);
  EXPECT_EQ(q32TestLockCount(src1.get()), 0);
  EXPECT_EQ(q32TestLockCount(again.get()), 0);
}

// ---- ReplicateAcross and ReplicateDown ------------------------------------------------

// Where a pixel at offset k inside band `band` of size n comes from.
int BandSource(int k, int band, int n, bool mirror) {
  return (band % 2 && mirror) ? n - 1 - k : k;
}

TEST_F(Compose, ReplicateAcrossOneBuffer) {
  // 25 pixels = 2.5 tiles of 10: band 2 is cut to 5 pixels.
  for (int bits : {8, 16, 24, 32})
    for (bool mirror : {false, true}) {
      SCOPED_TRACE(testing::Message() << bits << " bits, mirror " << mirror);
      TestBuffer buf(bits, 25, 4);
      pixels::Fill(buf.get(), 7);
      wp.ReplicateAcross(buf.get(), buf.get(), 10, 2, mirror);
      EXPECT_EQ(q32TestLockCount(buf.get()), 0);
      for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 25; ++x) {
          // Rows below the tile keep their contents.
          const int sx = y < 2 ? BandSource(x % 10, x / 10, 10, mirror) : x;
          ASSERT_EQ(Get(buf.get(), x, y), Code(bits, sx, y, 7)) << x << "," << y;
        }
    }
}

TEST_F(Compose, ReplicateAcrossFromAnotherBuffer) {
  struct Case {
    int sw, sh, dw, dh;
    bool mirror;
  } cases[] = {
      {4, 2, 10, 3, true},   // bands of the source's width, the last cut to 2
      {4, 2, 10, 3, false},
      {10, 3, 6, 5, true},   // destination narrower than the tile: only 6 pixels a row
      {4, 6, 9, 3, true},    // source taller: only the destination's rows
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.sw << "x" << c.sh << " -> " << c.dw << "x" << c.dh
                                    << " mirror " << c.mirror);
    TestBuffer src(24, c.sw, c.sh), dst(24, c.dw, c.dh);
    pixels::Fill(src.get(), 1);
    pixels::Fill(dst.get(), 2);
    // The tile size given is replaced by the source's own.
    wp.ReplicateAcross(src.get(), dst.get(), 1, 1, c.mirror);
    for (int y = 0; y < c.dh; ++y)
      for (int x = 0; x < c.dw; ++x) {
        const uint32_t want = y < c.sh ? Code(24, BandSource(x % c.sw, x / c.sw, c.sw, c.mirror), y, 1)
                                       : Code(24, x, y, 2);
        ASSERT_EQ(Get(dst.get(), x, y), want) << x << "," << y;
      }
  }
}

TEST_F(Compose, ReplicateDownAlwaysMirrorsOddBands) {
  struct Case {
    bool same;
    int sw, sh, dw, dh;
  } cases[] = {
      {true, 0, 0, 6, 25},   // one buffer, tile height 10: every column
      {false, 3, 4, 5, 10},  // two buffers: columns 0..2, bands of 4, the last cut to 2
      {false, 7, 4, 5, 9},   // source wider than the destination
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "same " << c.same << " " << c.dw << "x" << c.dh);
    TestBuffer dst(24, c.dw, c.dh);
    pixels::Fill(dst.get(), 3);
    TestBuffer src;
    int th = 10;
    if (c.same) {
      wp.ReplicateDown(dst.get(), dst.get(), 2, th);
    } else {
      buf32Alloc(src.out(), 24, c.sw, c.sh, 0, 0);
      pixels::Fill(src.get(), 4);
      th = c.sh;
      wp.ReplicateDown(src.get(), dst.get(), 1, 1);
    }
    const int cols = c.same ? c.dw : std::min(c.sw, c.dw);
    for (int y = 0; y < c.dh; ++y)
      for (int x = 0; x < c.dw; ++x) {
        const int sy = BandSource(y % th, y / th, th, true);
        const uint32_t want =
            x >= cols ? Code(24, x, y, 3) : Code(24, x, sy, c.same ? 3 : 4);
        ASSERT_EQ(Get(dst.get(), x, y), want) << x << "," << y;
      }
  }
}

TEST_F(Compose, AcrossThenDownCoversABufferWithMirroredTiles) {
  TestBuffer buf(24, 23, 17);
  pixels::Fill(buf.get(), 5);
  wp.ReplicateAcross(buf.get(), buf.get(), 6, 4, TRUE);
  wp.ReplicateDown(buf.get(), buf.get(), 6, 4);
  for (int y = 0; y < 17; ++y)
    for (int x = 0; x < 23; ++x)
      ASSERT_EQ(Get(buf.get(), x, y),
                Code(24, BandSource(x % 6, x / 6, 6, true), BandSource(y % 4, y / 4, 4, true), 5))
          << x << "," << y;
}

TEST_F(Compose, ReplicateOutOfMemory) {
  TestBuffer a(24, 20, 20), b(24, 20, 20);
  pixels::Fill(a.get(), 8);
  struct Case {
    bool across, injected;
    int routine;
  } cases[] = {
      {true, true, 25}, {false, true, 26},
      // A tile size that no 32-bit process can hold fails for real.
      {true, false, 25}, {false, false, 26},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "across " << c.across << " injected " << c.injected);
    c32TestLogClear();
    if (c.injected) TestFailScratch(1);
    const int big = c.injected ? 5 : 0x40000000;
    if (c.across)
      EXPECT_THROW(wp.ReplicateAcross(a.get(), a.get(), big, 5, TRUE), int);
    else
      EXPECT_THROW(wp.ReplicateDown(a.get(), a.get(), 5, big), int);
    EXPECT_TRUE(support::OneRecord(ERR_NOMEMORY, UNIT_COMPOSE, c.routine, 1));
  }
  // Nothing was left locked; a copy still works and unlocks both.
  EXPECT_EQ(q32TestLockCount(a.get()), 0);
  wp.ReplicateAcross(a.get(), b.get(), 0, 0, FALSE);
  wp.ReplicateDown(a.get(), b.get(), 0, 0);
  EXPECT_EQ(q32TestLockCount(a.get()), 0);
  EXPECT_EQ(q32TestLockCount(b.get()), 0);
  EXPECT_EQ(Get(b.get(), 19, 19), Code(24, 19, 19, 8));
  EXPECT_EQ(Get(a.get(), 7, 3), Code(24, 7, 3, 8));
}

TEST_F(Compose, ReplicateWithAnEmptyTileOnOneBufferChangesNothing) {
  // A band of width 0 would never advance: nothing is repeated instead.
  TestBuffer buf(24, 9, 6);
  pixels::Fill(buf.get(), 12);
  wp.ReplicateAcross(buf.get(), buf.get(), 0, 3, TRUE);
  wp.ReplicateAcross(buf.get(), buf.get(), -4, 3, FALSE);
  wp.ReplicateDown(buf.get(), buf.get(), 3, 0);
  wp.ReplicateDown(buf.get(), buf.get(), 3, -1);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 9; ++x) ASSERT_EQ(Get(buf.get(), x, y), Code(24, x, y, 12));
  EXPECT_EQ(c32TestLogCount(), 0);
}

// ---- ReverseRow -----------------------------------------------------------------------

TEST(ReverseRow, SwapsWholePixels) {
  struct Case {
    int pixelBytes, count;
    std::vector<BYTE> before, after;
  } cases[] = {
      {1, 0, {9}, {9}},
      {1, 1, {1, 2}, {1, 2}},
      {1, 4, {1, 2, 3, 4, 5}, {4, 3, 2, 1, 5}},  // bytes past the count stay
      {1, 5, {1, 2, 3, 4, 5}, {5, 4, 3, 2, 1}},
      {3, 1, {1, 2, 3}, {1, 2, 3}},
      {3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9}, {7, 8, 9, 4, 5, 6, 1, 2, 3}},
      {2, 2, {1, 2, 3, 4}, {3, 4, 1, 2}},
      {4, 2, {1, 2, 3, 4, 5, 6, 7, 8}, {5, 6, 7, 8, 1, 2, 3, 4}},
  };
  for (auto& c : cases) {
    CWallPaper::ReverseRow(c.before.data(), c.pixelBytes, c.count);
    EXPECT_EQ(c.before, c.after) << c.pixelBytes << " bytes, count " << c.count;
  }
}

// ---- BuildPatternBuffer and FillBackground --------------------------------------------

constexpr COLORREF kBackground = 0x00332211;
constexpr COLORREF kPatternColor = 0x00CCBBAA;

TEST_F(Compose, PatternBufferHoldsThePatternBits) {
  const BYTE bytes[8] = {0x81, 0x00, 0xFF, 0xAA, 0x55, 0x80, 0x01, 0x3C};
  TestBuffer pat(24, 8, 8);
  wp.m_crPattern = kPatternColor;
  wp.BuildPatternBuffer(bytes, pat.get(), kBackground);
  EXPECT_EQ(q32TestLockCount(pat.get()), 0);
  for (int i = 0; i < 8; ++i)
    for (int j = 0; j < 8; ++j)
      ASSERT_EQ(Get(pat.get(), j, i),
                pixels::Rgb((bytes[i] & (0x80 >> j)) ? kPatternColor : kBackground))
          << j << "," << i;
  // Row 0 is 0x81: its two outer pixels carry the pattern colour.
  EXPECT_EQ(Get(pat.get(), 0, 0), pixels::Rgb(kPatternColor));
  EXPECT_EQ(Get(pat.get(), 7, 0), pixels::Rgb(kPatternColor));
  wp.BuildPatternBuffer(bytes, 0, kBackground);  // no pattern buffer: nothing to do
}

TEST_F(Compose, FillBackgroundWithColour) {
  TestBuffer buf(24, 7, 5);
  pixels::Fill(buf.get(), 6);
  wp.FillBackground(buf.get(), kBackground, 0);
  EXPECT_EQ(q32TestLockCount(buf.get()), 0);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x) ASSERT_EQ(Get(buf.get(), x, y), 0x332211u) << x << "," << y;
}

TEST_F(Compose, FillBackgroundWithPatternStartsAtTheCorner) {
  TestBuffer pat(24, 8, 8);
  pixels::Fill(pat.get(), 11);
  // 100 x 60: copies at x = 0..96 and y = 0..56, those at 96 and 56 cut to 4.
  TestBuffer buf(24, 100, 60);
  wp.FillBackground(buf.get(), kBackground, pat.get());
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 100; ++x)
      ASSERT_EQ(Get(buf.get(), x, y), Code(24, x % 8, y % 8, 11)) << x << "," << y;
}

TEST_F(Compose, FillBackgroundLeavesBuffersOfOtherDepths) {
  // Three bytes a pixel would run past the end of an 8-bit buffer.
  TestBuffer buf(8, 5, 3);
  pixels::Fill(buf.get(), 4);
  wp.FillBackground(buf.get(), kBackground, 0);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) ASSERT_EQ(Get(buf.get(), x, y), Code(8, x, y, 4));
}

}  // namespace
