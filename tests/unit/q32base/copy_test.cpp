// Rectangle copies at every depth, checked against a pixel-by-pixel model of the same
// copy: clipping at every edge, 1-bit rectangles at odd x, copies within one buffer.
#include "q32test.h"

#include <climits>

using q32t::BufferTest;
using support::GetPix;
using support::TestBuffer;
using support::SetPix;
using support::Stride;

namespace {

const int kDepths[] = {1, 8, 16, 24, 32};

struct Rect {
  int x, y, w, h;
};

// Inside, odd x and odd widths, each edge crossed, corners, all outside, empty.
const Rect kRects[] = {
    {2, 1, 5, 3},  {3, 2, 13, 4}, {1, 0, 1, 1},   {-3, -2, 8, 5}, {15, 8, 9, 6},
    {-5, 3, 30, 2}, {5, -4, 3, 20}, {19, 10, 1, 1}, {25, 1, 4, 4},  {0, 0, 0, 3},
};

constexpr int kW = 20, kH = 11;

TestBuffer* RandomBuffer(int bits, int w, int h, unsigned seed) {
  auto* b = new TestBuffer(bits, w, h);
  q32t::FillRandom(b->Pixels(), Stride(bits, w) * h, seed);
  return b;
}

}  // namespace

TEST_F(BufferTest, GetMemCopiesTheRectangleAndLeavesClippedPixelsAlone) {
  for (int bits : kDepths) {
    std::unique_ptr<TestBuffer> buf(RandomBuffer(bits, kW, kH, bits));
    const uint8_t* px = buf->Pixels();
    for (const Rect& r : kRects) {
      SCOPED_TRACE(testing::Message() << bits << " bits, rect " << r.x << "," << r.y << " "
                                      << r.w << "x" << r.h);
      const size_t stride = Stride(bits, r.w);
      std::vector<uint8_t> mem(stride * r.h + 1, 0xA5), want = mem;
      for (int j = 0; j < r.h; ++j) {
        for (int i = 0; i < r.w; ++i) {
          const int x = r.x + i, y = r.y + j;
          if (x < 0 || y < 0 || x >= kW || y >= kH) continue;
          SetPix(&want[stride * j], bits, i, GetPix(px + Stride(bits, kW) * y, bits, x));
        }
      }
      ASSERT_TRUE(buf32GetMem(buf->get(), r.x, r.y, r.w, r.h, mem.data()));
      EXPECT_EQ(mem, want);
    }
  }
}

TEST_F(BufferTest, MergeMemStoresTheRectangleClippedToTheBuffer) {
  for (int bits : kDepths) {
    for (const Rect& r : kRects) {
      SCOPED_TRACE(testing::Message() << bits << " bits, rect " << r.x << "," << r.y << " "
                                      << r.w << "x" << r.h);
      std::unique_ptr<TestBuffer> buf(RandomBuffer(bits, kW, kH, 100 + bits));
      const size_t stride = Stride(bits, r.w);
      std::vector<uint8_t> mem(stride * r.h + 1);
      q32t::FillRandom(mem.data(), mem.size(), 7);
      std::vector<uint8_t> want = support::ReadPixels(buf->get()).data;
      for (int j = 0; j < r.h; ++j) {
        for (int i = 0; i < r.w; ++i) {
          const int x = r.x + i, y = r.y + j;
          if (x < 0 || y < 0 || x >= kW || y >= kH) continue;
          SetPix(&want[Stride(bits, kW) * y], bits, x, GetPix(&mem[stride * j], bits, i));
        }
      }
      ASSERT_TRUE(buf32MergeMem(buf->get(), r.x, r.y, mem.data(), r.w, r.h));
      EXPECT_EQ(support::ReadPixels(buf->get()).data, want);
    }
  }
}

TEST_F(BufferTest, RectangleCopiesRefuseNullMemoryAndNegativeSizes) {
  TestBuffer b(24, 4, 4);
  uint8_t mem[48];
  EXPECT_FALSE(buf32GetMem(b.get(), 0, 0, 2, 2, nullptr));
  EXPECT_FALSE(buf32MergeMem(b.get(), 0, 0, nullptr, 2, 2));
  EXPECT_FALSE(buf32GetMem(b.get(), 0, 0, -1, 2, mem));
  EXPECT_FALSE(buf32MergeMem(b.get(), 0, 0, mem, 2, -2));
  EXPECT_FALSE(buf32MergeBuf(b.get(), 0, 0, -1, 1, b.get(), 0, 0));
  // A rectangle no memory could hold: more bytes than any address space has.
  EXPECT_FALSE(buf32GetMem(b.get(), 0, 0, INT_MAX, INT_MAX, mem));
  EXPECT_FALSE(buf32MergeMem(b.get(), 0, 0, mem, INT_MAX, INT_MAX));
#if !defined(_WIN64)
  // In a 32-bit process, one whose size wraps in 32 bits (6 GB: a 64-bit host's memory
  // may hold it).
  EXPECT_FALSE(buf32GetMem(b.get(), 0, 0, INT_MAX, 4, mem));
  EXPECT_FALSE(buf32MergeMem(b.get(), 0, 0, mem, INT_MAX, 4));
#endif
}

TEST_F(BufferTest, LineStoresOneWholeRow) {
  for (int bits : kDepths) {
    SCOPED_TRACE(bits);
    std::unique_ptr<TestBuffer> buf(RandomBuffer(bits, kW, kH, 3));
    const size_t stride = Stride(bits, kW);
    std::vector<uint8_t> row(stride);
    q32t::FillRandom(row.data(), row.size(), 9);
    std::vector<uint8_t> want = support::ReadPixels(buf->get()).data;
    std::copy(row.begin(), row.end(), want.begin() + stride * 4);
    ASSERT_TRUE(buf32Line(buf->get(), 4, 2, row.data()));
    EXPECT_EQ(support::ReadPixels(buf->get()).data, want);
    EXPECT_FALSE(buf32Line(buf->get(), kH, 2, row.data()));
    EXPECT_FALSE(buf32Line(buf->get(), -1, 2, row.data()));
    EXPECT_FALSE(buf32Line(buf->get(), 0, 1, row.data())) << "only mode 2 stores";
    EXPECT_EQ(support::ReadPixels(buf->get()).data, want);
  }
}

TEST_F(BufferTest, MergeBufClipsToBothBuffers) {
  struct Copy {
    int sx, sy, w, h, dx, dy;
  } copies[] = {
      {0, 0, kW, kH, 0, 0},      // whole source onto a smaller destination
      {3, 2, 7, 5, 5, 1},        // inside both, odd x on both sides for 1 bit
      {-4, -3, 10, 8, 2, 2},     // starts left of and above the source
      {14, 6, 10, 10, 1, 3},     // runs past the source's right and bottom
      {1, 1, 9, 6, -5, -2},      // starts left of and above the destination
      {2, 2, 9, 9, 12, 7},       // runs past the destination's right and bottom
      {0, 0, 5, 5, 17, 11},      // wholly outside the destination
      {25, 0, 5, 5, 0, 0},       // wholly outside the source
  };
  constexpr int kDW = 17, kDH = 11;
  for (int bits : kDepths) {
    std::unique_ptr<TestBuffer> src(RandomBuffer(bits, kW, kH, 11));
    const uint8_t* s = src->Pixels();
    for (const Copy& c : copies) {
      SCOPED_TRACE(testing::Message() << bits << " bits, " << c.sx << "," << c.sy << " " << c.w
                                      << "x" << c.h << " to " << c.dx << "," << c.dy);
      std::unique_ptr<TestBuffer> dst(RandomBuffer(bits, kDW, kDH, 12));
      std::vector<uint8_t> want = support::ReadPixels(dst->get()).data;
      for (int j = 0; j < c.h; ++j) {
        for (int i = 0; i < c.w; ++i) {
          const int x = c.sx + i, y = c.sy + j, X = c.dx + i, Y = c.dy + j;
          if (x < 0 || y < 0 || x >= kW || y >= kH || X < 0 || Y < 0 || X >= kDW || Y >= kDH) continue;
          SetPix(&want[Stride(bits, kDW) * Y], bits, X, GetPix(s + Stride(bits, kW) * y, bits, x));
        }
      }
      ASSERT_TRUE(buf32MergeBuf(src->get(), c.sx, c.sy, c.w, c.h, dst->get(), c.dx, c.dy));
      EXPECT_EQ(support::ReadPixels(dst->get()).data, want);
    }
  }
}

// Within one buffer the result is that of copying from a snapshot, also when the two
// rectangles overlap (the column and row copies of mirrored tiles never do).
TEST_F(BufferTest, MergeBufWithinOneBufferCopiesAsIfFromASnapshot) {
  struct Copy {
    int sx, sy, w, h, dx, dy;
  } copies[] = {
      {0, 0, 9, kH, 10, 0},   // left half to the right half
      {3, 0, 1, kH, 16, 0},   // one column
      {0, 2, kW, 1, 0, 8},    // one row
      {0, 0, 15, 8, 1, 1},    // overlapping, down and right
      {2, 3, 15, 8, 0, 0},    // overlapping, up and left
      {0, 0, 15, 1, 3, 0},    // overlapping within one row
  };
  for (int bits : kDepths) {
    for (const Copy& c : copies) {
      SCOPED_TRACE(testing::Message() << bits << " bits, " << c.sx << "," << c.sy << " " << c.w
                                      << "x" << c.h << " to " << c.dx << "," << c.dy);
      std::unique_ptr<TestBuffer> buf(RandomBuffer(bits, kW, kH, 21));
      const std::vector<uint8_t> before = support::ReadPixels(buf->get()).data;
      std::vector<uint8_t> want = before;
      for (int j = 0; j < c.h; ++j) {
        for (int i = 0; i < c.w; ++i) {
          SetPix(&want[Stride(bits, kW) * (c.dy + j)], bits, c.dx + i,
                 GetPix(&before[Stride(bits, kW) * (c.sy + j)], bits, c.sx + i));
        }
      }
      ASSERT_TRUE(buf32MergeBuf(buf->get(), c.sx, c.sy, c.w, c.h, buf->get(), c.dx, c.dy));
      EXPECT_EQ(support::ReadPixels(buf->get()).data, want);
    }
  }
}

TEST_F(BufferTest, MergeBufRefusesBuffersOfDifferentDepths) {
  TestBuffer a(24, 4, 4), b(32, 4, 4);
  q32t::FillRandom(a.Pixels(), 48, 5);
  EXPECT_FALSE(buf32MergeBuf(a.get(), 0, 0, 4, 4, b.get(), 0, 0));
  const std::vector<uint8_t> px = support::ReadPixels(b.get()).data;
  EXPECT_EQ(std::count(px.begin(), px.end(), 0), 64);
}
