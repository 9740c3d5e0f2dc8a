// Raster files made by ImageMagick, read through LoadImageFile and compared with
// ImageMagick's own decoding: every accepted depth, palettes, CMYK, tiles; refused
// depths and unknown files with their records; and nothing left behind on failure.
#include <cstdlib>
#include <cstring>

#include "imageio/rasterreader.h"
#include "imageio/readers.h"
#include "platform/scratch_testing.h"
#include "readertest.h"

namespace {

using readertest::Fixture;
using readertest::Pixels;
using readertest::ReadPixels;
using readertest::ReadResult;

// Cases load a fixture through LoadImageFile into a ReadResult, copy the buffer out with
// ReadPixels and compare it with raw reference bytes kept beside the fixture under a longer name.
// Failure cases arm an allocation failure or use an unreadable path, then inspect the error log
// that the base class clears before each test. The width of 61 is no multiple of 8, so a 1-bit row
// ends inside a byte: 7 whole bytes and 5 bits.
constexpr int kWidth = 61;
constexpr int kHeight = 37;

// The pixel as red, green, blue, whatever the buffer's depth, through the palette for
// index data.
void PixelRgb(const Pixels& px, const std::vector<uint32_t>& palette, int x, int y, BYTE* rgb) {
  // Each depth is first brought to 0x00RRGGBB here, so the split into bytes at the end serves them
  // all.
  uint32_t v = 0;
  switch (px.nBits) {
    case 1:
      // at() throws on an index beyond the palette, so a palette that is too short fails the test
      // instead of reading past its end.
      v = palette.empty() ? (px.Bit(x, y) ? 0xFFFFFF : 0) : palette.at(px.Bit(x, y));
      break;
    case 8: {
      const BYTE i = px.Row(y)[x];
      // The multiplication copies the grey level into all three channels: 0x80 becomes 0x808080.
      v = palette.empty() ? (i * 0x010101u) : palette.at(i);
      break;
    }
    case 16: {
      const BYTE* p = px.Row(y) + 2 * x;
      // The low byte comes first and the top bit is unused, so 0x7FFF gives F8 F8 F8.
      const unsigned w = p[0] | (p[1] << 8);
      // Five bits a channel; the comparison looks at those five bits only.
      v = (((w >> 10) & 31) << 19) | (((w >> 5) & 31) << 11) | ((w & 31) << 3);
      break;
    }
    default:
      v = px.Rgb(x, y);
  }
  rgb[0] = BYTE(v >> 16);
  rgb[1] = BYTE(v >> 8);
  rgb[2] = BYTE(v);
}

class RasterReaderTest : public readertest::ReaderTest {
 protected:
  void TearDown() override {
    // Disarms a failure that has not fired yet, so that it cannot hit a later test.
    TestFailScratch(0);
    readertest::ReaderTest::TearDown();
  }
};

TEST_F(RasterReaderTest, EveryAcceptedDepthMatchesImageMagicksDecoding) {
  enum Compare { Exact, FiveBits, Psnr };
  struct Case {
    const char* pszFile;
    int nBits;
    bool bPalette;
    Compare compare;
  } const cases[] = {
      {"rgb24.png", 24, false, Exact},
      {"tiled.tif", 24, false, Exact},
      {"rgb24.jpeg", 24, false, Psnr},  // a four-letter extension is a raster file too
      {"pal8.gif", 8, true, Exact},
      {"pal8.bmp", 8, true, Exact},
      {"pal1.bmp", 1, true, Exact},
      {"rgb16.bmp", 16, false, FiveBits},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszFile);
    // Declared inside the loop, so the buffer and palette of one case are freed before the next
    // file is read.
    ReadResult read;
    read.hBuf = LoadImageFile(Fixture(c.pszFile).c_str(), &read.hPal);
    ASSERT_TRUE(read.hBuf) << readertest::DescribeRecords();
    EXPECT_EQ(c32TestLogCount(), 0) << readertest::DescribeRecords();
    EXPECT_EQ(read.hPal != nullptr, c.bPalette);
    const Pixels px = ReadPixels(read.hBuf);
    ASSERT_EQ(px.nBits, c.nBits);
    ASSERT_EQ(px.cx, kWidth);
    ASSERT_EQ(px.cy, kHeight);

    const std::vector<BYTE> ref = readertest::ReadBytes(Fixture(std::string(c.pszFile) + ".rgb"));
    // Must stop the case on a mismatch: the output is sized from the reference but filled by width
    // and height.
    ASSERT_EQ(ref.size(), size_t(kWidth) * kHeight * 3);
    const std::vector<uint32_t> palette = readertest::PaletteColours(read.hPal);
    std::vector<BYTE> got(ref.size());
    for (int y = 0; y < kHeight; ++y) {
      // Packed without padding, three bytes a pixel: pixel 2,1 starts at 3 * (61 + 2) = 189.
      for (int x = 0; x < kWidth; ++x) PixelRgb(px, palette, x, y, &got[3 * (size_t(y) * kWidth + x)]);
    }
    if (c.compare == Psnr) {
      // Lossy data cannot match byte for byte; 40 dB allows a mean squared error of about 6.5, or
      // roughly 2.5 levels a channel.
      EXPECT_GT(readertest::Psnr(got.data(), ref.data(), ref.size()), 40.0);
      continue;
    }
    for (size_t i = 0; i < ref.size(); ++i) {
      // PixelRgb leaves the low three bits of a five-bit channel zero, so the reference drops them
      // too: 0xFF is compared as 0xF8.
      const int want = c.compare == FiveBits ? (ref[i] & 0xF8) : ref[i];
      ASSERT_EQ(got[i], want) << "pixel " << (i / 3) % kWidth << "," << (i / 3) / kWidth;
    }
  }
}

TEST_F(RasterReaderTest, GreyFilesStayEightBitWithoutAPalette) {
  ReadResult read;
  read.hBuf = LoadImageFile(Fixture("grey8.png").c_str(), &read.hPal);
  ASSERT_TRUE(read.hBuf);
  EXPECT_EQ(read.hPal, nullptr);
  const Pixels px = ReadPixels(read.hBuf);
  ASSERT_EQ(px.nBits, 8);
  const std::vector<BYTE> ref = readertest::ReadBytes(Fixture("grey8.png.gray"));
  ASSERT_EQ(ref.size(), size_t(kWidth) * kHeight);
  for (int y = 0; y < kHeight; ++y) {
    // One reference byte a pixel, compared by rows so that a failure names its row.
    ASSERT_EQ(memcmp(px.Row(y), &ref[size_t(y) * kWidth], kWidth), 0) << "row " << y;
  }
}

TEST_F(RasterReaderTest, CmykFilesBecomeRgbAsImageMagickConvertsThem) {
  struct Case {
    const char* pszFile;
    // Psnr returns 1000 only for equal data, so that minimum demands an exact match; the JPEG gets
    // the tolerance for lossy data.
    double dMinPsnr;
  } const cases[] = {{"cmyk.tif", 1000}, {"cmyk.jpg", 40}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszFile);
    ReadResult read;
    read.hBuf = LoadImageFile(Fixture(c.pszFile).c_str(), &read.hPal);
    ASSERT_TRUE(read.hBuf) << readertest::DescribeRecords();
    const Pixels px = ReadPixels(read.hBuf);
    ASSERT_EQ(px.nBits, 24);
    ASSERT_EQ(px.cx, kWidth);
    const std::vector<BYTE> ref = readertest::ReadBytes(Fixture(std::string(c.pszFile) + ".rgb"));
    // Psnr reads the same length from both sides, so the sizes must agree first. It also shows
    // that the rows are packed: 61 * 3 = 183 bytes each.
    ASSERT_EQ(ref.size(), px.data.size());
    EXPECT_GE(readertest::Psnr(px.data.data(), ref.data(), ref.size()), c.dMinPsnr);
  }
}

TEST_F(RasterReaderTest, WithoutMemoryForTheCmykRowOnlyThatRowIsLost) {
  // Armed before the load, so the first scratch request fails and later ones succeed.
  TestFailScratch(1);
  ReadResult read;
  read.hBuf = LoadImageFile(Fixture("cmyk.tif").c_str(), &read.hPal);
  ASSERT_TRUE(read.hBuf);
  EXPECT_EQ(c32TestLogCount(), 1) << readertest::DescribeRecords();
  EXPECT_TRUE(readertest::HasRecord(1001, 6, 1)) << readertest::DescribeRecords();
  const Pixels px = ReadPixels(read.hBuf);
  const std::vector<BYTE> ref = readertest::ReadBytes(Fixture("cmyk.tif.rgb"));
  const size_t cbRow = size_t(kWidth) * 3;
  // The lost row keeps the zeros of the new buffer, while everything after it must equal the
  // reference.
  for (size_t i = 0; i < cbRow; ++i) ASSERT_EQ(px.data[i], 0) << "row 0 was stored";
  EXPECT_EQ(memcmp(px.data.data() + cbRow, ref.data() + cbRow, ref.size() - cbRow), 0);
}

TEST_F(RasterReaderTest, FilesThatCannotBeReadGiveZeroWithTheirRecord) {
  // The module's record where it knows the cause; where the file library cannot open the
  // file the module leaves none, and the stand-in library's own record says why.
  struct Case {
    std::string path;
    int nCode, nPlace;              // the module's record; 0: none
    int nLibraryCode, nLibraryPlace;  // the stand-in q32File's; 0: none
  } const cases[] = {
      {Fixture("pal4.bmp"), 3200, 2, 0, 0},
      {Fixture("unknown.dat"), 4019, 1, 0, 0},
      {Fixture("no-such-file.png"), 0, 0, Q32FILE_ERR_NOFILE, 1},
      {readertest::ScratchDir(), 0, 0, Q32FILE_ERR_NOOPEN, 1},  // a directory
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // SetUp clears the log once per test, not per case; without this the counts below would
    // include earlier cases.
    c32TestLogClear();
    // A non-null start value shows that a failed load itself sets the palette to null. It is no
    // real handle and must not be deleted.
    HPALETTE hPal = reinterpret_cast<HPALETTE>(1);
    EXPECT_EQ(LoadImageFile(c.path.c_str(), &hPal), 0u);
    EXPECT_EQ(hPal, nullptr);
    const std::vector<C32ERRRECORD> module = support::ModuleRecords();
    const std::vector<C32ERRRECORD> library = support::FileLibraryRecords();
    EXPECT_EQ(module.size(), c.nCode ? 1u : 0u) << readertest::DescribeRecords();
    if (c.nCode) EXPECT_TRUE(readertest::HasRecord(c.nCode, 4, c.nPlace)) << readertest::DescribeRecords();
    // Stops here on a wrong count, because the checks below read the first record.
    ASSERT_EQ(library.size(), c.nLibraryCode ? 1u : 0u) << readertest::DescribeRecords();
    if (c.nLibraryCode) {
      EXPECT_EQ(library[0].nCode, c.nLibraryCode);
      EXPECT_EQ(library[0].nRoutine, Q32FILE_OPEN);
      EXPECT_EQ(library[0].nPlace, c.nLibraryPlace);
    }
  }
}

TEST_F(RasterReaderTest, NoMemoryForTheBufferReleasesThePaletteCopy) {
  // The GIF carries a palette, which must not reach the caller once the buffer allocation fails.
  // The base class disarms the failure in TearDown.
  q32TestFailAlloc(1);
  HPALETTE hPal = reinterpret_cast<HPALETTE>(1);
  EXPECT_EQ(LoadImageFile(Fixture("pal8.gif").c_str(), &hPal), 0u);
  EXPECT_EQ(hPal, nullptr);
  EXPECT_EQ(c32TestLogCount(), 0) << readertest::DescribeRecords();
}

TEST_F(RasterReaderTest, AnObjectFileNameGoesToTheObjectReaderWhateverItHolds) {
  // A PNG named .tpl is recognised by its content but read by the object reader:
  // reduced to at most 128 pixels a side. 61 × 37 fits, so it comes back whole.
  const std::vector<BYTE> png = readertest::ReadBytes(Fixture("rgb24.png"));
  const std::string path = readertest::ScratchFile("picture.tpl");
  // The bytes are those of the PNG in the depth table, so only the name can send this load
  // elsewhere.
  readertest::WriteBytes(path, png);
  ReadResult read;
  read.hBuf = LoadImageFile(path.c_str(), &read.hPal);
  ASSERT_TRUE(read.hBuf) << readertest::DescribeRecords();
  const Pixels px = ReadPixels(read.hBuf);
  EXPECT_EQ(px.cx, kWidth);
  EXPECT_EQ(px.cy, kHeight);
}

}  // namespace
