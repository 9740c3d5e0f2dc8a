// Buffers whose pixels pass 4 GB, which only the 64-bit library holds: every row is
// reached, past the 4 GB mark too, by the rectangle copies, the point address and the
// resampling, and the bound of one buffer (BUF32_MAX_BYTES) is kept in either set. The
// large buffers are left untouched but for the rows a case writes: the system lends them
// zeroed pages, so that they cost no more memory than those rows.
#include "q32test.h"

namespace {

using q32t::BufferTest;
using support::TestBuffer;

constexpr unsigned long long kFourGB = 1ull << 32;

// Over the bound by one row, at 8 and 32 bits: refused, with no handle.
TEST_F(BufferTest, OneRowPastTheBoundIsRefused) {
  const int w = 65536;
  const struct {
    int bits, h;
  } cases[] = {{8, static_cast<int>(BUF32_MAX_BYTES / w) + 1},
               {32, static_cast<int>(BUF32_MAX_BYTES / (4ull * w)) + 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bits << " bits, " << w << " x " << c.h);
    HBUF32 h = 0x1234;
    EXPECT_FALSE(buf32Alloc(&h, c.bits, w, c.h, 0, 0));
    EXPECT_EQ(h, 0u);
  }
}

#if defined(_WIN64)
// 80000 x 56000 at 8 bits: 4.48 GB, its rows from 53688 on starting past 4 GB.
constexpr int kW = 80000, kH = 56000;
constexpr int kBandTop = 54000, kBandRows = 1000;  // rows past 4 GB, set to kBand
constexpr BYTE kBand = 200;

TEST_F(BufferTest, EveryRowOfABufferPast4GBIsReached) {
  static_assert(static_cast<unsigned long long>(kW) * kBandTop > kFourGB);
  TestBuffer big(8, kW, kH);
  ASSERT_NE(big.get(), 0u) << "a 4.48 GB buffer is within BUF32_MAX_BYTES";
  BYTE info[BUFINFO_SIZE];
  ASSERT_TRUE(buf32GetInfo(big.get(), info));
  int w = 0, h = 0, bytes = 0;
  ASSERT_TRUE(buf32GetWHU(big.get(), &w, &h, &bytes));
  EXPECT_EQ(w, kW);
  EXPECT_EQ(h, kH);

  // The point address is the row's start plus the column, counted in 64 bits.
  BYTE* const pFirst = buf32PointAddr(big.get(), 0, 0);
  BYTE* const pLast = buf32PointAddr(big.get(), kW - 1, kH - 1);
  ASSERT_NE(pFirst, nullptr);
  EXPECT_EQ(static_cast<unsigned long long>(pLast - pFirst),
            static_cast<unsigned long long>(kW) * kH - 1);

  // A band of rows past 4 GB written by rows, a rectangle read back across its edge.
  std::vector<BYTE> row(kW, kBand);
  for (int y = kBandTop; y < kBandTop + kBandRows; ++y) ASSERT_TRUE(buf32Line(big.get(), y, 2, row.data()));
  std::vector<BYTE> block(16 * 4, 7);
  ASSERT_TRUE(buf32GetMem(big.get(), kW - 16, kBandTop - 2, 16, 4, block.data()));
  for (int r = 0; r < 4; ++r)
    for (int x = 0; x < 16; ++x) ASSERT_EQ(block[r * 16 + x], r < 2 ? 0 : kBand) << r << ", " << x;
  // And a rectangle stored in the last rows, read back through the point address.
  std::vector<BYTE> mark(8 * 2, 99);
  ASSERT_TRUE(buf32MergeMem(big.get(), kW - 8, kH - 2, mark.data(), 8, 2));
  EXPECT_EQ(*pLast, 99);
  EXPECT_EQ(*buf32PointAddr(big.get(), kW - 9, kH - 1), 0);

  // Copied between two buffers past 4 GB: the band's lower edge lands where it was.
  TestBuffer copy(8, kW, kH);
  ASSERT_NE(copy.get(), 0u);
  ASSERT_TRUE(buf32MergeBuf(big.get(), 100, kBandTop + kBandRows - 2, 50, 4, copy.get(), 100,
                            kBandTop + kBandRows - 2));
  EXPECT_EQ(*buf32PointAddr(copy.get(), 120, kBandTop + kBandRows - 1), kBand);
  EXPECT_EQ(*buf32PointAddr(copy.get(), 120, kBandTop + kBandRows), 0);
}

TEST_F(BufferTest, AResampleOfABufferPast4GBAveragesEveryRow) {
  TestBuffer big(8, kW, kH);
  ASSERT_NE(big.get(), 0u);
  std::vector<BYTE> row(kW, kBand);
  for (int y = kBandTop; y < kBandTop + kBandRows; ++y) ASSERT_TRUE(buf32Line(big.get(), y, 2, row.data()));
  // Shrunk by 1000 each way: output row 54 is the band's, every other row 0; the same with
  // one thread and with the library's own.
  for (int threads : {1, 0}) {
    SCOPED_TRACE(threads ? "one thread" : "the library's threads");
    q32TestResampleThreads(threads);
    const SIZE size = {kW / 1000, kH / 1000};
    TestBuffer out;
    ASSERT_TRUE(q32BufferResampleEx(&size, big.get(), out.out(), 0, nullptr, 2));
    int w = 0, h = 0, bytes = 0;
    ASSERT_TRUE(buf32GetWHU(out.get(), &w, &h, &bytes));
    ASSERT_EQ(w, 80);
    ASSERT_EQ(h, 56);
    ASSERT_EQ(bytes, 1);
    const support::Pixels px = support::ReadPixels(out.get());
    for (int y = 0; y < h; ++y) {
      const int want = y == 54 ? kBand : 0;
      for (int x = 0; x < w; ++x) ASSERT_NEAR(px.data[static_cast<size_t>(y) * w + x], want, 1) << x << ", " << y;
    }
  }
}
#endif

}  // namespace
