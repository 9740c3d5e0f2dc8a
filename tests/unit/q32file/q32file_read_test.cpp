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

// A BMP without compression written byte by byte: header of hdrSize bytes (12: the
// core header), a colour table, rows bottom-up (or top-down for a negative height), each
// pixel byte a function of its place.
struct BmpSpec {
  int hdrSize, bits, w, h;
  uint32_t clrUsed;
  int32_t ppmX, ppmY;
};

std::vector<uint8_t> MakeBmp(const BmpSpec& c) {
  const int h = std::abs(c.h);
  const size_t entries = c.bits <= 8 ? (c.clrUsed && c.hdrSize != 12 ? c.clrUsed : 1u << c.bits) : 0;
  const size_t entryBytes = c.hdrSize == 12 ? 3 : 4;
  const size_t stride = ((static_cast<size_t>(c.bits) * c.w + 31) / 32) * 4;
  const size_t off = 14 + c.hdrSize + entries * entryBytes;
  std::vector<uint8_t> f(off + stride * h);
  auto u16 = [&](size_t at, uint32_t v) { f[at] = static_cast<uint8_t>(v); f[at + 1] = static_cast<uint8_t>(v >> 8); };
  auto u32 = [&](size_t at, uint32_t v) { u16(at, v & 0xffff); u16(at + 2, v >> 16); };
  f[0] = 'B';
  f[1] = 'M';
  u32(2, static_cast<uint32_t>(f.size()));
  u32(10, static_cast<uint32_t>(off));
  u32(14, c.hdrSize);
  if (c.hdrSize == 12) {
    u16(18, c.w);
    u16(20, h);
    u16(22, 1);
    u16(24, c.bits);
  } else {
    u32(18, c.w);
    u32(22, static_cast<uint32_t>(c.h));
    u16(26, 1);
    u16(28, c.bits);
    u32(34, static_cast<uint32_t>(stride * h));
    u32(38, static_cast<uint32_t>(c.ppmX));
    u32(42, static_cast<uint32_t>(c.ppmY));
    u32(46, c.clrUsed);
  }
  for (size_t i = 0; i < entries; ++i) {
    for (size_t k = 0; k < entryBytes; ++k) f[14 + c.hdrSize + i * entryBytes + k] = static_cast<uint8_t>(i * 5 + k * 70);
  }
  for (size_t i = off; i < f.size(); ++i) f[i] = static_cast<uint8_t>((i * 2654435761u) >> 24);
  return f;
}

// BMPs without compression, which the library reads from the file as it delivers them,
// arrive as the platform's decoder gives them: rows top first, 24 bits from BGR, 32 bits
// as their colour bytes, other depths as stored; the colour table as the palette (its
// given length, or the depth's); 96 dots per inch unless both resolutions are given. Core
// and later headers, top-down rows, and images of several read strips.
TEST_F(FileReadTest, UncompressedBmpsArriveAsThePlatformDecoderGivesThem) {
  const BmpSpec cases[] = {
      {40, 24, 37, 23, 0, 3780, 3780}, {40, 24, 37, -23, 0, 0, 3780}, {12, 24, 5, 3, 0, 0, 0},
      {12, 8, 9, 4, 0, 0, 0},          {40, 8, 9, 4, 7, 2835, 5670},  {40, 8, 9, -4, 200, -5, 3780},
      {108, 32, 7, 5, 0, 3780, 3780},  {124, 32, 7, -5, 0, 1, 1},     {40, 16, 11, 3, 0, 3780, 3780},
      {40, 4, 13, 3, 3, 3780, 3780},   {40, 1, 17, 3, 0, 3780, 3780}, {40, 1, 17, 3, 1, 3780, 3780},
      {40, 24, 2003, 301, 0, 3780, 3780}, {40, 32, 1001, -333, 0, 3780, 3780},
  };
  qft::ScratchDir dir;
  for (const BmpSpec& c : cases) {
    SCOPED_TRACE(testing::Message() << c.hdrSize << "-byte header, " << c.bits << " bits, " << c.w << "x" << c.h
                                    << ", " << c.clrUsed << " colours, " << c.ppmX << "/" << c.ppmY << " per metre");
    const std::vector<uint8_t> file = MakeBmp(c);
    const std::string path = dir.Path("streamed.bmp");
    qft::WriteBytes(path, file);
    const ReadOutcome r = ReadImageFile(path);
    ASSERT_TRUE(r.bBlock);
    ASSERT_GT(r.nResult, 0);
    const int h = std::abs(c.h);
    const int bits = c.bits == 32 ? 24 : c.bits;
    EXPECT_EQ(r.fd.nFormatId, qft::FormatId("bmp"));
    EXPECT_EQ(r.fd.main.nBits, bits);
    EXPECT_EQ(r.fd.main.nWidth, c.w);
    EXPECT_EQ(r.fd.main.nHeight, h);
    const bool given = c.hdrSize != 12 && c.ppmX && c.ppmY;
    EXPECT_EQ(r.fd.main.nResX, given ? std::max(0, c.ppmX * 254) : 960000);
    EXPECT_EQ(r.fd.main.nResY, given ? std::max(0, c.ppmY * 254) : 960000);
    ExpectRowsInOrder(r);
    // The colour table, blue, green, red.
    const size_t entries = c.bits <= 8 ? (c.clrUsed && c.hdrSize != 12 ? c.clrUsed : 1u << c.bits) : 0;
    const size_t entryBytes = c.hdrSize == 12 ? 3 : 4;
    ASSERT_EQ(r.mainPalette.size(), entries);
    for (size_t i = 0; i < entries; ++i) {
      const uint8_t* e = file.data() + 14 + c.hdrSize + i * entryBytes;
      EXPECT_EQ(r.mainPalette[i].peBlue, e[0]);
      EXPECT_EQ(r.mainPalette[i].peGreen, e[1]);
      EXPECT_EQ(r.mainPalette[i].peRed, e[2]);
    }
    EXPECT_EQ(r.fd.main.nColorType, c.bits == 1 ? CT_1BIT : qft::ColorTypeFor(bits, entries));
    const size_t stride = ((static_cast<size_t>(c.bits) * c.w + 31) / 32) * 4;
    const size_t off = file.size() - stride * h;
    for (int y = 0; y < h; ++y) {
      const uint8_t* row = file.data() + off + stride * static_cast<size_t>(c.h < 0 ? y : h - 1 - y);
      const uint8_t* got = r.main.Row(y);
      if (c.bits == 24 || c.bits == 32) {
        const int step = c.bits / 8;
        for (int x = 0; x < c.w; ++x) {
          ASSERT_EQ(Rgb({got[3 * x], got[3 * x + 1], got[3 * x + 2]}),
                    Rgb({row[step * x + 2], row[step * x + 1], row[step * x]}))
              << "pixel " << x << "," << y;
        }
      } else if (c.bits == 16) {
        ASSERT_EQ(std::memcmp(got, row, 2 * static_cast<size_t>(c.w)), 0) << "row " << y;
      } else {
        // Indices, leftmost in the high bits; what pads the last byte carries nothing.
        for (int x = 0; x < c.w; ++x) {
          const int bit = x * c.bits;
          const unsigned want = (row[bit / 8] >> (8 - c.bits - bit % 8)) & ((1u << c.bits) - 1);
          ASSERT_EQ(r.main.Index(x, y), want) << "pixel " << x << "," << y;
        }
      }
    }
  }
}

// The file is read when it is delivered: one that changed its size since it was described
// is not the one described, and is not read.
TEST_F(FileReadTest, BmpThatChangedSinceItWasDescribedIsNotRead) {
  qft::ScratchDir dir;
  const std::string path = dir.Path("changed.bmp");
  qft::WriteBytes(path, MakeBmp({40, 24, 37, 23, 0, 3780, 3780}));
  ReadOptions options;
  options.adjust = [&](FILEDATA32&) { qft::WriteBytes(path, MakeBmp({40, 24, 37, 22, 0, 3780, 3780})); };
  const ReadOutcome r = ReadImageFile(path, options);
  ASSERT_TRUE(r.bBlock);
  EXPECT_EQ(r.nResult, 0);
  EXPECT_TRUE(r.calls.empty());
}

}  // namespace
