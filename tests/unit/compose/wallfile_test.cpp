// The final composition: the wallpaper file of every mode, read back from the Windows
// directory, and every failure with its message and its buffers released.
#include <gtest/gtest.h>

#include <windows.h>

#include <climits>
#include <cstdio>
#include <utility>
#include <cstring>
#include <string>
#include <vector>

#include "platform/guards.h"
#include "support/box_catcher.h"
#include "support/buffers.h"
#include "support/error_log.h"
#include "support/file_holder.h"
#include "ui/failures.h"
#include "wallfile_fixture.h"

using pixels::Code;
using support::AppName;
using support::BoxCatcher;

namespace {

// ---- Every mode ---------------------------------------------------------------------

TEST_F(WallFile, ColourOnlyWritesNoFile) {
  Attach(24, 300, 200);
  wp.m_nMode = WPMODE_COLORONLY;
  wp.m_crDesktop = 0x00123456;
  BoxCatcher boxes;
  EXPECT_EQ(MakeWallPaperFileOrTell(wp), 1);
  EXPECT_FALSE(FileExists());
  EXPECT_EQ(wp.m_crBackground, 0x00123456u);
  EXPECT_TRUE(boxes.Boxes().empty());
}

struct ModeCase {
  const char* name;
  int mode;
  BOOL fit;
  WORD flip;
  int bits, w, h;
  int fileW, fileH;
  bool exact;  // the file holds the source's own pixels (no resampling)
};

TEST_F(WallFile, EveryModeShapesTheFile) {
  const ModeCase cases[] = {
      {"centre", WPMODE_CENTER, FALSE, 0, 24, 300, 200, 300, 200, true},
      {"centre, 8 bits", WPMODE_CENTER, FALSE, 0, 8, 300, 200, 300, 200, true},
      {"centre, fit", WPMODE_CENTER, TRUE, 0, 24, 300, 200, 1024, 768, false},
      {"unknown mode is centre", 7, TRUE, WPFLIP_HORZ, 24, 300, 200, 1024, 768, false},
      {"tile", WPMODE_TILE, FALSE, 0, 24, 300, 200, 300, 200, true},
      {"tile, flip h", WPMODE_TILE, FALSE, WPFLIP_HORZ, 24, 300, 200, 600, 200, true},
      {"tile, flip v, 8 bits", WPMODE_TILE, FALSE, WPFLIP_VERT, 8, 300, 200, 300, 400, true},
      {"tile, both, 1 bit", WPMODE_TILE, FALSE, WPFLIP_HORZ | WPFLIP_VERT, 1, 37, 5, 74, 10,
       true},
      {"tile, fit", WPMODE_TILE, TRUE, 0, 24, 300, 200, 256, 192, false},
      {"tile, fit, flip h", WPMODE_TILE, TRUE, WPFLIP_HORZ, 24, 300, 200, 512, 192, false},
      {"tile, fit, both", WPMODE_TILE, TRUE, WPFLIP_HORZ | WPFLIP_VERT, 24, 300, 200, 512, 384,
       false},
      {"tile as wide as the screen", WPMODE_TILE, FALSE, WPFLIP_HORZ, 24, 1024, 50, 1024, 50,
       true},
  };
  for (const ModeCase& c : cases) {
    SCOPED_TRACE(c.name);
    Attach(c.bits, c.w, c.h);
    wp.m_cxTile = wp.m_cyTile = 0;
    wp.m_nMode = c.mode;
    wp.m_bFit = c.fit;
    wp.m_wFlip = c.flip;
    ASSERT_TRUE(MakesFileWithoutABox());
    BmpImage bmp;
    ASSERT_EQ(ReadBmp(m_path, &bmp), "");
    ASSERT_EQ(bmp.width, c.fileW);
    ASSERT_EQ(bmp.height, c.fileH);
    if (c.exact) {
      EXPECT_EQ(bmp.bits, c.bits);
    }
    // Each mirrored half is the other turned over; without resampling every pixel is
    // the source's.
    const bool h = bmp.width > c.w && !c.fit, v = bmp.height > c.h && !c.fit;
    for (int y = 0; y < bmp.height; ++y)
      for (int x = 0; x < bmp.width; ++x) {
        if (c.exact) {
          const int sx = h && x >= c.w ? 2 * c.w - 1 - x : x;
          const int sy = v && y >= c.h ? 2 * c.h - 1 - y : y;
          ASSERT_EQ(FilePixel(bmp, x, y), SourcePixel(sx, sy)) << x << "," << y;
        } else if (c.flip && c.mode == WPMODE_TILE) {
          const int mx = (c.flip & WPFLIP_HORZ) ? bmp.width - 1 - x : x;
          const int my = (c.flip & WPFLIP_VERT) ? bmp.height - 1 - y : y;
          ASSERT_EQ(bmp.Rgb(x, y), bmp.Rgb(mx, my)) << x << "," << y;
        }
      }
    if (c.mode == WPMODE_TILE && c.fit) {
      EXPECT_EQ(wp.m_cxTile, 256);
      EXPECT_EQ(wp.m_cyTile, 192);
    }
    Detach();
  }
}

TEST_F(WallFile, FittedTileSizeIsCachedUntilReset) {
  Attach(24, 300, 200);
  wp.m_nMode = WPMODE_TILE;
  wp.m_bFit = TRUE;
  // A width computed before (by the preview) is used as it is; the height is computed.
  wp.m_cxTile = 128;
  ASSERT_EQ(wp.MakeWallPaperFile(), 1);
  EXPECT_EQ(wp.m_cxTile, 128);
  EXPECT_EQ(wp.m_cyTile, 192);
  BmpImage bmp;
  ASSERT_EQ(ReadBmp(m_path, &bmp), "");
  EXPECT_EQ(bmp.width, 128);
  EXPECT_EQ(bmp.height, 192);
  // A second composition reuses both, even with a source of another size.
  Detach();
  Attach(24, 500, 100);
  wp.m_nMode = WPMODE_TILE;
  wp.m_bFit = TRUE;
  ASSERT_EQ(wp.MakeWallPaperFile(), 1);
  ASSERT_EQ(ReadBmp(m_path, &bmp), "");
  EXPECT_EQ(bmp.width, 128);
  EXPECT_EQ(bmp.height, 192);
}

// ---- Large images ---------------------------------------------------------------------

// Byte i of row y of the large sources: changes along the row and from row to row.
BYTE LargeByte(size_t i, int y) { return static_cast<BYTE>(i * 31 + (i >> 9) + y * 17); }

// Images far beyond 64 Mi pixels, centred at their own size: the file holds every row,
// each compared as it is read, without a second copy of the image in memory.
TEST_F(WallFile, ImagesOfEveryPixelCountThatBuffersHoldAreWritten) {
  const struct {
    int bits, w, h;
  } cases[] = {{24, 9000, 9000}, {8, 12000, 12000}, {1, 10000, 10000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << " x " << c.h << ", " << c.bits << " bits");
    Attach(c.bits, c.w, c.h, false);
    const size_t stride = support::Stride(c.bits, c.w);
    {
      CBufferLock lock(m_hSrc, BUFLOCK_ADDRESS);
      ASSERT_NE(lock.Address(), nullptr);
      for (int y = 0; y < c.h; ++y) {
        BYTE* row = lock.Address() + stride * y;
        for (size_t i = 0; i < stride; ++i) row[i] = LargeByte(i, y);
      }
    }
    wp.m_nMode = WPMODE_CENTER;
    ASSERT_TRUE(MakesFileWithoutABox());

    support::BmpHeaders headers;
    ASSERT_TRUE(support::ReadBmpHeaders(m_path, &headers));
    ASSERT_EQ(headers.info.biWidth, c.w);
    ASSERT_EQ(headers.info.biHeight, c.h);
    ASSERT_EQ(headers.info.biBitCount, c.bits);
    const size_t fileStride = ((static_cast<size_t>(c.bits) * c.w + 31) / 32) * 4;
    ASSERT_EQ(headers.file.bfSize, headers.file.bfOffBits + fileStride * c.h);
    FILE* f = std::fopen(m_path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    std::fseek(f, static_cast<long>(headers.file.bfOffBits), SEEK_SET);
    std::vector<BYTE> row(fileStride);
    std::vector<BYTE> want(fileStride, 0);
    int nWrongRow = -1;
    for (int fileRow = 0; fileRow < c.h && nWrongRow < 0; ++fileRow) {
      const int y = c.h - 1 - fileRow;  // bottom-up
      for (size_t i = 0; i < stride; ++i) want[i] = LargeByte(i, y);
      if (c.bits == 24) {
        for (size_t x = 0; x < static_cast<size_t>(c.w); ++x) std::swap(want[3 * x], want[3 * x + 2]);
      }
      if (std::fread(row.data(), 1, fileStride, f) != fileStride || row != want) nWrongRow = y;
    }
    std::fclose(f);
    EXPECT_EQ(nWrongRow, -1) << "first wrong row";
    Detach();
  }
}

// ---- User-defined placement -----------------------------------------------------------

TEST_F(WallFile, UserModePlacesTheImageOnTheDesktopBackground) {
  const BYTE kPattern[8] = {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0xFF};
  const struct {
    int x, y;
    bool pattern;
    int bits;
  } cases[] = {
      {900, 700, false, 24},  // only the top-left 124 x 68 pixels show
      {900, 700, true, 24},
      {-100, -50, true, 24},  // the pixels from (100, 50) on appear at (0, 0)
      {362, 284, false, 24},
      {10, 20, true, 8},      // converted to 24 bits through the palette
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "at " << c.x << "," << c.y << " pattern " << c.pattern
                                    << ", " << c.bits << " bits");
    Attach(c.bits, 300, 200);
    wp.m_nMode = WPMODE_USER;
    wp.m_bFit = TRUE;  // no effect here
    wp.m_nOffsetX = c.x;
    wp.m_nOffsetY = c.y;
    wp.m_bOnScreen = 0;
    if (c.pattern) UsePattern(kPattern);
    const int live = q32TestLiveBuffers();
    ASSERT_TRUE(MakesFileWithoutABox());
    EXPECT_EQ(wp.m_bOnScreen, 1);
    EXPECT_EQ(q32TestLiveBuffers(), live) << "converted copy or canvas left";
    BmpImage bmp;
    ASSERT_EQ(ReadBmp(m_path, &bmp), "");
    ASSERT_EQ(bmp.width, 1024);
    ASSERT_EQ(bmp.height, 768);
    ASSERT_EQ(bmp.bits, 24);
    for (int y = 0; y < 768; ++y)
      for (int x = 0; x < 1024; ++x) {
        const int sx = x - c.x, sy = y - c.y;
        const bool inside = sx >= 0 && sx < 300 && sy >= 0 && sy < 200;
        const uint32_t want = inside ? SourceRgb(sx, sy) : BackgroundRgb(x, y, c.pattern);
        ASSERT_EQ(bmp.Rgb(x, y), want) << x << "," << y;
      }
    Detach();
  }
}

TEST_F(WallFile, UserModeWhollyOffTheScreenWritesNoFile) {
  const POINT offsets[] = {{1024, 0}, {-300, 0}, {0, 768}, {0, -200},
                           {INT_MAX - 10, INT_MAX - 10}, {INT_MIN, 0}};
  for (const POINT& at : offsets) {
    SCOPED_TRACE(testing::Message() << at.x << "," << at.y);
    Attach(24, 300, 200);
    wp.m_nMode = WPMODE_USER;
    wp.m_nOffsetX = at.x;
    wp.m_nOffsetY = at.y;
    wp.m_bOnScreen = 1;
    EXPECT_EQ(wp.MakeWallPaperFile(), 1);
    EXPECT_EQ(wp.m_bOnScreen, 0);
    EXPECT_FALSE(FileExists());
    Detach();
  }
}

// ---- Failures -------------------------------------------------------------------------

constexpr char kDiskBox[] = "Writing error! Please check available disk space.";
constexpr char kMemoryBox[] = "Insufficient memory.";

struct FailureCase {
  const char* name;
  int mode;
  BOOL fit;
  WORD flip;
  int bits;
  int failAlloc;    // the n-th buffer allocation fails (0: none)
  int failScratch;  // the n-th scratch allocation fails
  int failWrite;    // the next file write returns this (1: none)
  const char* box;  // the message shown once, or none
};

TEST_F(WallFile, EveryFailureReturnsZeroAndReleasesItsBuffers) {
  const FailureCase cases[] = {
      {"conversion to 24 bits", WPMODE_USER, FALSE, 0, 8, 1, 0, 1, nullptr},
      {"canvas after conversion", WPMODE_USER, FALSE, 0, 8, 2, 0, 1, nullptr},
      {"canvas", WPMODE_USER, FALSE, 0, 24, 1, 0, 1, nullptr},
      {"tile size list", WPMODE_TILE, TRUE, 0, 24, 0, 1, 1, nullptr},
      {"resampling to the screen", WPMODE_CENTER, TRUE, 0, 24, 1, 0, 1, nullptr},
      {"resampling to the tile", WPMODE_TILE, TRUE, WPFLIP_HORZ, 24, 1, 0, 1, nullptr},
      // Memory running out while the file is made is told as such, not as the disk.
      {"mirror tile", WPMODE_TILE, FALSE, WPFLIP_HORZ, 24, 1, 0, 1, kMemoryBox},
      {"mirror tile after resampling", WPMODE_TILE, TRUE, WPFLIP_VERT, 24, 2, 0, 1, kMemoryBox},
      {"mirror tile scratch at 1 bit", WPMODE_TILE, FALSE, WPFLIP_HORZ, 1, 0, 1, 1, kMemoryBox},
      {"the writer's source record", WPMODE_CENTER, FALSE, 0, 24, 0, 1, 1, kMemoryBox},
      {"the writer's row memory", WPMODE_CENTER, FALSE, 0, 24, 0, 2, 1, kMemoryBox},
      {"write fails", WPMODE_CENTER, FALSE, 0, 24, 0, 0, 0, kDiskBox},
      {"write procedure fails", WPMODE_CENTER, TRUE, 0, 24, 0, 0, -1, kDiskBox},
      {"mirror tile written, write fails", WPMODE_TILE, TRUE, WPFLIP_HORZ | WPFLIP_VERT, 24, 0,
       0, 0, kDiskBox},
      {"canvas written, write fails", WPMODE_USER, FALSE, 0, 8, 0, 0, -1, kDiskBox},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    Attach(c.bits, 300, 200);
    wp.m_nMode = c.mode;
    wp.m_bFit = c.fit;
    wp.m_wFlip = c.flip;
    const int live = q32TestLiveBuffers();
    c32TestLogClear();
    q32TestFailAlloc(c.failAlloc);
    TestFailScratch(c.failScratch);
    q32FileTestFailNextWrite(c.failWrite);
    int result = -5;
    {
      BoxCatcher boxes;
      result = MakeWallPaperFileOrTell(wp);
      ASSERT_EQ(boxes.Boxes().size(), c.box ? 1u : 0u);
      if (c.box) {
        EXPECT_EQ(boxes.Boxes()[0].text, c.box);
        EXPECT_EQ(boxes.Boxes()[0].caption, "Quorvin " + AppName());
        EXPECT_EQ(c32TestResetCount(), 1);
      }
    }
    q32TestFailAlloc(0);
    TestFailScratch(0);
    q32FileTestFailNextWrite(1);
    EXPECT_EQ(result, 0);
    EXPECT_FALSE(FileExists());
    EXPECT_EQ(q32TestLiveBuffers(), live) << "temporary buffers left";
    EXPECT_EQ(q32TestLockCount(wp.m_hSource), 0);
    EXPECT_TRUE(buf32GetInfo(wp.m_hSource, nullptr)) << "the source itself is kept";
    Detach();
  }
}

// A wallpaper file that another program holds open past the writer's wait: the message
// names that cause, the record tells it apart from other write failures, and the file
// stays as it was.
TEST_F(WallFile, FileHeldByAnotherProgramIsToldAsInUse) {
  Attach(24, 300, 200);
  wp.m_nMode = WPMODE_CENTER;
  ASSERT_EQ(wp.MakeWallPaperFile(), 1);
  const std::vector<BYTE> before = testenv::ReadBytes(m_path);
  pixels::Fill(m_hSrc, kSeed + 1);
  c32TestLogClear();
  {
    support::FileHolder holder(m_path, FILE_SHARE_READ, INFINITE, 0);
    BoxCatcher boxes;
    EXPECT_EQ(MakeWallPaperFileOrTell(wp), 0);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text,
              "The wallpaper file is in use by another program. Please close it and try again.");
  }
  EXPECT_TRUE(support::OneRecord(4021, 2601, 1, 4));
  EXPECT_EQ(testenv::ReadBytes(m_path), before);
  // Once let go, the same composition replaces it.
  EXPECT_EQ(wp.MakeWallPaperFile(), 1);
  EXPECT_NE(testenv::ReadBytes(m_path), before);
}

// An image wider than the writer holds (65535 pixels): a message that names the size, not
// the disk, and the file as it was.
TEST_F(WallFile, ImageWiderThanTheFileHoldsIsToldAsTooLarge) {
  Attach(24, 300, 200);
  wp.m_nMode = WPMODE_CENTER;
  ASSERT_EQ(wp.MakeWallPaperFile(), 1);
  const std::vector<BYTE> before = testenv::ReadBytes(m_path);
  Attach(24, 65536, 2);  // which deletes the file: it is put back
  testenv::WriteBytes(m_path, before);
  wp.m_nMode = WPMODE_CENTER;
  c32TestLogClear();
  {
    BoxCatcher boxes;
    EXPECT_EQ(MakeWallPaperFileOrTell(wp), 0);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text,
              "The image is too large for a wallpaper file. Please use Fit in window or a smaller "
              "image.");
  }
  EXPECT_TRUE(support::OneRecord(3200, 2601, 1, 3));
  EXPECT_EQ(testenv::ReadBytes(m_path), before);
  // One pixel narrower is written.
  Attach(24, 65535, 2);
  wp.m_nMode = WPMODE_CENTER;
  EXPECT_EQ(wp.MakeWallPaperFile(), 1);
  EXPECT_NE(testenv::ReadBytes(m_path), before);
}

#if defined(_WIN64)
// Only a 64-bit host's buffer holds an image whose file would pass the 2 GB a BMP holds
// (30000 x 25000 at 24 bits, 2.25 GB, left zero: the system lends it pages it never
// fills): the file library refuses it before it writes, and the user is told so.
TEST_F(WallFile, AnImageWhoseFileWouldPass2GBIsToldAsTooLarge) {
  Attach(24, 300, 200);
  wp.m_nMode = WPMODE_CENTER;
  ASSERT_EQ(wp.MakeWallPaperFile(), 1);
  const std::vector<BYTE> before = testenv::ReadBytes(m_path);
  Attach(24, 30000, 25000, false);
  testenv::WriteBytes(m_path, before);
  wp.m_nMode = WPMODE_CENTER;
  c32TestLogClear();
  {
    BoxCatcher boxes;
    EXPECT_EQ(MakeWallPaperFileOrTell(wp), 0);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text,
              "The image is too large for a wallpaper file. Please use Fit in window or a smaller "
              "image.");
  }
  EXPECT_TRUE(support::OneRecord(4021, 2601, 1, 2));
  EXPECT_EQ(testenv::ReadBytes(m_path), before);
  // Fitted to the screen, the same image is written.
  wp.m_bFit = TRUE;
  EXPECT_EQ(wp.MakeWallPaperFile(), 1);
  EXPECT_NE(testenv::ReadBytes(m_path), before);
}
#endif

// A host buffer released before the apply, in every mode that writes a file: it fails
// without a file and without a message, as a failed conversion does.
TEST_F(WallFile, ReleasedSourceFailsWithoutAMessage) {
  const struct {
    int mode;
    BOOL fit;
    WORD flip;
  } cases[] = {{WPMODE_CENTER, FALSE, 0}, {WPMODE_TILE, FALSE, WPFLIP_HORZ}, {WPMODE_TILE, FALSE, 0},
               {WPMODE_TILE, TRUE, 0}, {WPMODE_USER, FALSE, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " fit " << c.fit << " flip " << c.flip);
    Attach(24, 30, 20);
    spyBuf32FreeRel(m_hSrc);
    m_hSrc = 0;
    wp.m_nMode = c.mode;
    wp.m_bFit = c.fit;
    wp.m_wFlip = c.flip;
    BoxCatcher boxes;
    EXPECT_EQ(MakeWallPaperFileOrTell(wp), 0);
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_FALSE(FileExists());
    Detach();
  }
}

TEST_F(WallFile, TileSizeFailureHandsItsRecordAndShowsNothing) {
  Attach(24, 300, 200);
  wp.m_nMode = WPMODE_TILE;
  wp.m_bFit = TRUE;
  c32TestLogClear();
  TestFailScratch(1);
  BoxCatcher boxes;
  EXPECT_EQ(MakeWallPaperFileOrTell(wp), 0);
  EXPECT_TRUE(boxes.Boxes().empty());
  EXPECT_TRUE(support::OneRecord(1001, 2600, 30, 1));
  EXPECT_EQ(c32TestResetCount(), 0);
}

}  // namespace
