// cvt32BufType: a 24-bit copy by the buffer's depth, the colour type code telling
// palette from grey and CMYK from RGBX; and the CMYK pixel conversion, against
// ImageMagick's -colorspace sRGB.
#include "q32test.h"

#include "q32file.h"

using q32t::BufferTest;
using q32t::Image;
using support::TestBuffer;

namespace {

// Checks the conversion of buffers to 24 bits in three ways: short rows with hand-written colours
// for each depth and colour type, a whole CMYK image against a stored reference, and calls that
// must fail. Rgb holds one expected or converted pixel, so that a mismatch is compared and printed
// as a colour.
struct Rgb {
  uint8_t r, g, b;
  bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};

// The casts to int matter: a uint8_t goes to a stream as a character, not a number.
std::ostream& operator<<(std::ostream& os, const Rgb& c) {
  return os << "(" << int(c.r) << "," << int(c.g) << "," << int(c.b) << ")";
}

}  // namespace

TEST_F(BufferTest, ConversionReadsEachDepthAndColourType) {
  // Shared by several rows of the table, so it is deleted only after the loop. Index 1 is (200,
  // 100, 50).
  HPALETTE pal = support::MakePaletteOfColours({RGB(1, 2, 3), RGB(200, 100, 50), RGB(9, 8, 7)});
  struct Case {
    const char* what;
    int bits, colorType;
    HPALETTE pal;
    std::vector<uint32_t> pixels;  // as q32t::SetPix stores them
    // In the 5-5-5 row, 0x4210 holds 16 in each field, and 16 * 8 + 16 / 4 gives 132. The top bit
    // of 0x83E0 adds nothing to its green.
    std::vector<Rgb> want;
  } cases[] = {
      {"1 bit, no palette", 1, CT_1BIT, nullptr, {0, 1, 1}, {{0, 0, 0}, {255, 255, 255}, {255, 255, 255}}},
      {"1 bit through its palette", 1, CT_1BIT, pal, {1, 0, 1}, {{200, 100, 50}, {1, 2, 3}, {200, 100, 50}}},
      {"8 bits, palette", 8, CT_8BIT_PAL16, pal, {2, 0, 1}, {{9, 8, 7}, {1, 2, 3}, {200, 100, 50}}},
      {"8 bits, 256 palette", 8, CT_8BIT_PAL256, pal, {1, 1, 0}, {{200, 100, 50}, {200, 100, 50}, {1, 2, 3}}},
      {"8 bits, grey despite a palette", 8, CT_8BIT_NOPAL, pal, {0, 77, 255}, {{0, 0, 0}, {77, 77, 77}, {255, 255, 255}}},
      {"8 bits, palette code without palette", 8, CT_8BIT_PAL256, nullptr, {5, 0, 9}, {{5, 5, 5}, {0, 0, 0}, {9, 9, 9}}},
      {"16 bits 5-5-5", 16, CT_16BIT, nullptr, {0x7C00, 0x83E0, 0x4210}, {{255, 0, 0}, {0, 255, 0}, {132, 132, 132}}},
      {"24 bits, any code", 24, CT_8BIT_PAL256, pal, {0x030201, 0xFFFFFF, 0x00FF10}, {{1, 2, 3}, {255, 255, 255}, {16, 255, 0}}},
      {"24 bits, CMYK code", 24, CT_CMYK, nullptr, {0x030201, 0, 0}, {{1, 2, 3}, {0, 0, 0}, {0, 0, 0}}},
      {"32 bits RGBX", 32, CT_OTHER, nullptr, {0xFF030201, 0x00FFFFFF, 0}, {{1, 2, 3}, {255, 255, 255}, {0, 0, 0}}},
      // C, M, Y, K bytes: no ink is white, full K is black, C alone takes the red away.
      {"32 bits CMYK", 32, CT_CMYK, nullptr, {0x00000000, 0xFF000000, 0x000000FF}, {{255, 255, 255}, {0, 0, 0}, {0, 255, 255}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Two rows high with only the second one filled, so a wrong step from row to row shows up in
    // either buffer.
    TestBuffer src(c.bits, 3, 2);
    for (int x = 0; x < 3; ++x) {
      support::SetPix(src.Pixels() + support::Stride(c.bits, 3), c.bits, x, c.pixels[static_cast<size_t>(x)]);
    }
    TestBuffer out;
    ASSERT_TRUE(cvt32BufType(2, nullptr, c.colorType, 2, src.get(), out.out(), 0, c.pal, 0, 0, 0));
    int w, h, b;
    buf32GetWHU(out.get(), &w, &h, &b);
    ASSERT_EQ(b, 3);
    ASSERT_EQ(w, 3);
    ASSERT_EQ(h, 2);
    // Three pixels of 3 bytes make a row of 9 with no padding, so the second row starts at byte 9.
    const uint8_t* row = out.Pixels() + 9;
    for (int x = 0; x < 3; ++x) {
      EXPECT_EQ((Rgb{row[3 * x], row[3 * x + 1], row[3 * x + 2]}), c.want[static_cast<size_t>(x)]) << x;
    }
  }
  DeleteObject(pal);
}

TEST_F(BufferTest, CmykPixelsMatchImageMagickSrgb) {
  Image want;
  ASSERT_TRUE(q32t::ReadPpm(q32t::RefPath("cmyk_srgb.ppm"), &want));
  std::ifstream f(q32t::RefPath("cmyk.raw"), std::ios::binary);
  std::vector<uint8_t> cmyk(256 * 256 * 4);
  ASSERT_TRUE(f.read(reinterpret_cast<char*>(cmyk.data()), static_cast<std::streamsize>(cmyk.size())));

  qfdCalcBGCurve();
  // Copied for its dimensions only; the loop overwrites each pixel.
  Image pixels = want;
  // Steps 4 bytes in and 3 bytes out: pixel 2 is read at offset 8 and written at 6.
  for (size_t i = 0; i < 256 * 256; ++i) qfdClrCmykToRgb(&cmyk[4 * i], &pixels.px[3 * i]);
  EXPECT_EQ(q32t::MaxAbsDiff(pixels, want), 0);

  TestBuffer src(32, 256, 256);
  // One copy does for the whole image because 256 pixels of 4 bytes fill a 1024-byte row exactly.
  std::memcpy(src.Pixels(), cmyk.data(), cmyk.size());
  TestBuffer out;
  ASSERT_TRUE(cvt32BufType(2, nullptr, CT_CMYK, 2, src.get(), out.out(), 0, nullptr, 0, 0, 0));
  EXPECT_EQ(q32t::ImageFrom(out.get()).px, pixels.px) << "the buffer conversion is the pixel one";
}

TEST_F(BufferTest, ConversionRefusesOtherTargetsAndFailedAllocations) {
  TestBuffer src(8, 4, 4);
  // A non-zero start value shows that the refused call clears the handle.
  HBUF32 out = 0x55;
  EXPECT_FALSE(cvt32BufType(1, nullptr, CT_8BIT_NOPAL, 2, src.get(), &out, 0, nullptr, 0, 0, 0));
  EXPECT_EQ(out, 0u);
  EXPECT_FALSE(cvt32BufType(2, nullptr, CT_8BIT_NOPAL, 2, src.get(), nullptr, 0, nullptr, 0, 0, 0));
  // Armed after src exists, so the failure falls on an allocation made by the conversion.
  q32TestFailAlloc(1);
  EXPECT_FALSE(cvt32BufType(2, nullptr, CT_8BIT_NOPAL, 2, src.get(), &out, 0, nullptr, 0, 0, 0));
  EXPECT_EQ(out, 0u);
}
