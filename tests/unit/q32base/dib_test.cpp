// vcResample on packed-DIB pixel rows: 4-byte aligned rows, bottom-up, the depth kept;
// 8-bit rows averaged through the colour table and stored as its nearest entries.
#include "q32test.h"

using q32t::BufferTest;
using q32t::Image;
using q32t::RandomImage;
using support::TestBuffer;

namespace {

size_t DibStride(int bits, int w) { return ((static_cast<size_t>(bits) * w + 31) / 32) * 4; }

// A packed DIB: the header, the colour table, the rows.
struct Dib {
  std::vector<uint8_t> mem;
  BITMAPINFOHEADER* Header() { return reinterpret_cast<BITMAPINFOHEADER*>(mem.data()); }
  RGBQUAD* Table() { return reinterpret_cast<RGBQUAD*>(mem.data() + sizeof(BITMAPINFOHEADER)); }
  size_t nTable = 0;
  uint8_t* Bits() { return mem.data() + sizeof(BITMAPINFOHEADER) + nTable * 4; }
  // Row y counted from the top, whatever the orientation.
  uint8_t* Row(int y) {
    const BITMAPINFOHEADER* h = Header();
    const int rows = h->biHeight > 0 ? h->biHeight : -h->biHeight;
    return Bits() + DibStride(h->biBitCount, h->biWidth) * (h->biHeight > 0 ? rows - 1 - y : y);
  }
};

Dib MakeDib(int bits, int w, int h, size_t nTable, uint32_t clrUsed, bool topDown = false) {
  Dib d;
  d.nTable = nTable;
  d.mem.assign(sizeof(BITMAPINFOHEADER) + nTable * 4 + DibStride(bits, w) * h, 0xEE);
  BITMAPINFOHEADER* hdr = d.Header();
  *hdr = {};
  hdr->biSize = sizeof(BITMAPINFOHEADER);
  hdr->biWidth = w;
  hdr->biHeight = topDown ? -h : h;
  hdr->biPlanes = 1;
  hdr->biBitCount = static_cast<WORD>(bits);
  hdr->biCompression = BI_RGB;
  hdr->biClrUsed = clrUsed;
  return d;
}

}  // namespace

// The DIB's rows give the same result as a buffer of the same pixels; only the row order
// (bottom-up), the padding to 4 bytes and, for 16 bits, the pixel's own layout differ.
TEST_F(BufferTest, DibRowsOf16To32BitsScaleLikeBuffersAndKeepTheirPadding) {
  struct Case {
    int kind, bits, W, H, w, h;
    bool topDown;
  } cases[] = {
      {3, 24, 97, 61, 37, 23, false}, {3, 24, 13, 11, 30, 29, false}, {3, 32, 50, 40, 21, 17, false},
      {2, 16, 45, 33, 19, 13, false}, {2, 16, 9, 7, 30, 20, false}, {3, 24, 40, 30, 17, 9, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bits << " bits " << c.W << "x" << c.H << " to " << c.w
                                    << "x" << c.h << (c.topDown ? " top-down" : ""));
    const int b = c.bits / 8;
    const Image img = RandomImage(c.W, c.H, b, c.W + c.h);
    Dib src = MakeDib(c.bits, c.W, c.H, 0, 0, c.topDown);
    TestBuffer buf(c.bits, c.W, c.H);
    for (int y = 0; y < c.H; ++y) {
      std::memcpy(src.Row(y), img.Row(y), static_cast<size_t>(c.W) * b);
      std::memcpy(buf.Pixels() + static_cast<size_t>(c.W) * b * y, img.Row(y), static_cast<size_t>(c.W) * b);
    }
    Dib dst = MakeDib(c.bits, c.w, c.h, 0, 0);
    ASSERT_GT(vcResample(c.kind, src.Bits(), src.Header(), dst.Bits(), c.w, c.h, 1), 0);

    SIZE size = {c.w, c.h};
    TestBuffer out;
    ASSERT_TRUE(q32BufferResampleEx(&size, buf.get(), out.out(), 0, nullptr, 2));
    const size_t rowBytes = static_cast<size_t>(c.w) * b;
    for (int y = 0; y < c.h; ++y) {
      const uint8_t* row = dst.Row(y);
      ASSERT_EQ(std::memcmp(row, out.Pixels() + rowBytes * y, rowBytes), 0) << "row " << y;
      for (size_t k = rowBytes; k < DibStride(c.bits, c.w); ++k) ASSERT_EQ(row[k], 0xEE) << "padding";
    }
  }
}

TEST_F(BufferTest, EightBitDibRowsStoreTheNearestEntryOfTheAveragedColour) {
  // Entry 3 lies halfway between black and white; entry 4 is never drawn.
  const RGBQUAD table[] = {{0, 0, 0, 0}, {255, 255, 255, 0}, {0, 0, 255, 0}, {128, 128, 128, 0},
                           {0, 255, 0, 0}};
  Dib src = MakeDib(8, 8, 4, 5, 5);
  std::memcpy(src.Table(), table, sizeof(table));
  // Left half: black and white columns in turn; right half: solid red (entry 2).
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 8; ++x) src.Row(y)[x] = x < 4 ? static_cast<uint8_t>(x % 2) : 2;
  }
  Dib dst = MakeDib(8, 4, 2, 5, 5);
  std::memcpy(dst.Table(), table, sizeof(table));
  ASSERT_GT(vcResample(1, src.Bits(), src.Header(), dst.Bits(), 4, 2, 1), 0);
  for (int y = 0; y < 2; ++y) {
    EXPECT_EQ(dst.Row(y)[0], 3) << "black and white average to the grey entry";
    EXPECT_EQ(dst.Row(y)[1], 3);
    EXPECT_EQ(dst.Row(y)[2], 2) << "a solid area keeps its entry";
    EXPECT_EQ(dst.Row(y)[3], 2);
  }

  // biClrUsed 0 means a full table of 256; enlarging stores entries of that table only.
  Dib full = MakeDib(8, 6, 5, 256, 0);
  for (int i = 0; i < 256; ++i) full.Table()[i] = {static_cast<BYTE>(i < 128 ? 0 : 250),
                                                   static_cast<BYTE>(i), 0, 0};
  for (int y = 0; y < 5; ++y) {
    for (int x = 0; x < 6; ++x) full.Row(y)[x] = static_cast<uint8_t>(x < 3 ? 10 : 200);
  }
  Dib big = MakeDib(8, 20, 9, 256, 0);
  ASSERT_GT(vcResample(1, full.Bits(), full.Header(), big.Bits(), 20, 9, 1), 0);
  EXPECT_EQ(big.Row(4)[0], 10);
  EXPECT_EQ(big.Row(4)[19], 200);
}

TEST_F(BufferTest, VcResampleRefusesAKindThatDoesNotMatchTheDepth) {
  Dib src = MakeDib(24, 4, 4, 0, 0);
  Dib dst = MakeDib(24, 2, 2, 0, 0);
  EXPECT_EQ(vcResample(1, src.Bits(), src.Header(), dst.Bits(), 2, 2, 1), 0);
  EXPECT_EQ(vcResample(2, src.Bits(), src.Header(), dst.Bits(), 2, 2, 1), 0);
  EXPECT_EQ(vcResample(3, src.Bits(), src.Header(), dst.Bits(), 0, 2, 1), 0);
  EXPECT_EQ(vcResample(3, nullptr, src.Header(), dst.Bits(), 2, 2, 1), 0);
  src.Header()->biCompression = BI_RLE8;
  EXPECT_EQ(vcResample(3, src.Bits(), src.Header(), dst.Bits(), 2, 2, 1), 0);
  Dib four = MakeDib(4, 4, 4, 16, 16);
  EXPECT_EQ(vcResample(3, four.Bits(), four.Header(), dst.Bits(), 2, 2, 1), 0);
}
