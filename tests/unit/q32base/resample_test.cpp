// q32BufferResampleEx: shrinking is an exact area average (checked against an
// independent integer reference, and against ImageMagick's -scale within rounding), the
// same bytes on one thread and on several; enlarging a Catmull-Rom filter (within 1 of
// stb_image_resize's, and close to ImageMagick's -resize by PSNR); palette, 1-bit, grey,
// 16- and 32-bit sources; failures.
#include "q32test.h"
#include "stb_catmullrom.h"

using q32t::BufferTest;
using q32t::Image;
using q32t::RandomImage;
using support::TestBuffer;

namespace {

Image LoadRef(const std::string& name) {
  Image img;
  EXPECT_TRUE(q32t::ReadPpm(q32t::RefPath(name), &img)) << "missing reference " << name;
  return img;
}

// Resamples and returns the output as an image; fails the test when the call fails.
Image Resample(HBUF32 src, int w, int h, HPALETTE pal = nullptr, int* outBits = nullptr) {
  SIZE size = {w, h};
  TestBuffer out;
  EXPECT_TRUE(q32BufferResampleEx(&size, src, out.out(), 0, pal, 2));
  if (!out.get()) return Image();
  uint8_t info[BUFINFO_SIZE];
  buf32GetInfo(out.get(), info);
  if (outBits) std::memcpy(outBits, info + BUFINFO_BITS, 4);
  return q32t::ImageFrom(out.get());
}

Image Channel(const Image& img, int c) {
  Image out;
  out.w = img.w;
  out.h = img.h;
  out.c = 1;
  for (size_t i = c; i < img.px.size(); i += img.c) out.px.push_back(img.px[i]);
  return out;
}

}  // namespace

// Factors large and small, whole and not, one axis unchanged, sizes whose weights no
// longer fit 32-bit sums (4099 × 4097 to 7 × 5).
TEST_F(BufferTest, ShrinkingIsTheExactAreaAverage) {
  struct Case {
    int W, H, w, h, c;
  } cases[] = {
      {640, 480, 160, 93, 3}, {37, 23, 5, 7, 3}, {1000, 1, 3, 1, 1}, {5, 5, 1, 1, 4},
      {300, 200, 299, 199, 3}, {257, 3, 256, 3, 1}, {100, 100, 100, 37, 4}, {64, 48, 32, 24, 3},
      {4099, 4097, 7, 5, 1}, {6, 2000, 6, 3, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.W << "x" << c.H << " to " << c.w << "x" << c.h << ", "
                                    << c.c << " channels");
    const Image src = RandomImage(c.W, c.H, c.c, c.W * 31 + c.h);
    TestBuffer buf(q32t::BufferFrom(src, c.c * 8));
    int bits = 0;
    const Image got = Resample(buf.get(), c.w, c.h, nullptr, &bits);
    EXPECT_EQ(bits, c.c * 8);
    const Image want = q32t::AreaReference(src, c.w, c.h);
    ASSERT_EQ(got.px.size(), want.px.size());
    EXPECT_EQ(q32t::MaxAbsDiff(got, want), 0);
  }
}

// Sources large enough for the library's threads, at ratios without a common divisor
// (bands of output rows meet at split source rows), with every horizontal path: 32-bit
// totals on vector lanes (3 and 4 channels) and one by one (1 channel), a width left at
// its size, and totals beyond 32 bits (4099 x 4097).
TEST_F(BufferTest, ThreadedShrinkGivesTheOneThreadBytesAndTheAreaAverage) {
  struct Case {
    int W, H, w, h, c;
  } cases[] = {
      {1531, 1021, 997, 331, 3}, {2003, 1999, 1920, 1080, 4}, {4099, 4097, 1283, 1021, 1},
      {1709, 3001, 1709, 1013, 3}, {2999, 1999, 1000, 93, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.W << "x" << c.H << " to " << c.w << "x" << c.h << ", "
                                    << c.c << " channels");
    const Image src = RandomImage(c.W, c.H, c.c, c.W + c.h);
    TestBuffer buf(q32t::BufferFrom(src, c.c * 8));
    q32TestResampleThreads(1);
    const Image single = Resample(buf.get(), c.w, c.h);
    ASSERT_GT(q32TestResampleThreads(4), 1);
    const Image threaded = Resample(buf.get(), c.w, c.h);
    q32TestResampleThreads(0);
    ASSERT_EQ(single.px.size(), static_cast<size_t>(c.w) * c.h * c.c);
    EXPECT_TRUE(threaded.px == single.px);
    EXPECT_EQ(q32t::MaxAbsDiff(single, q32t::AreaReference(src, c.w, c.h)), 0);
  }
}

// Every path of the shrink against the exact area average, with the SSE2 loops and with
// the fastest this processor has, on one thread and on four. Sides that share no factor
// with the output make totals past 2^23, which take 64-bit lanes (3457 x 2459 to the
// screen, 2903 x 2897 just past the limit with 3 and 4 channels, 3001 x 2999 with long
// spans, 4099 x 2459); 2897 x 2897 stays just below it on 32-bit lanes. Beyond the lanes:
// spans whose sums pass 32 bits (4099 x 4111 to 1 x 5), vertical weights past the 16-bit
// multiply-add (3 x 40009 to 2 x 32771) and past 16 bits (2 x 70001 to 1 x 65537), more
// interior rows than one 16-bit sum holds (64 x 2000 to 64 x 3), widths that stay, and
// grey, with totals below and above 32 bits.
TEST_F(BufferTest, EveryShrinkPathGivesTheExactAverageWithEachLoopSetAndThreadCount) {
  struct Case {
    int W, H, w, h, c;
  } cases[] = {
      {3457, 2459, 1920, 1080, 3}, {2903, 2897, 1000, 1000, 3}, {2903, 2897, 1000, 1000, 4},
      {2897, 2897, 1000, 1000, 3}, {3001, 2999, 160, 93, 3},    {4099, 2459, 900, 500, 4},
      {2999, 2001, 400, 300, 3},   {4099, 4111, 1, 5, 3},       {3, 40009, 2, 32771, 3},
      {2, 70001, 1, 65537, 1},     {64, 2000, 64, 3, 3},        {1999, 1001, 1999, 997, 4},
      {3001, 2003, 1501, 1000, 1}, {4099, 4097, 1283, 1021, 1},
  };
  const bool faster = q32TestResampleSse2Only(0) != 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.W << "x" << c.H << " to " << c.w << "x" << c.h << ", "
                                    << c.c << " channels");
    const Image src = RandomImage(c.W, c.H, c.c, c.W * 7 + c.H);
    TestBuffer buf(q32t::BufferFrom(src, c.c * 8));
    const Image want = q32t::AreaReference(src, c.w, c.h);
    for (int sse2Only : {1, 0}) {
      if (!sse2Only && !faster) continue;
      for (int threads : {1, 4}) {
        SCOPED_TRACE(testing::Message() << (sse2Only ? "SSE2" : "fastest loops") << ", " << threads << " threads");
        q32TestResampleSse2Only(sse2Only);
        q32TestResampleThreads(threads);
        const Image got = Resample(buf.get(), c.w, c.h);
        ASSERT_EQ(got.px.size(), want.px.size());
        EXPECT_TRUE(got.px == want.px) << "largest difference " << q32t::MaxAbsDiff(got, want);
      }
    }
  }
}

TEST_F(BufferTest, ShrinkingMatchesImageMagickScaleWithinRounding) {
  const Image photo = LoadRef("photo.ppm");
  ASSERT_EQ(photo.w, 640);
  TestBuffer buf(q32t::BufferFrom(photo, 24));
  for (const char* size : {"160x93", "211x157", "320x480", "7x5", "639x479"}) {
    SCOPED_TRACE(size);
    const Image want = LoadRef(std::string("scale_") + size + ".ppm");
    const Image got = Resample(buf.get(), want.w, want.h);
    ASSERT_EQ(got.px.size(), want.px.size());
    EXPECT_LE(q32t::MaxAbsDiff(got, want), 1);
  }
}

// Grey and 32-bit pixels go through the same per-byte arithmetic as 24-bit ones; the
// fourth byte of a 32-bit pixel is averaged like the others.
TEST_F(BufferTest, GreyAnd32BitSourcesAverageEachByteLikeTheRgbChannels) {
  const Image photo = LoadRef("photo.ppm");
  TestBuffer rgb(q32t::BufferFrom(photo, 24));
  const Image want = Resample(rgb.get(), 211, 157);

  TestBuffer grey(q32t::BufferFrom(Channel(photo, 1), 8));
  int bits = 0;
  const Image g = Resample(grey.get(), 211, 157, nullptr, &bits);
  EXPECT_EQ(bits, 8);
  EXPECT_EQ(g.px, Channel(want, 1).px);

  // Bytes red, green, blue, red again.
  TestBuffer rgbx(q32t::BufferFrom(photo, 32));
  const Image x = Resample(rgbx.get(), 211, 157, nullptr, &bits);
  EXPECT_EQ(bits, 32);
  for (int c = 0; c < 4; ++c) EXPECT_EQ(Channel(x, c).px, Channel(want, c % 3).px) << c;
}

TEST_F(BufferTest, SixteenBitSourcesAveragePerFiveBitChannel) {
  const Image src = RandomImage(90, 70, 3, 5);  // channel values taken modulo 32 below
  TestBuffer buf(16, 90, 70);
  Image five = src;
  for (auto& v : five.px) v &= 31;
  uint8_t* p = buf.Pixels();
  for (size_t i = 0; i < 90 * 70; ++i) {
    const uint16_t word = static_cast<uint16_t>((five.px[3 * i] << 10) | (five.px[3 * i + 1] << 5) |
                                                five.px[3 * i + 2] | 0x8000);
    p[2 * i] = static_cast<uint8_t>(word);
    p[2 * i + 1] = static_cast<uint8_t>(word >> 8);
  }
  SIZE size = {31, 23};
  TestBuffer out;
  ASSERT_TRUE(q32BufferResampleEx(&size, buf.get(), out.out(), 0, nullptr, 2));
  int w, h, b;
  buf32GetWHU(out.get(), &w, &h, &b);
  ASSERT_EQ(b, 2);
  const Image want = q32t::AreaReference(five, 31, 23);
  const uint8_t* q = out.Pixels();
  for (size_t i = 0; i < 31 * 23; ++i) {
    const uint16_t word = static_cast<uint16_t>(q[2 * i] | (q[2 * i + 1] << 8));
    ASSERT_EQ((word >> 10) & 31, want.px[3 * i]) << i;
    ASSERT_EQ((word >> 5) & 31, want.px[3 * i + 1]) << i;
    ASSERT_EQ(word & 31, want.px[3 * i + 2]) << i;
    ASSERT_EQ(word & 0x8000, 0) << "bit 15 stays clear";
  }
}

// The cubic filter overshoots at hard edges: a 5-bit channel must stay within its five
// bits rather than spill into its neighbour or bit 15.
TEST_F(BufferTest, EnlargedSixteenBitEdgesStayInsideTheirChannel) {
  for (int shift : {0, 5, 10}) {
    SCOPED_TRACE(shift);
    TestBuffer buf(16, 8, 8);
    uint8_t* p = buf.Pixels();
    for (int i = 0; i < 64; ++i) {
      const uint16_t word = static_cast<uint16_t>((((i % 8) / 2) % 2 ? 31 : 0) << shift);
      p[2 * i] = static_cast<uint8_t>(word);
      p[2 * i + 1] = static_cast<uint8_t>(word >> 8);
    }
    SIZE size = {61, 9};
    TestBuffer out;
    ASSERT_TRUE(q32BufferResampleEx(&size, buf.get(), out.out(), 0, nullptr, 2));
    const uint8_t* q = out.Pixels();
    for (int i = 0; i < 61 * 9; ++i) {
      const uint16_t word = static_cast<uint16_t>(q[2 * i] | (q[2 * i + 1] << 8));
      ASSERT_EQ(word & ~(31u << shift), 0u) << "pixel " << i << " word " << word;
    }
  }
}

// Palette and 1-bit sources are looked up first and give 24-bit output: the average of
// the colours, not a colour picked by an averaged index.
TEST_F(BufferTest, PaletteAndOneBitSourcesGiveTheAverageOfTheirColours) {
  const std::vector<COLORREF> colours = {RGB(255, 0, 0), RGB(0, 0, 255), RGB(10, 200, 30),
                                         RGB(250, 250, 250)};
  HPALETTE pal = support::MakePaletteOfColours(colours);
  HPALETTE two = support::MakePaletteOfColours({RGB(200, 100, 0), RGB(0, 50, 250)});
  const Image indices = RandomImage(53, 41, 1, 77);

  struct Case {
    int bits;
    HPALETTE pal;
    std::vector<COLORREF> colours;
  } cases[] = {
      {8, pal, colours},
      {1, nullptr, {RGB(0, 0, 0), RGB(255, 255, 255)}},
      {1, two, {RGB(200, 100, 0), RGB(0, 50, 250)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bits << " bits, palette " << (c.pal != nullptr));
    TestBuffer buf(c.bits, indices.w, indices.h);
    Image expanded;
    expanded.w = indices.w;
    expanded.h = indices.h;
    uint8_t* p = buf.Pixels();
    for (int y = 0; y < indices.h; ++y) {
      for (int x = 0; x < indices.w; ++x) {
        const int i = indices.Row(y)[x] % static_cast<int>(c.colours.size());
        support::SetPix(p + support::Stride(c.bits, indices.w) * y, c.bits, x, static_cast<uint32_t>(i));
        const COLORREF cr = c.colours[static_cast<size_t>(i)];
        for (uint8_t v : {GetRValue(cr), GetGValue(cr), GetBValue(cr)}) expanded.px.push_back(v);
      }
    }
    int bits = 0;
    const Image got = Resample(buf.get(), 17, 9, c.pal, &bits);
    EXPECT_EQ(bits, 24);
    EXPECT_EQ(q32t::MaxAbsDiff(got, q32t::AreaReference(expanded, 17, 9)), 0);
  }
  DeleteObject(pal);
  DeleteObject(two);
}

// The library's fixed-point filter against stb_image_resize's Catmull-Rom in floating
// point (linear values, clamped edges), which it replaced: both axes growing, one
// growing and one kept, grey, RGB and 32-bit pixels.
TEST_F(BufferTest, EnlargingIsWithinOneOfStbCatmullRom) {
  struct Case {
    int W, H, w, h, c;
  } cases[] = {
      {97, 73, 400, 300, 3}, {1000, 1000, 1920, 1080, 3}, {50, 40, 173, 40, 1},
      {31, 29, 31, 201, 4}, {7, 3, 64, 9, 3}, {1, 1, 5, 3, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.W << "x" << c.H << " to " << c.w << "x" << c.h << ", "
                                    << c.c << " channels");
    const Image src = RandomImage(c.W, c.H, c.c, c.w * 7 + c.c);
    TestBuffer buf(q32t::BufferFrom(src, c.c * 8));
    const Image got = Resample(buf.get(), c.w, c.h);
    Image want = got;
    ASSERT_TRUE(StbCatmullRom(src.px.data(), c.W, c.H, c.c, want.px.data(), c.w, c.h));
    ASSERT_EQ(got.px.size(), static_cast<size_t>(c.w) * c.h * c.c);
    EXPECT_LE(q32t::MaxAbsDiff(got, want), 1);
  }
}

TEST_F(BufferTest, EnlargingIsCloseToImageMagickResize) {
  const Image small = LoadRef("small.ppm");
  TestBuffer buf(q32t::BufferFrom(small, 24));
  for (const char* size : {"400x300", "98x200"}) {
    SCOPED_TRACE(size);
    const Image want = LoadRef(std::string("resize_") + size + ".ppm");
    const Image got = Resample(buf.get(), want.w, want.h);
    ASSERT_EQ(got.px.size(), want.px.size());
    const double psnr = q32t::Psnr(got, want);
    RecordProperty(std::string("psnr_") + size, std::to_string(psnr));
    EXPECT_GE(psnr, 30.0);
  }
  // Wider and flatter at once: the height is area-averaged, the width filtered.
  const Image photo = LoadRef("photo.ppm");
  TestBuffer big(q32t::BufferFrom(photo, 24));
  const Image want = LoadRef("mixed_1000x120.ppm");
  const Image got = Resample(big.get(), 1000, 120);
  const double psnr = q32t::Psnr(got, want);
  RecordProperty("psnr_mixed_1000x120", std::to_string(psnr));
  EXPECT_GE(psnr, 30.0);
}

TEST_F(BufferTest, SameSizeIsAnExactCopyAndFlatImagesStayFlatAtAnySize) {
  const Image src = RandomImage(33, 21, 3, 8);
  TestBuffer buf(q32t::BufferFrom(src, 24));
  EXPECT_EQ(Resample(buf.get(), 33, 21).px, src.px);

  Image flat = src;
  for (size_t i = 0; i < flat.px.size(); i += 3) {
    flat.px[i] = 7;
    flat.px[i + 1] = 128;
    flat.px[i + 2] = 255;
  }
  TestBuffer f(q32t::BufferFrom(flat, 24));
  for (SIZE s : {SIZE{1, 1}, SIZE{32, 20}, SIZE{34, 22}, SIZE{500, 3}, SIZE{3, 300}}) {
    const Image got = Resample(f.get(), s.cx, s.cy);
    ASSERT_EQ(got.px.size(), static_cast<size_t>(s.cx) * s.cy * 3);
    for (size_t i = 0; i < got.px.size(); i += 3) {
      ASSERT_EQ(got.px[i], 7) << s.cx << "x" << s.cy;
      ASSERT_EQ(got.px[i + 1], 128);
      ASSERT_EQ(got.px[i + 2], 255);
    }
  }
}

TEST_F(BufferTest, ResampleRefusesBadSizesAndFailedAllocations) {
  TestBuffer buf(24, 8, 8);
  HBUF32 out = 0x55;
  for (SIZE s : {SIZE{0, 5}, SIZE{5, 0}, SIZE{-1, 5}}) {
    EXPECT_FALSE(q32BufferResampleEx(&s, buf.get(), &out, 0, nullptr, 2));
    EXPECT_EQ(out, 0u);
  }
  EXPECT_FALSE(q32BufferResampleEx(nullptr, buf.get(), &out, 0, nullptr, 2));
  SIZE s = {4, 4};
  EXPECT_FALSE(q32BufferResampleEx(&s, buf.get(), nullptr, 0, nullptr, 2));
  q32TestFailAlloc(1);
  EXPECT_FALSE(q32BufferResampleEx(&s, buf.get(), &out, 0, nullptr, 2));
  EXPECT_EQ(out, 0u);
}
