// Reading through the file library: files made by ImageMagick arrive with the pixels
// ImageMagick reports, at the depths the host's readers expect, row by row.
#include <gtest/gtest.h>

#include <cstdlib>

#include "q32file_helpers.h"

namespace {

using qft::FixtureDir;
using qft::Image;
using qft::ReadImageFile;
using qft::ReadOptions;
using qft::ReadOutcome;
using qft::Rgb;

class FileReadTest : public ::testing::Test {
 protected:
  void SetUp() override { m_nOpenBlocks = q32FileTestOpenBlocks(); }
  void TearDown() override { EXPECT_EQ(q32FileTestOpenBlocks(), m_nOpenBlocks) << "blocks left open"; }

 private:
  int m_nOpenBlocks = 0;
};

std::string Fixture(const std::string& name) { return FixtureDir() + "\\" + name; }

// The reference pixels of a fixture: name.rgb (3 bytes a pixel) or name.gray.
std::vector<Rgb> Reference(const std::string& name) {
  std::vector<Rgb> ref;
  std::vector<uint8_t> bytes = qft::ReadBytes(Fixture(name + ".rgb"));
  if (!bytes.empty()) {
    for (size_t i = 0; i + 2 < bytes.size(); i += 3) ref.push_back({bytes[i], bytes[i + 1], bytes[i + 2]});
    return ref;
  }
  bytes = qft::ReadBytes(Fixture(name + ".gray"));
  for (uint8_t v : bytes) ref.push_back({v, v, v});
  return ref;
}

// Every row delivered once, top to bottom, as a whole row of main image data.
void ExpectRowsInOrder(const ReadOutcome& r) {
  ASSERT_EQ(static_cast<int>(r.calls.size()), r.fd.main.nHeight);
  for (int y = 0; y < r.fd.main.nHeight; ++y) {
    const qft::Delivery& d = r.calls[y];
    EXPECT_EQ(d.y, y);
    EXPECT_EQ(d.x, 0);
    EXPECT_EQ(d.w, r.fd.main.nWidth);
    EXPECT_EQ(d.rows, 1);
    EXPECT_EQ(d.flags & FDF_MAIN, FDF_MAIN);
  }
}

struct FixtureCase {
  const char* pszFile;
  int nFormatExt;            // index into kExt below
  int nBits;
  int nColorType;
  bool bPalette;
  int nTolerance;            // largest difference per channel; 5-bit fields compared in 5 bits
};

const char* const kExt[] = {"bmp", "png", "jpg", "gif", "tif"};

const FixtureCase kCases[] = {
  {"png24.png", 1, 24, CT_OTHER, false, 0},
  {"png_rgba.png", 1, 24, CT_OTHER, false, 0},
  {"png48.png", 1, 24, CT_OTHER, false, 0},
  {"png_grey.png", 1, 8, CT_8BIT_NOPAL, false, 0},
  {"png_grey16.png", 1, 8, CT_8BIT_NOPAL, false, 0},
  {"png_pal256.png", 1, 8, CT_8BIT_PAL256, true, 0},
  {"png_pal16.png", 1, 8, CT_8BIT_PAL16, true, 0},
  {"png_pal4bit.png", 1, 4, CT_OTHER, true, 0},
  {"png_bw.png", 1, 1, CT_1BIT, false, 0},
  {"jpeg.jpg", 2, 24, CT_OTHER, false, 2},
  {"jpeg_grey.jpg", 2, 8, CT_8BIT_NOPAL, false, 2},
  {"jpeg_cmyk.jpg", 2, 32, CT_CMYK, false, 2},
  {"tiff_rgb.tif", 4, 24, CT_OTHER, false, 0},
  {"tiff_cmyk.tif", 4, 32, CT_CMYK, false, 1},
  {"tiff_bw.tif", 4, 1, CT_1BIT, false, 0},
  {"tiff_pal.tif", 4, 8, CT_8BIT_PAL256, true, 0},
  {"gif.gif", 3, 8, CT_8BIT_PAL256, true, 0},
  {"bmp1.bmp", 0, 1, CT_1BIT, true, 0},
  {"bmp4.bmp", 0, 4, CT_OTHER, true, 0},
  {"bmp8.bmp", 0, 8, CT_8BIT_PAL256, true, 0},
  {"bmp8_rle.bmp", 0, 24, CT_OTHER, false, 0},
  {"bmp16.bmp", 0, 16, CT_16BIT, false, 0},
  {"bmp16_565.bmp", 0, 16, CT_16BIT, false, 0},
  {"bmp24.bmp", 0, 24, CT_OTHER, false, 0},
  {"bmp32.bmp", 0, 24, CT_OTHER, false, 0},
};

class ImageMagickFixture : public FileReadTest, public ::testing::WithParamInterface<FixtureCase> {};

TEST_P(ImageMagickFixture, ArrivesWithTheDepthAndPixelsImageMagickReports) {
  const FixtureCase& c = GetParam();
  const ReadOutcome r = ReadImageFile(Fixture(c.pszFile));
  ASSERT_TRUE(r.bBlock);
  EXPECT_NE(r.fd.bRecognised, 0);
  EXPECT_EQ(r.fd.nFormatId, qft::FormatId(kExt[c.nFormatExt]));
  EXPECT_STREQ(r.fd.szPath, Fixture(c.pszFile).c_str());
  EXPECT_EQ(r.fd.nLayout, 0);
  EXPECT_EQ(r.fd.bThumbnail, 0);
  EXPECT_EQ(r.fd.main.nBits, c.nBits);
  EXPECT_EQ(r.fd.main.nWidth, 37);
  EXPECT_EQ(r.fd.main.nHeight, 23);
  EXPECT_EQ(r.fd.main.nColorType, c.nColorType);
  // 96 dots per inch, in units of 1/10000.
  EXPECT_EQ(r.fd.main.nResX, 960000);
  EXPECT_EQ(r.fd.main.hPalette != nullptr, c.bPalette);
  EXPECT_EQ(r.mainPalette.empty(), !c.bPalette);
  ASSERT_GT(r.nResult, 0);
  ExpectRowsInOrder(r);

  const std::vector<Rgb> ref = Reference(c.pszFile);
  ASSERT_EQ(ref.size(), 37u * 23u);
  int worst = 0;
  for (int y = 0; y < 23; ++y) {
    for (int x = 0; x < 37; ++x) {
      const Rgb want = ref[y * 37 + x];
      if (c.nBits == 16) {
        // 5-bit fields: ImageMagick widens them to 8 bits; any common widening keeps
        // the top five bits.
        const unsigned v = r.main.Row(y)[2 * x] | r.main.Row(y)[2 * x + 1] << 8;
        ASSERT_EQ(Rgb({static_cast<int>((v >> 10) & 31), static_cast<int>((v >> 5) & 31), static_cast<int>(v & 31)}),
                  Rgb({want.r >> 3, want.g >> 3, want.b >> 3}))
            << "pixel " << x << "," << y;
        continue;
      }
      const Rgb got = r.main.Color(x, y);
      worst = std::max({worst, std::abs(got.r - want.r), std::abs(got.g - want.g), std::abs(got.b - want.b)});
    }
  }
  EXPECT_LE(worst, c.nTolerance);
}

INSTANTIATE_TEST_SUITE_P(Formats, ImageMagickFixture, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<FixtureCase>& info) {
                           std::string name = info.param.pszFile;
                           for (char& ch : name) {
                             if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           }
                           return name;
                         });

// CMYK files arrive as 32-bit data in inverted form: pure red (C 0, M 255, Y 255, K 0)
// arrives as 255, 0, 0, 255, which the raster reader inverts and converts to red.
TEST_F(FileReadTest, PureRedCmykArrivesInvertedAndConvertsToRed) {
  for (const char* name : {"red_cmyk.jpg", "red_cmyk.tif"}) {
    SCOPED_TRACE(name);
    const ReadOutcome r = ReadImageFile(Fixture(name));
    ASSERT_TRUE(r.bBlock);
    ASSERT_GT(r.nResult, 0);
    EXPECT_EQ(r.fd.main.nBits, 32);
    EXPECT_EQ(r.fd.main.nColorType, CT_CMYK);
    for (int y = 0; y < 8; ++y) {
      for (int x = 0; x < 8; ++x) {
        const uint8_t* p = r.main.Row(y) + 4 * x;
        ASSERT_EQ((std::vector<int>{p[0], p[1], p[2], p[3]}), (std::vector<int>{255, 0, 0, 255}));
        ASSERT_EQ(r.main.Color(x, y), Rgb({255, 0, 0}));
      }
    }
  }
}

TEST_F(FileReadTest, ContentDecidesTheFormatNotTheName) {
  const ReadOutcome r = ReadImageFile(Fixture("png_named.jpg"));
  ASSERT_TRUE(r.bBlock);
  EXPECT_EQ(r.fd.nFormatId, qft::FormatId("png"));
  EXPECT_GT(r.nResult, 0);
}

TEST_F(FileReadTest, UnknownContentGivesABlockThatIsNotRecognised) {
  const ReadOutcome r = ReadImageFile(Fixture("text.txt"));
  ASSERT_TRUE(r.bBlock);
  EXPECT_EQ(r.fd.bRecognised, 0);
  EXPECT_EQ(r.fd.nFormatId, 0);
  EXPECT_EQ(r.nResult, 0);
  EXPECT_TRUE(r.calls.empty());
}

TEST_F(FileReadTest, MissingFileOrTooLongPathGivesNoBlock) {
  EXPECT_EQ(qfFileGetFileData(Fixture("no-such-file.png").c_str(), 0), nullptr);
  EXPECT_EQ(qfFileGetFileData("", 0), nullptr);
  const std::string tooLong(600, 'a');
  EXPECT_EQ(qfFileGetFileData(tooLong.c_str(), 0), nullptr);
}

TEST_F(FileReadTest, NullPathGivesABlankBlockThatCannotBeRead) {
  HGLOBAL h = qfFileGetFileData(nullptr, 0);
  ASSERT_NE(h, nullptr);
  EXPECT_GE(GlobalSize(h), sizeof(FILEDATA32));
  auto* fd = static_cast<FILEDATA32*>(GlobalLock(h));
  const FILEDATA32 copy = *fd;
  GlobalUnlock(h);
  const FILEDATA32 zero{};
  EXPECT_EQ(std::memcmp(&copy, &zero, sizeof(zero)), 0);
  FILEPARAMS32 params{};
  params.bMain = 1;
  EXPECT_EQ(qfFileRead(h, &params, [](int, int, int, int, int, BYTE**, int, int, int) { return 1; }), 0);
  EXPECT_EQ(q32FileFreeFileData(h), 1);
}

TEST_F(FileReadTest, FreeingDeletesTheDescribedPalettesAndRefusesForeignBlocks) {
  HGLOBAL h = qfFileGetFileData(Fixture("gif.gif").c_str(), 0);
  ASSERT_NE(h, nullptr);
  auto* fd = static_cast<FILEDATA32*>(GlobalLock(h));
  const HPALETTE pal = fd->main.hPalette;
  GlobalUnlock(h);
  ASSERT_NE(pal, nullptr);
  WORD n = 0;
  EXPECT_EQ(GetObjectA(pal, sizeof(n), &n), static_cast<int>(sizeof(n)));
  EXPECT_EQ(n, 64);
  EXPECT_EQ(q32FileFreeFileData(h), 1);
  EXPECT_EQ(GetObjectA(pal, sizeof(n), &n), 0) << "the palette outlived its block";

  // Memory that is not one of the library's blocks is left alone.
  HGLOBAL foreign = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 4096);
  EXPECT_EQ(q32FileFreeFileData(foreign), 0);
  FILEPARAMS32 params{};
  params.bMain = 1;
  EXPECT_EQ(qfFileRead(foreign, &params, [](int, int, int, int, int, BYTE**, int, int, int) { return 1; }), 0);
  EXPECT_EQ(GlobalFree(foreign), nullptr);
}

// The procedure may overwrite what it is handed, and may run one byte past a row; the
// next rows must not change because of it.
TEST_F(FileReadTest, DeliveredMemoryMayBeOverwritten) {
  for (const char* name : {"png24.png", "png_bw.png", "jpeg_cmyk.jpg", "png_pal4bit.png"}) {
    SCOPED_TRACE(name);
    const ReadOutcome clean = ReadImageFile(Fixture(name));
    ReadOptions scribble;
    const int bits = clean.main.nBits;
    scribble.onDelivery = [bits](const qft::Delivery& d, BYTE** pp) {
      std::memset(*pp, 0xA5, (static_cast<size_t>(d.w) * bits + 7) / 8 + 1);
      *pp = nullptr;
      return 1;
    };
    const ReadOutcome dirty = ReadImageFile(Fixture(name), scribble);
    ASSERT_GT(dirty.nResult, 0);
    EXPECT_TRUE(dirty.main == clean.main);
  }
}

TEST_F(FileReadTest, ProcedureReturningZeroStopsTheRead) {
  ReadOptions stop;
  stop.onDelivery = [](const qft::Delivery& d, BYTE**) { return d.y < 4 ? 1 : 0; };
  const ReadOutcome r = ReadImageFile(Fixture("png24.png"), stop);
  EXPECT_EQ(r.nResult, 0);
  EXPECT_EQ(r.calls.size(), 5u);
}

TEST_F(FileReadTest, NothingAskedOrBadArgumentsReadNothing) {
  ReadOptions none;
  none.bMain = false;
  const ReadOutcome r = ReadImageFile(Fixture("png24.png"), none);
  EXPECT_EQ(r.nResult, 0);
  EXPECT_TRUE(r.calls.empty());

  HGLOBAL h = qfFileGetFileData(Fixture("png24.png").c_str(), 0);
  ASSERT_NE(h, nullptr);
  FILEPARAMS32 params{};
  params.bMain = 1;
  EXPECT_EQ(qfFileRead(h, nullptr, [](int, int, int, int, int, BYTE**, int, int, int) { return 1; }), 0);
  EXPECT_EQ(qfFileRead(h, &params, nullptr), 0);
  EXPECT_EQ(qfFileRead(nullptr, &params, [](int, int, int, int, int, BYTE**, int, int, int) { return 1; }), 0);
  q32FileFreeFileData(h);
}

TEST_F(FileReadTest, FormatIdsAndFormatInformation) {
  struct {
    const char* ext;
    bool bKnown;
    int nThumbWord;
  } const cases[] = {
    {"bmp", true, 0}, {"BMP", true, 0}, {".bmp", true, 0}, {"qfo", true, 1}, {"tpl", true, 1},
    {"png", true, 0}, {"jpeg", true, 0}, {"xyz", false, 0}, {"", false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ext);
    const int id = qft::FormatId(c.ext);
    EXPECT_EQ(id != 0, c.bKnown);
    if (!id) continue;
    HGLOBAL info = qfFileGetFormatInfo(id);
    ASSERT_NE(info, nullptr);
    auto* fi = static_cast<FORMATINFO32*>(GlobalLock(info));
    EXPECT_EQ(fi->bThumbnail, c.nThumbWord);
    GlobalUnlock(info);
    EXPECT_EQ(GlobalFree(info), nullptr);
  }
  EXPECT_EQ(qft::FormatId(nullptr), 0);
  EXPECT_NE(qft::FormatId("qfo"), qft::FormatId("tpl"));
  EXPECT_EQ(qfFileGetFormatInfo(0), nullptr);
  EXPECT_EQ(qfFileGetFormatInfo(9999), nullptr);
  // The id of a BMP the library recognises is the one "bmp" names.
  const ReadOutcome r = ReadImageFile(Fixture("bmp24.bmp"));
  EXPECT_EQ(r.fd.nFormatId, qft::FormatId("bmp"));
}

}  // namespace
