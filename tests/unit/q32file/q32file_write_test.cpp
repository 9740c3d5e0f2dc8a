// Writing through the file library: BMPs and containers read back pixel for pixel, the
// rows pulled in whole-row requests, tiles and thumbnails, and a write that fails leaving
// the file that was there untouched.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "file_io.h"
#include "q32base_testing.h"
#include "q32file_helpers.h"
#include "support/file_holder.h"
#include "support/file_reader.h"
#include "support/temp_files.h"

namespace {

using qft::Image;
using qft::ReadImageFile;
using qft::ReadOptions;
using qft::ReadOutcome;
using qft::WriteImageFile;
using qft::WriteRequest;
using qft::WriteSpec;

class FileWriteTest : public ::testing::Test {
 protected:
  void SetUp() override { m_nOpenBlocks = q32FileTestOpenBlocks(); }
  void TearDown() override {
    EXPECT_EQ(q32FileTestOpenBlocks(), m_nOpenBlocks) << "blocks left open";
    EXPECT_EQ(support::TemporariesLeftBehind(m_dir.Dir()), std::vector<std::string>());
    q32FileTestFailNextWrite(1);
  }
  qft::ScratchDir m_dir;

 private:
  int m_nOpenBlocks = 0;
};

Image WithPalette(Image img, int n) {
  img.palette = qft::TestPalette(n);
  // Indices stay inside the palette.
  if (img.nBits == 8) {
    for (uint8_t& v : img.px) v = static_cast<uint8_t>(v % n);
  }
  return img;
}

struct DepthCase {
  const char* pszName;
  int nBits;
  int nPalette;              // entries; 0 for none
};

void PrintTo(const DepthCase& c, std::ostream* os) { *os << c.pszName; }

const DepthCase kDepths[] = {
  {"1bit", 1, 0}, {"1bit_palette", 1, 2}, {"4bit_palette", 4, 16}, {"8bit_grey", 8, 0},
  {"8bit_palette16", 8, 16}, {"8bit_palette256", 8, 256}, {"16bit", 16, 0}, {"24bit", 24, 0},
  {"32bit", 32, 0},
};

Image DepthImage(const DepthCase& c, int w = 45, int h = 70) {
  Image img = qft::Pattern(c.nBits, w, h, static_cast<unsigned>(c.nBits * 7 + c.nPalette));
  return c.nPalette ? WithPalette(img, c.nPalette) : img;
}

// The 24-bit RGB form of a 32-bit RGBX image, as the library delivers it.
Image DropFourthByte(const Image& img) {
  Image out(24, img.nWidth, img.nHeight);
  for (int y = 0; y < img.nHeight; ++y) {
    for (int x = 0; x < img.nWidth; ++x) std::memcpy(out.Row(y) + 3 * x, img.Row(y) + 4 * x, 3);
  }
  return out;
}

class BmpRoundTrip : public FileWriteTest, public ::testing::WithParamInterface<DepthCase> {};

TEST_P(BmpRoundTrip, ReadsBackPixelForPixel) {
  const DepthCase& c = GetParam();
  const Image img = DepthImage(c);
  const std::string path = m_dir.Path("round.bmp");
  std::vector<WriteRequest> log;
  ASSERT_EQ(WriteImageFile({.nFormat = qft::FormatId("bmp"), .path = path, .pImage = &img, .bAskThumb = true}, &log), 1);

  // Whole-row requests of main rows, none for a thumbnail, from the bottom up, as the
  // rows lie in the file, which is written from its start.
  int end = img.nHeight;
  for (const WriteRequest& r : log) {
    EXPECT_EQ(r.x, 0);
    EXPECT_EQ(r.w, img.nWidth);
    EXPECT_EQ(r.y + r.rows, end);
    EXPECT_GT(r.rows, 1);
    EXPECT_EQ(r.flags & FDF_MAIN, FDF_MAIN);
    end = r.y;
  }
  EXPECT_EQ(end, 0);

  const ReadOutcome back = ReadImageFile(path);
  ASSERT_TRUE(back.bBlock);
  ASSERT_GT(back.nResult, 0);
  EXPECT_EQ(back.fd.nFormatId, qft::FormatId("bmp"));
  EXPECT_EQ(back.fd.main.nWidth, img.nWidth);
  EXPECT_EQ(back.fd.main.nHeight, img.nHeight);
  // 1200000 is 120 dots per inch: 4724 pixels per metre, read back as such.
  EXPECT_EQ(back.fd.main.nResX, 4724 * 254);
  if (c.nBits == 32) {
    EXPECT_EQ(back.fd.main.nBits, 24);
    EXPECT_TRUE(back.main == DropFourthByte(img));
    return;
  }
  EXPECT_EQ(back.fd.main.nBits, c.nBits);
  EXPECT_TRUE(back.main == img);
  for (int y = 0; y < img.nHeight; ++y) {
    for (int x = 0; x < img.nWidth; ++x) ASSERT_EQ(back.main.Color(x, y), img.Color(x, y)) << x << "," << y;
  }
}

INSTANTIATE_TEST_SUITE_P(Depths, BmpRoundTrip, ::testing::ValuesIn(kDepths),
                         [](const auto& info) { return std::string(info.param.pszName); });

uint32_t U32At(const std::vector<uint8_t>& b, size_t off) {
  return b[off] | b[off + 1] << 8 | b[off + 2] << 16 | static_cast<uint32_t>(b[off + 3]) << 24;
}

// The header that Wine's desktop and other readers rely on: bottom-up, 40-byte info
// header, rows padded to 4 bytes, the colour table from the palette.
TEST_F(FileWriteTest, BmpLayoutIsBottomUpWithPaddedRowsAndTheColourTable) {
  struct {
    int bits, palette, tableEntries;
  } const cases[] = {{1, 0, 2}, {8, 3, 3}, {8, 0, 256}, {24, 0, 0}, {16, 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bits);
    Image img = qft::Pattern(c.bits, 7, 3);
    if (c.palette) img = WithPalette(img, c.palette);
    const std::string path = m_dir.Path("layout.bmp");
    ASSERT_EQ(WriteImageFile({.nFormat = qft::FormatId("bmp"), .path = path, .pImage = &img}), 1);
    const std::vector<uint8_t> b = qft::ReadBytes(path);
    const size_t row = ((c.bits * 7 + 31) / 32) * 4;
    const size_t offBits = 54 + 4 * c.tableEntries;
    ASSERT_EQ(b.size(), offBits + row * 3);
    EXPECT_EQ(U32At(b, 2), b.size());
    EXPECT_EQ(U32At(b, 10), offBits);
    EXPECT_EQ(U32At(b, 14), 40u);
    EXPECT_EQ(static_cast<int32_t>(U32At(b, 22)), 3) << "rows must be stored bottom-up";
    EXPECT_EQ(U32At(b, 30), 0u);
    EXPECT_EQ(U32At(b, 38), 4724u);
    EXPECT_EQ(U32At(b, 46), static_cast<uint32_t>(c.tableEntries));
    if (c.palette) {
      EXPECT_EQ(b[54], img.palette[0].peBlue);
      EXPECT_EQ(b[55], img.palette[0].peGreen);
      EXPECT_EQ(b[56], img.palette[0].peRed);
    }
    // The file's last row is the image's top row.
    const size_t lastRow = offBits + 2 * row;
    if (c.bits == 24) {
      EXPECT_EQ(b[lastRow], img.Row(0)[2]);
      EXPECT_EQ(b[lastRow + 2], img.Row(0)[0]);
    } else {
      EXPECT_EQ(b[lastRow], img.Row(0)[0]);
    }
  }
}

// The whole file, byte for byte, against a BMP put together here from the image: the
// header fields, the colour table, the rows bottom-up in blue-green-red order with zero
// padding. Widths around the 16-pixel steps of the colour swap; a file of 3 MB goes out
// in several writes.
std::vector<uint8_t> ExpectedBmp(const Image& img) {
  const int bits = img.nBits;
  const size_t stride = ((static_cast<size_t>(bits) * img.nWidth + 31) / 32) * 4;
  size_t entries = 0;
  if (bits <= 8) entries = img.palette.empty() ? (size_t(1) << bits) : img.palette.size();
  const size_t offBits = 54 + 4 * entries;
  std::vector<uint8_t> b(offBits + stride * img.nHeight, 0);
  auto put32 = [&b](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  b[0] = 'B';
  b[1] = 'M';
  put32(2, static_cast<uint32_t>(b.size()));
  put32(10, static_cast<uint32_t>(offBits));
  put32(14, 40);
  put32(18, img.nWidth);
  put32(22, img.nHeight);
  b[26] = 1;
  b[28] = static_cast<uint8_t>(bits);
  put32(34, static_cast<uint32_t>(stride * img.nHeight));
  put32(38, 4724);
  put32(42, 4724);
  put32(46, static_cast<uint32_t>(entries));
  for (size_t i = 0; i < entries; ++i) {
    uint8_t* e = &b[54 + 4 * i];
    if (img.palette.empty()) {
      e[0] = e[1] = e[2] = static_cast<uint8_t>(i * 255 / (entries - 1));
    } else {
      e[0] = img.palette[i].peBlue;
      e[1] = img.palette[i].peGreen;
      e[2] = img.palette[i].peRed;
    }
  }
  for (int y = 0; y < img.nHeight; ++y) {
    uint8_t* out = &b[offBits + stride * (img.nHeight - 1 - y)];
    const uint8_t* in = img.Row(y);
    if (bits == 24 || bits == 32) {
      const int n = bits / 8;
      for (int x = 0; x < img.nWidth; ++x) {
        out[n * x] = in[n * x + 2];
        out[n * x + 1] = in[n * x + 1];
        out[n * x + 2] = in[n * x];
      }
    } else {
      std::memcpy(out, in, img.Stride());
    }
  }
  return b;
}

TEST_F(FileWriteTest, BmpFileIsExactlyTheImageInBmpForm) {
  struct {
    int bits, palette, w, h;
  } const cases[] = {{24, 0, 1, 3}, {24, 0, 15, 40}, {24, 0, 16, 33}, {24, 0, 17, 31},
                     {24, 0, 47, 70}, {32, 0, 18, 35}, {8, 256, 13, 65}, {8, 0, 6, 2},
                     {1, 0, 29, 37}, {4, 16, 9, 11}, {16, 0, 21, 66},
                     {24, 0, 1001, 1000},
                     // Beyond what reads take: 100 M pixels, and rows of 9 MB
                     {1, 0, 10000, 10000}, {24, 0, 3000000, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bits << " bits, " << c.w << " x " << c.h);
    Image img = qft::Pattern(c.bits, c.w, c.h, static_cast<unsigned>(c.w * 3 + c.h));
    if (c.palette) img = WithPalette(img, c.palette);
    const std::string path = m_dir.Path("exact.bmp");
    std::vector<WriteRequest> log;
    ASSERT_EQ(WriteImageFile({.nFormat = qft::FormatId("bmp"), .path = path, .pImage = &img}, &log), 1);
    const std::vector<uint8_t> got = qft::ReadBytes(path);
    const std::vector<uint8_t> want = ExpectedBmp(img);
    ASSERT_EQ(got.size(), want.size());
    EXPECT_TRUE(got == want);
    // The write procedure is never asked for more than 8 MB of rows at once.
    for (const WriteRequest& r : log) EXPECT_TRUE(r.rows == 1 || r.rows * img.Stride() <= (8u << 20)) << r.rows;
  }
}

class ContainerRoundTrip : public FileWriteTest,
                           public ::testing::WithParamInterface<std::tuple<DepthCase, bool>> {};

TEST_P(ContainerRoundTrip, ReadsBackPixelForPixelByRowsOrTiles) {
  const auto& [c, tiled] = GetParam();
  const Image img = DepthImage(c, 150, 70);
  for (const char* ext : {"qfo", "tpl"}) {
    SCOPED_TRACE(ext);
    const std::string path = m_dir.Path(std::string("round.") + ext);
    ASSERT_EQ(WriteImageFile({.nFormat = qft::FormatId(ext), .path = path, .pImage = &img, .bTiled = tiled}), 1);
    const ReadOutcome back = ReadImageFile(path);
    ASSERT_TRUE(back.bBlock);
    ASSERT_GT(back.nResult, 0);
    EXPECT_EQ(back.fd.nFormatId, qft::FormatId(ext));
    EXPECT_EQ(back.fd.nLayout, tiled ? LAYOUT_TILED : 0);
    EXPECT_EQ(back.fd.main.nResX, 1200000);
    EXPECT_EQ(back.mainPalette.size(), static_cast<size_t>(c.nPalette));
    for (size_t i = 0; i < back.mainPalette.size(); ++i) {
      EXPECT_EQ(back.mainPalette[i].peRed, img.palette[i].peRed);
      EXPECT_EQ(back.mainPalette[i].peBlue, img.palette[i].peBlue);
    }
    if (c.nBits == 32) {
      EXPECT_EQ(back.fd.main.nBits, 24);
      EXPECT_EQ(back.fd.main.nColorType, CT_OTHER);
      EXPECT_TRUE(back.main == DropFourthByte(img));
    } else {
      EXPECT_EQ(back.fd.main.nBits, c.nBits);
      EXPECT_EQ(back.fd.main.nColorType, qft::ColorTypeFor(c.nBits, c.nPalette));
      EXPECT_TRUE(back.main == img);
    }
    if (!tiled) {
      EXPECT_EQ(back.calls.size(), 70u);
      continue;
    }
    // 64 x 64 blocks in rows of blocks from the top, the last ones cut.
    const int widths[] = {64, 64, 22};
    const int heights[] = {64, 6};
    ASSERT_EQ(back.calls.size(), 6u);
    for (int k = 0; k < 6; ++k) {
      const qft::Delivery& d = back.calls[k];
      EXPECT_EQ(d.x, (k % 3) * 64);
      EXPECT_EQ(d.y, (k / 3) * 64);
      EXPECT_EQ(d.w, widths[k % 3]);
      EXPECT_EQ(d.rows, heights[k / 3]);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Depths, ContainerRoundTrip,
                         ::testing::Combine(::testing::ValuesIn(kDepths), ::testing::Bool()),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).pszName) +
                                  (std::get<1>(info.param) ? "_tiles" : "_rows");
                         });

// CMYK data are written as ink and delivered inverted, like CMYK JPEG and TIFF files.
TEST_F(FileWriteTest, ContainerCmykIsDeliveredInverted) {
  const Image ink = qft::Pattern(32, 19, 9, 5);
  for (bool tiled : {false, true}) {
    const std::string path = m_dir.Path("cmyk.qfo");
    ASSERT_EQ(WriteImageFile({.nFormat = qft::FormatId("qfo"), .path = path, .pImage = &ink,
                              .nColorType = CT_CMYK, .bTiled = tiled, .nTileWidth = 8, .nTileHeight = 4}),
              1);
    const ReadOutcome back = ReadImageFile(path);
    ASSERT_GT(back.nResult, 0);
    EXPECT_EQ(back.fd.main.nBits, 32);
    EXPECT_EQ(back.fd.main.nColorType, CT_CMYK);
    Image inverted = ink;
    for (uint8_t& v : inverted.px) v = static_cast<uint8_t>(255 - v);
    EXPECT_TRUE(back.main == inverted);
  }
}

// A tiled file's blocks put together equal the rows of the same image stored by rows;
// the tile size comes from the block's words 576 and 580.
TEST_F(FileWriteTest, TilesOfAnyAllowedSizeReassembleToTheRows) {
  const Image img = WithPalette(qft::Pattern(8, 33, 17, 3), 200);
  ASSERT_EQ(WriteImageFile({.nFormat = qft::FormatId("qfo"), .path = m_dir.Path("rows.qfo"), .pImage = &img}), 1);
  const ReadOutcome rows = ReadImageFile(m_dir.Path("rows.qfo"));
  struct {
    int w, h, blocks;
  } const sizes[] = {{8, 1, 5 * 17}, {16, 5, 3 * 4}, {32, 17, 2}, {64, 64, 1}};
  for (const auto& s : sizes) {
    SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h));
    const std::string path = m_dir.Path("tiles.qfo");
    ASSERT_EQ(WriteImageFile({.nFormat = qft::FormatId("qfo"), .path = path, .pImage = &img, .bTiled = true,
                              .nTileWidth = s.w, .nTileHeight = s.h}),
              1);
    const ReadOutcome tiles = ReadImageFile(path);
    ASSERT_GT(tiles.nResult, 0);
    EXPECT_EQ(tiles.fd.anReserved1[0], s.w);
    EXPECT_EQ(tiles.fd.anReserved1[1], s.h);
    EXPECT_EQ(tiles.calls.size(), static_cast<size_t>(s.blocks));
    EXPECT_TRUE(tiles.main == rows.main);
  }
  // Tile widths that are not whole bytes of 1-bit data are refused.
  EXPECT_EQ(WriteImageFile({.nFormat = qft::FormatId("qfo"), .path = m_dir.Path("bad.qfo"), .pImage = &img,
                            .bTiled = true, .nTileWidth = 12, .nTileHeight = 4}),
            0);
  EXPECT_FALSE(qft::FileExists(m_dir.Path("bad.qfo")));
}

TEST_F(FileWriteTest, StoredThumbnailIsPulledAndDeliveredOnItsOwn) {
  const Image img = qft::Pattern(24, 300, 200, 8);
  const Image thumb = qft::Pattern(24, 90, 60, 9);
  for (bool tiled : {false, true}) {
    SCOPED_TRACE(tiled ? "tiles" : "rows");
    const std::string path = m_dir.Path("thumb.qfo");
    std::vector<WriteRequest> log;
    ASSERT_EQ(WriteImageFile({.nFormat = qft::FormatId("qfo"), .path = path, .pImage = &img, .bTiled = tiled,
                              .pThumb = &thumb, .bAskThumb = true},
                             &log),
              1);
    int mainRows = 0, thumbRows = 0;
    for (const WriteRequest& r : log) {
      ((r.flags & FDF_MAIN) ? mainRows : thumbRows) += r.rows;
      if (!(r.flags & FDF_MAIN)) {
        EXPECT_EQ(r.w, 90);
      }
    }
    EXPECT_EQ(mainRows, 200);
    EXPECT_EQ(thumbRows, 60);

    // What the object reader asks for: the thumbnail only.
    ReadOptions only;
    only.bMain = false;
    only.bThumb = true;
    const ReadOutcome t = ReadImageFile(path, only);
    ASSERT_GT(t.nResult, 0);
    EXPECT_EQ(t.fd.bThumbnail, 1);
    EXPECT_EQ(t.fd.thumb.nWidth, 90);
    EXPECT_EQ(t.fd.thumb.nHeight, 60);
    EXPECT_EQ(t.fd.thumb.nBits, 24);
    ASSERT_FALSE(t.calls.empty());
    for (const qft::Delivery& d : t.calls) EXPECT_EQ(d.flags & FDF_MAIN, 0);
    EXPECT_EQ(t.calls.size(), tiled ? 2u : 60u);
    EXPECT_TRUE(t.thumb == thumb);

    // Both: the main image first, then the thumbnail.
    ReadOptions both = only;
    both.bMain = true;
    const ReadOutcome b = ReadImageFile(path, both);
    ASSERT_GT(b.nResult, 0);
    EXPECT_TRUE(b.main == img);
    EXPECT_TRUE(b.thumb == thumb);
    EXPECT_EQ(b.calls.front().flags & FDF_MAIN, FDF_MAIN);
    EXPECT_EQ(b.calls.back().flags & FDF_MAIN, 0);
  }
  // Without the parameters asking for one, no thumbnail is kept.
  const std::string path = m_dir.Path("nothumb.qfo");
  std::vector<WriteRequest> log;
  ASSERT_EQ(WriteImageFile({.nFormat = qft::FormatId("qfo"), .path = path, .pImage = &img, .pThumb = &thumb}, &log), 1);
  for (const WriteRequest& r : log) EXPECT_EQ(r.flags & FDF_MAIN, FDF_MAIN);
  EXPECT_EQ(ReadImageFile(path).fd.bThumbnail, 0);
}

// Four quarters of flat colour: a half-size thumbnail averages exactly to them, and the
// row between two quarters of an odd-sized thumbnail to their mean.
Image Quarters(int w, int h) {
  Image img(24, w, h);
  const uint8_t colors[4][3] = {{200, 0, 0}, {0, 100, 0}, {0, 0, 50}, {250, 250, 250}};
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const uint8_t* c = colors[(y >= h / 2) * 2 + (x >= w / 2)];
      std::memcpy(img.Row(y) + 3 * x, c, 3);
    }
  }
  return img;
}

TEST_F(FileWriteTest, AnySizeThumbnailIsMadeAtTheSizeAsked) {
  const Image img = Quarters(200, 100);
  const std::string path = m_dir.Path("anysize.tpl");
  std::vector<WriteRequest> log;
  ASSERT_EQ(WriteImageFile({.nFormat = qft::FormatId("tpl"), .path = path, .pImage = &img, .bAnySizeThumb = true,
                            .bAskThumb = true},
                           &log),
            1);
  for (const WriteRequest& r : log) EXPECT_EQ(r.flags & FDF_MAIN, FDF_MAIN) << "no thumbnail rows to pull";

  const ReadOutcome described = ReadImageFile(path, {.bMain = false});
  EXPECT_EQ(described.fd.bThumbnail, 1);
  EXPECT_EQ(described.fd.thumb.nWidth, -1);
  EXPECT_EQ(described.fd.thumb.nHeight, -1);

  // The size in the parameters (words 36 and 40)...
  ReadOptions byParams{.bMain = false, .bThumb = true, .cxThumb = 100, .cyThumb = 50};
  const ReadOutcome a = ReadImageFile(path, byParams);
  ASSERT_GT(a.nResult, 0);
  EXPECT_EQ(a.calls.size(), 50u);
  EXPECT_TRUE(a.thumb == Quarters(100, 50));

  // ...or written into the thumbnail descriptor (bytes 624 and 628).
  ReadOptions byDescriptor{.bMain = false, .bThumb = true};
  byDescriptor.adjust = [](FILEDATA32& fd) {
    fd.thumb.nWidth = 4;
    fd.thumb.nHeight = 3;
  };
  const ReadOutcome b = ReadImageFile(path, byDescriptor);
  ASSERT_GT(b.nResult, 0);
  ASSERT_EQ(b.thumb.nWidth, 4);
  // Thumbnail row 1 covers source rows 33 to 65: 17 of the top colour, 16 of the bottom.
  EXPECT_EQ(b.thumb.Color(0, 0), qft::Rgb({200, 0, 0}));
  EXPECT_EQ(b.thumb.Color(3, 2), qft::Rgb({250, 250, 250}));
  EXPECT_EQ(b.thumb.Color(0, 1), qft::Rgb({(200 * 17 + 16 * 0 + 16) / 33, 0, (50 * 16 + 16) / 33}));

  // Without any size there is nothing to make.
  ReadOptions noSize{.bMain = false, .bThumb = true};
  EXPECT_EQ(ReadImageFile(path, noSize).nResult, 0);
}

TEST_F(FileWriteTest, AnySizeThumbnailOfIndexedDataPicksPixels) {
  const Image img = WithPalette(qft::Pattern(8, 64, 64, 4), 40);
  const std::string path = m_dir.Path("indexed.qfo");
  ASSERT_EQ(WriteImageFile({.nFormat = qft::FormatId("qfo"), .path = path, .pImage = &img, .bTiled = true,
                            .nTileWidth = 16, .nTileHeight = 16, .bAnySizeThumb = true, .bAskThumb = true}),
            1);
  const ReadOutcome t = ReadImageFile(path, {.bMain = false, .bThumb = true, .cxThumb = 32, .cyThumb = 32});
  ASSERT_GT(t.nResult, 0);
  // Delivered as blocks, like the main image of a tiled file.
  EXPECT_EQ(t.calls.size(), 4u);
  EXPECT_EQ(t.calls[0].rows, 16);
  EXPECT_EQ(t.thumbPalette.size(), 40u);
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) ASSERT_EQ(t.thumb.Index(x, y), img.Index(2 * x + 1, 2 * y + 1));
  }
}

// A picture drawn with GDI: a red rectangle and a blue ellipse on white.
HENHMETAFILE MakePicture(int w, int h) {
  HDC dc = CreateEnhMetaFileA(nullptr, nullptr, nullptr, nullptr);
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
  HPEN none = static_cast<HPEN>(GetStockObject(NULL_PEN));
  HGDIOBJ oldPen = SelectObject(dc, none);
  HGDIOBJ oldBrush = SelectObject(dc, red);
  Rectangle(dc, 0, 0, w / 2, h);
  SelectObject(dc, blue);
  Ellipse(dc, w / 2, 0, w, h);
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  DeleteObject(red);
  DeleteObject(blue);
  return CloseEnhMetaFile(dc);
}

int g_nVectorCalls = 0;

TEST_F(FileWriteTest, VectorPictureIsDrawnIntoANewBuffer) {
  HENHMETAFILE pic = MakePicture(80, 40);
  ASSERT_NE(pic, nullptr);
  const std::string path = m_dir.Path("vector.qfo");
  ASSERT_EQ(qft::WritePicture(path, pic, 80, 40, true), 1);
  DeleteEnhMetaFile(pic);

  const int liveBuffers = q32TestLiveBuffers();
  HGLOBAL h = qfFileGetFileData(path.c_str(), 0);
  ASSERT_NE(h, nullptr);
  auto* fd = static_cast<FILEDATA32*>(GlobalLock(h));
  EXPECT_EQ(fd->main.nColorType, CT_VECTOR);
  EXPECT_EQ(fd->main.nBits, 24);
  EXPECT_EQ(fd->main.nWidth, 80);
  EXPECT_EQ(fd->bThumbnail, 1);
  EXPECT_EQ(fd->thumb.nWidth, -1);
  GlobalUnlock(h);

  g_nVectorCalls = 0;
  HBUF32 buf = 0;
  ASSERT_GT(qfFileReadVector(h, &buf, [](int, int, int) { ++g_nVectorCalls; return 1; }, 0), 0);
  ASSERT_NE(buf, 0u);
  EXPECT_EQ(g_nVectorCalls, 1);
  int w = 0, hh = 0, bytes = 0;
  ASSERT_NE(buf32GetWHU(buf, &w, &hh, &bytes), 0);
  EXPECT_EQ(w, 80);
  EXPECT_EQ(hh, 40);
  BYTE* px = nullptr;
  ASSERT_NE(buf32Lock(buf, BUFLOCK_ADDRESS, &px), 0);
  auto at = [px](int x, int y) { return qft::Rgb({px[(y * 80 + x) * 3], px[(y * 80 + x) * 3 + 1], px[(y * 80 + x) * 3 + 2]}); };
  EXPECT_EQ(at(10, 20), qft::Rgb({255, 0, 0}));
  EXPECT_EQ(at(60, 20), qft::Rgb({0, 0, 255}));
  EXPECT_EQ(at(41, 1), qft::Rgb({255, 255, 255})) << "outside the ellipse stays white";
  buf32Unlock(buf);
  spyBuf32FreeRel(buf);

  // A vector procedure that refuses leaves no buffer behind.
  buf = 0;
  EXPECT_EQ(qfFileReadVector(h, &buf, [](int, int, int) { return 0; }, 0), 0);
  EXPECT_EQ(buf, 0u);
  EXPECT_EQ(q32TestLiveBuffers(), liveBuffers);
  q32FileFreeFileData(h);

  // Read by rows, the same picture arrives as 24-bit rows; its thumbnail at any size.
  const ReadOutcome rows = ReadImageFile(path, {.bThumb = true, .cxThumb = 8, .cyThumb = 4});
  ASSERT_GT(rows.nResult, 0);
  EXPECT_EQ(rows.main.Color(10, 20), qft::Rgb({255, 0, 0}));
  EXPECT_EQ(rows.thumb.Color(1, 2), qft::Rgb({255, 0, 0}));

  // A raster file has no picture to draw.
  const Image img = qft::Pattern(24, 4, 4);
  ASSERT_EQ(WriteImageFile({.nFormat = qft::FormatId("qfo"), .path = m_dir.Path("raster.qfo"), .pImage = &img}), 1);
  HGLOBAL raster = qfFileGetFileData(m_dir.Path("raster.qfo").c_str(), 0);
  buf = 0;
  EXPECT_EQ(qfFileReadVector(raster, &buf, nullptr, 0), 0);
  EXPECT_EQ(buf, 0u);
  q32FileFreeFileData(raster);
}

HENHMETAFILE Record(const std::function<void(HDC)>& draw) {
  HDC dc = CreateEnhMetaFileA(nullptr, nullptr, nullptr, nullptr);
  draw(dc);
  return CloseEnhMetaFile(dc);
}

// Pictures that playback could not be trusted with are not stored: records whose sizes
// cannot be checked, and shapes so large (in the picture or once drawn at the stored
// size) that GDI's shape code would run for ever.
TEST_F(FileWriteTest, PicturesThatCannotBeCheckedAreRefused) {
  struct {
    const char* what;
    std::function<void(HDC)> draw;
    int w, h;
    int result;
  } const cases[] = {
    {"shapes", [](HDC dc) { Ellipse(dc, 0, 0, 30, 20); }, 30, 20, 1},
    {"shapes drawn ten times larger", [](HDC dc) { Ellipse(dc, 0, 0, 30, 20); }, 300, 200, 1},
    {"text", [](HDC dc) { TextOutA(dc, 1, 1, "text", 4); }, 20, 20, 0},
    {"a mapping change", [](HDC dc) { SetMapMode(dc, MM_TWIPS); Rectangle(dc, 0, 0, 5, 5); }, 20, 20, 0},
    {"an ellipse too large", [](HDC dc) { Ellipse(dc, -100000, -100000, 100000, 100000); }, 20, 20, 0},
    {"a dot drawn at a huge size", [](HDC dc) { Rectangle(dc, 0, 0, 3, 3); }, 60000, 200, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    HENHMETAFILE pic = Record(c.draw);
    const std::string path = m_dir.Path("picture.qfo");
    EXPECT_EQ(qft::WritePicture(path, pic, c.w, c.h, false), c.result);
    DeleteEnhMetaFile(pic);
    EXPECT_EQ(qft::FileExists(path), c.result == 1);
    DeleteFileA(path.c_str());
  }
}

// --- Results and the file that was there ---

class WriteFailureTest : public FileWriteTest {
 protected:
  void SetUp() override {
    FileWriteTest::SetUp();
    m_target = m_dir.Path("wallpaper.bmp");
    m_old = {'o', 'l', 'd', ' ', 'f', 'i', 'l', 'e'};
    qft::WriteBytes(m_target, m_old);
  }
  // The old file is intact and nothing else is in its directory.
  void ExpectUntouched() {
    EXPECT_EQ(qft::ReadBytes(m_target), m_old);
    EXPECT_EQ(m_dir.Files(), std::vector<std::string>{"wallpaper.bmp"});
  }
  WriteSpec Spec(const Image& img) { return {.nFormat = qft::FormatId("bmp"), .path = m_target, .pImage = &img}; }

  std::string m_target;
  std::vector<uint8_t> m_old;
};

TEST_F(WriteFailureTest, SuccessReplacesTheFileAndLeavesNoTemporary) {
  const Image img = qft::Pattern(24, 100, 100);
  ASSERT_EQ(WriteImageFile(Spec(img)), 1);
  EXPECT_EQ(m_dir.Files(), std::vector<std::string>{"wallpaper.bmp"});
  EXPECT_TRUE(ReadImageFile(m_target).main == img);
}

TEST_F(WriteFailureTest, ProcedureFailureGivesMinusOne) {
  const Image img = qft::Pattern(24, 100, 100);
  WriteSpec spec = Spec(img);
  spec.serve = [](int n) { return n < 2; };
  EXPECT_EQ(WriteImageFile(spec), -1);
  ExpectUntouched();

  WriteSpec nullRow = Spec(img);
  nullRow.bNullRow = true;
  EXPECT_EQ(WriteImageFile(nullRow), -1);
  ExpectUntouched();
}

TEST_F(WriteFailureTest, InjectedFailuresAfterAPartialWrite) {
  const Image img = qft::Pattern(8, 300, 300);
  for (int injected : {0, -1}) {
    SCOPED_TRACE(injected);
    q32FileTestFailNextWrite(injected);
    EXPECT_EQ(WriteImageFile(Spec(img)), injected);
    ExpectUntouched();
  }
  // One failure only: the next write goes through.
  EXPECT_EQ(WriteImageFile(Spec(img)), 1);
}

TEST_F(WriteFailureTest, FileThatCannotBeCreatedGivesZero) {
  const Image img = qft::Pattern(24, 10, 10);
  WriteSpec missingDir = Spec(img);
  missingDir.path = m_dir.Path("no-such-dir\\wallpaper.bmp");
  EXPECT_EQ(WriteImageFile(missingDir), 0);

  // A directory in the way cannot be replaced.
  CreateDirectoryA(m_dir.Path("in-the-way.bmp").c_str(), nullptr);
  WriteSpec dirTarget = Spec(img);
  dirTarget.path = m_dir.Path("in-the-way.bmp");
  EXPECT_EQ(WriteImageFile(dirTarget), 0);
  EXPECT_EQ(m_dir.Files(), (std::vector<std::string>{"in-the-way.bmp", "wallpaper.bmp"}));
  RemoveDirectoryA(m_dir.Path("in-the-way.bmp").c_str());
  ExpectUntouched();
}

TEST_F(WriteFailureTest, WhatTheFormatCannotHoldGivesZero) {
  const Image rgb = qft::Pattern(24, 10, 10);
  const Image cmyk = qft::Pattern(32, 10, 10);
  const Image odd = qft::Pattern(2, 10, 10);
  WriteSpec png = Spec(rgb);
  png.nFormat = qft::FormatId("png");
  WriteSpec unknown = Spec(rgb);
  unknown.nFormat = 0;
  WriteSpec cmykBmp = Spec(cmyk);
  cmykBmp.nColorType = CT_CMYK;
  WriteSpec twoBit = Spec(odd);
  WriteSpec noPath = Spec(rgb);
  noPath.path = "";
  for (const WriteSpec* s : {&png, &unknown, &cmykBmp, &twoBit, &noPath}) EXPECT_EQ(WriteImageFile(*s), 0);
  ExpectUntouched();

  FILEPARAMS32 params{};
  HGLOBAL h = qfFileGetFileData(nullptr, 0);
  EXPECT_EQ(qfFileWrite(h, &params, nullptr), 0);
  EXPECT_EQ(qfFileWrite(h, nullptr, [](void*, int, int, int, int, int, int, int) -> BYTE** { return nullptr; }), 0);
  EXPECT_EQ(qfFileWrite(nullptr, &params, [](void*, int, int, int, int, int, int, int) -> BYTE** { return nullptr; }), 0);
  q32FileFreeFileData(h);
}

// Every write that gives 0 leaves its cause as the thread's last error, and the file that
// was there as it was.
TEST_F(WriteFailureTest, EveryFailureLeavesItsCause) {
  const Image rgb = qft::Pattern(24, 10, 10);
  const Image cmyk = qft::Pattern(32, 10, 10);
  CreateDirectoryA(m_dir.Path("in-the-way.bmp").c_str(), nullptr);
  const std::string readOnly = m_dir.Path("read-only.bmp");
  qft::WriteBytes(readOnly, m_old);
  SetFileAttributesA(readOnly.c_str(), FILE_ATTRIBUTE_READONLY);
  struct {
    const char* name;
    std::string path;
    const char* ext;
    const Image* image;
    int nColorType;
    int nInjected;  // 1: none
    DWORD dwError;
  } const cases[] = {
      {"no such folder", m_dir.Path("no-such-dir\\wallpaper.bmp"), "bmp", &rgb, -1, 1, ERROR_PATH_NOT_FOUND},
      {"a folder in the way", m_dir.Path("in-the-way.bmp"), "bmp", &rgb, -1, 1, ERROR_ACCESS_DENIED},
      {"the disk fills up", m_target, "bmp", &rgb, -1, 0, ERROR_DISK_FULL},
      {"the disk fills up, container", m_target, "qfo", &rgb, -1, 0, ERROR_DISK_FULL},
      {"a format not written", m_target, "png", &rgb, -1, 1, ERROR_NOT_SUPPORTED},
      {"CMYK in a BMP", m_target, "bmp", &cmyk, CT_CMYK, 1, ERROR_NOT_SUPPORTED},
      {"no path", "", "bmp", &rgb, -1, 1, ERROR_INVALID_NAME},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteSpec spec = Spec(*c.image);
    spec.path = c.path;
    spec.nFormat = qft::FormatId(c.ext);
    spec.nColorType = c.nColorType;
    DWORD dwError = 0;
    spec.pLastError = &dwError;
    q32FileTestFailNextWrite(c.nInjected);
    EXPECT_EQ(WriteImageFile(spec), 0);
    EXPECT_EQ(dwError, c.dwError);
  }
  EXPECT_EQ(qft::ReadBytes(readOnly), m_old);
  SetFileAttributesA(readOnly.c_str(), FILE_ATTRIBUTE_NORMAL);
  DeleteFileA(readOnly.c_str());
  RemoveDirectoryA(m_dir.Path("in-the-way.bmp").c_str());
  ExpectUntouched();

  FILEPARAMS32 params{};
  HGLOBAL h = qfFileGetFileData(nullptr, 0);
  const auto noRows = [](void*, int, int, int, int, int, int, int) -> BYTE** { return nullptr; };
  EXPECT_EQ(qfFileWrite(h, &params, nullptr), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(qfFileWrite(nullptr, &params, noRows), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  q32FileFreeFileData(h);
}

// --- A file that another program holds open ---

// Holds of tens of milliseconds with short pauses, as programs that read a fresh file
// make them, whatever they share, and one hold of over half a second: every write waits
// for its moment and leaves the whole new file.
TEST_F(WriteFailureTest, FileHeldForMomentsIsReplacedOnceLetGo) {
  const struct {
    const char* name;
    DWORD dwShare;
    DWORD dwHoldMs, dwGapMs;
  } holders[] = {
      {"a reader that shares reading", FILE_SHARE_READ, 40, 5},
      {"a reader that shares everything", FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 40, 5},
      {"a reader that holds it for 600 ms", FILE_SHARE_READ, 600, 200},
  };
  unsigned seed = 1;
  for (const auto& h : holders) {
    SCOPED_TRACE(h.name);
    support::FileHolder holder(m_target, h.dwShare, h.dwHoldMs, h.dwGapMs);
    ASSERT_FALSE(holder.Failed());
    for (int i = 0; i < 4; ++i) {
      const Image img = qft::Pattern(24, 200, 150, ++seed);
      WriteSpec spec = Spec(img);
      DWORD dwError = 0;
      spec.pLastError = &dwError;
      const ULONGLONG t0 = GetTickCount64();
      ASSERT_EQ(WriteImageFile(spec), 1) << "write " << i << " error " << dwError << " after " << GetTickCount64() - t0 << " opens " << holder.Opens();
      EXPECT_EQ(qft::ReadBytes(m_target), ExpectedBmp(img)) << "write " << i;
    }
  }
  EXPECT_EQ(m_dir.Files(), std::vector<std::string>{"wallpaper.bmp"});
}

// Programs that read the wallpaper again and again while it is replaced 200 times: one
// that shares writing and deletion (as viewers and indexers do) is never refused, and
// every read of either kind is one write's whole output. One that shares reading only
// (as the system loading the wallpaper does) may be refused between the rename and the
// close of the writer's handle, which follow each other at once; it is still served
// between the replacements.
TEST_F(WriteFailureTest, ReadersOfTheFileAreServedWhileItIsReplaced) {
  std::vector<Image> images;
  std::vector<std::vector<uint8_t>> outputs = {m_old};
  for (unsigned seed = 1; seed <= 4; ++seed) {
    images.push_back(qft::Pattern(24, 300, 200, seed));
    outputs.push_back(ExpectedBmp(images.back()));
  }
  const auto isWhole = [&outputs](const std::vector<BYTE>& bytes) {
    return std::find(outputs.begin(), outputs.end(), bytes) != outputs.end();
  };
  constexpr int kWrites = 200;
  const struct {
    const char* name;
    DWORD dwShare;
  } readers[] = {
      {"a reader that shares everything", FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE},
      {"a reader that shares reading only", FILE_SHARE_READ},
  };
  for (const auto& r : readers) {
    SCOPED_TRACE(r.name);
    qft::WriteBytes(m_target, m_old);
    support::FileReader reader(m_target, r.dwShare, isWhole);
    int nWritten = 0;
    for (int i = 0; i < kWrites; ++i) nWritten += WriteImageFile(Spec(images[i % images.size()])) == 1;
    reader.Stop();
    EXPECT_EQ(nWritten, kWrites);
    EXPECT_EQ(reader.Torn(), 0);
    EXPECT_GT(reader.Reads(), kWrites / 4) << "the reader was hardly served";
    if (r.dwShare & FILE_SHARE_DELETE) {
      EXPECT_EQ(reader.Refused(), 0) << "last refusal " << reader.LastRefusal();
    }
    std::printf("%s: %d reads, %d refused beside %d writes\n", r.name, reader.Reads(), reader.Refused(), kWrites);
  }
  EXPECT_EQ(m_dir.Files(), std::vector<std::string>{"wallpaper.bmp"});
}

// A holder that never lets go: the write gives up after the wait with the cause named,
// the old file intact and no temporary left.
TEST_F(WriteFailureTest, FileHeldPastTheWaitIsLeftAsItWas) {
  for (const char* pszFormat : {"bmp", "qfo"}) {
    SCOPED_TRACE(pszFormat);
    support::FileHolder holder(m_target, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, INFINITE, 0);
    ASSERT_FALSE(holder.Failed());
    const Image img = qft::Pattern(24, 64, 64);
    WriteSpec spec = Spec(img);
    spec.nFormat = qft::FormatId(pszFormat);
    DWORD dwError = 0;
    spec.pLastError = &dwError;
    const ULONGLONG start = GetTickCount64();
    EXPECT_EQ(WriteImageFile(spec), 0);
    EXPECT_GE(GetTickCount64() - start, qf::kReplaceWaitMs) << "gave up before the wait was over";
    EXPECT_EQ(dwError, static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    ExpectUntouched();
  }
}

// --- Temporaries ---

// While a write runs its temporary is the one file beside the target, and it cannot be
// deleted: that is what keeps other writers' sweeps off it.
TEST_F(WriteFailureTest, TheTemporaryBeingWrittenCannotBeDeleted) {
  const Image img = qft::Pattern(24, 64, 100);
  WriteSpec spec = Spec(img);
  std::vector<std::string> during;
  DWORD dwDeleteError = 0;
  spec.serve = [&](int n) {
    if (n == 1) {
      during = m_dir.Files();
      for (const std::string& name : during) {
        if (name == "wallpaper.bmp") continue;
        if (!DeleteFileA(m_dir.Path(name).c_str())) dwDeleteError = GetLastError();
      }
    }
    return true;
  };
  ASSERT_EQ(WriteImageFile(spec), 1);
  ASSERT_EQ(during.size(), 2u);
  EXPECT_EQ(during[0], "wallpaper.bmp");
  EXPECT_TRUE(during[1].size() == 24 && during[1].rfind("~qfw", 0) == 0 &&
              during[1].substr(20) == ".tmp")
      << during[1];
  EXPECT_EQ(dwDeleteError, static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  EXPECT_EQ(m_dir.Files(), std::vector<std::string>{"wallpaper.bmp"});
  EXPECT_TRUE(ReadImageFile(m_target).main == img);
}

// Temporaries that a killed writer left (closed) go with the next write into their
// folder, of either kind of file; one that a live writer holds open stays until it is
// closed, and so does every file that only looks like a temporary.
TEST_F(WriteFailureTest, TheNextWriteDeletesTheTemporariesNoWriterHolds) {
  const std::vector<std::string> stale = {"~qfw00000ABC00000001.tmp", "~QFW0000abcd0000ffff.TMP"};
  const std::vector<std::string> alike = {
      "~qfw00000ABC0000001.tmp", "~qfw00000ABC000000012.tmp", "~qfw0000ABCG00000001.tmp",
      "~qfw00000ABC00000001.tmp.bak", "x~qfw00000ABC00000001.tmp", "qf~12AB.tmp",
  };
  const std::string dirLike = "~qfw00000ABC00000002.tmp";
  const std::string held = "~qfw00000ABC00000003.tmp";
  const Image img = qft::Pattern(24, 20, 20);
  for (const char* pszFormat : {"bmp", "qfo"}) {
    SCOPED_TRACE(pszFormat);
    for (const std::string& name : stale) qft::WriteBytes(m_dir.Path(name), {'p', 'a', 'r', 't'});
    for (const std::string& name : alike) qft::WriteBytes(m_dir.Path(name), {'k', 'e', 'e', 'p'});
    ASSERT_TRUE(CreateDirectoryA(m_dir.Path(dirLike).c_str(), nullptr));
    HANDLE hHeld = CreateFileA(m_dir.Path(held).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(hHeld, INVALID_HANDLE_VALUE);

    const std::string target = m_dir.Path(std::string("written.") + pszFormat);
    WriteSpec spec = Spec(img);
    spec.nFormat = qft::FormatId(pszFormat);
    spec.path = target;
    ASSERT_EQ(WriteImageFile(spec), 1);
    std::vector<std::string> expected = alike;
    expected.insert(expected.end(), {dirLike, held, "wallpaper.bmp", "written." + std::string(pszFormat)});
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(m_dir.Files(), expected);

    // Closed, the held one goes with the next write.
    CloseHandle(hHeld);
    ASSERT_EQ(WriteImageFile(spec), 1);
    expected.erase(std::find(expected.begin(), expected.end(), held));
    EXPECT_EQ(m_dir.Files(), expected);
    EXPECT_EQ(qft::ReadBytes(m_dir.Path(alike[0])), (std::vector<uint8_t>{'k', 'e', 'e', 'p'}));

    for (const std::string& name : alike) DeleteFileA(m_dir.Path(name).c_str());
    RemoveDirectoryA(m_dir.Path(dirLike).c_str());
    DeleteFileA(target.c_str());
  }
  ExpectUntouched();
}

TEST_F(FileWriteTest, FreeingABlockDeletesThePalettesItNames) {
  HPALETTE mine = qft::MakePalette(qft::TestPalette(4));
  HPALETTE given = qft::MakePalette(qft::TestPalette(4));
  HGLOBAL h = qfFileGetFileData(nullptr, 0);
  auto* fd = static_cast<FILEDATA32*>(GlobalLock(h));
  fd->main.hPalette = given;
  fd->thumb.hPalette = given;   // one palette named twice is deleted once
  GlobalUnlock(h);
  EXPECT_EQ(q32FileFreeFileData(h), 1);
  WORD n = 0;
  EXPECT_EQ(GetObjectA(given, sizeof(n), &n), 0);

  // A caller that clears the words keeps its palette.
  h = qfFileGetFileData(nullptr, 0);
  fd = static_cast<FILEDATA32*>(GlobalLock(h));
  fd->main.hPalette = mine;
  fd->main.hPalette = nullptr;
  GlobalUnlock(h);
  EXPECT_EQ(q32FileFreeFileData(h), 1);
  EXPECT_EQ(GetObjectA(mine, sizeof(n), &n), static_cast<int>(sizeof(n)));
  DeleteObject(mine);
  EXPECT_EQ(q32FileFreeFileData(h), 0) << "a freed block is not freed twice";
}

}  // namespace
