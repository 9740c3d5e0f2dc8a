// The preview pipeline on real buffers: the working and preview buffers, what each mode
// composes, the cached tile size, and what every failure leaves behind.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "pixels.h"
#include "platform/scratch_testing.h"
#include "q32base_testing.h"
#include "q32comm_testing.h"
#include "support/buffer_leaks.h"
#include "support/buffers.h"
#include "support/error_log.h"
#include "support/palette.h"
#include "wallpaper/wallpaper.h"

using pixels::Get;
using support::TestBuffer;

namespace {

constexpr COLORREF kBackground = RGB(10, 20, 30);
constexpr COLORREF kDesktop = RGB(200, 100, 50);
constexpr COLORREF kPatternInk = RGB(1, 2, 3);

// A palette the test owns; null for none.
struct TestPalette {
  explicit TestPalette(HPALETTE h) : hPal(h) {}
  ~TestPalette() {
    if (hPal) DeleteObject(hPal);
  }
  HPALETTE get() const { return hPal; }
  HPALETTE hPal;
};

// A 1024 x 768 screen in a 120 x 90 screen area, no window, no desktop pattern.
class Preview : public support::BufferLeakTest {
 protected:
  void SetUp() override {
    q32TestFailAlloc(0);
    TestFailScratch(0);
    c32TestLogClear();
    BufferLeakTest::SetUp();
  }
  void TearDown() override {
    q32TestFailAlloc(0);
    TestFailScratch(0);
    wp.ReleasePreview();
    wp.Reset();
    BufferLeakTest::TearDown();
  }

  // Attaches a w x h source of distinct pixels and settles the colours and geometry.
  void Attach(TestBuffer& src, int w, int h, int nBits = 24, HPALETTE hPal = nullptr) {
    ASSERT_TRUE(buf32Alloc(src.out(), nBits, w, h, 0, 0));
    pixels::Fill(src.get(), 7);
    ASSERT_EQ(wp.AttachBuffer("preview.bmp", src.get(), hPal), 1);
    wp.ReleaseBuffer(&wp.m_hPattern);
    wp.m_cxScreen = 1024;
    wp.m_cyScreen = 768;
    wp.m_rcScreen = {0, 0, 120, 90};
    wp.m_crBackground = kBackground;
    wp.m_crDesktop = kDesktop;
    wp.m_crPattern = kPatternInk;
  }

  // The working buffer scaled to w x h by the library: what the modes place.
  support::Pixels WorkScaled(int w, int h) {
    SIZE size = {w, h};
    TestBuffer out;
    EXPECT_TRUE(q32BufferResampleEx(&size, wp.m_hWork, out.out(), 0, nullptr, 2));
    return support::ReadPixels(out.get());
  }

  CWallPaper wp;
};

TEST_F(Preview, PrepareWorkMakesBothBuffersAt24Bits) {
  const struct {
    int w, h, nBits;
    bool bPalette;
    int cxWork, cyWork;
  } cases[] = {
      {300, 200, 24, false, 120, 90},  // smaller than the area: work is the area
      {2048, 1536, 24, false, 240, 180},
      {2048, 100, 8, true, 240, 90},   // paletted: converted through its palette
      {40, 30, 8, false, 120, 90},     // grey
      {64, 48, 1, false, 120, 90},
      {64, 48, 16, false, 120, 90},
  };
  for (const auto& c : cases) {
    TestBuffer src;
    TestPalette pal(c.bPalette ? support::MakePalette(256) : nullptr);
    Attach(src, c.w, c.h, c.nBits, pal.get());
    wp.m_nMode = WPMODE_CENTER;
    wp.PrepareWork(FALSE);
    const support::Shape work = support::ShapeOf(wp.m_hWork);
    const support::Shape preview = support::ShapeOf(wp.m_hPreview);
    EXPECT_EQ(work.nBits, 24) << c.w << " x " << c.h << " at " << c.nBits;
    EXPECT_EQ(work.cx, c.cxWork) << c.w << " x " << c.h;
    EXPECT_EQ(work.cy, c.cyWork) << c.w << " x " << c.h;
    EXPECT_EQ(preview.nBits, 24);
    EXPECT_EQ(preview.cx, 120);
    EXPECT_EQ(preview.cy, 90);
    wp.ReleasePreview();
    EXPECT_EQ(wp.m_hWork, 0u);
    EXPECT_EQ(wp.m_hPreview, 0u);
    wp.Reset();
  }
}

TEST_F(Preview, PrepareWorkWithoutSourceDoesNothing) {
  wp.m_rcScreen = {0, 0, 120, 90};
  wp.PrepareWork(FALSE);
  EXPECT_EQ(wp.m_hWork, 0u);
  EXPECT_EQ(wp.m_hPreview, 0u);
  EXPECT_EQ(wp.RenderPreview(), 1);
}

TEST_F(Preview, ColourOnlyShowsTheDesktopColourAndPattern) {
  TestBuffer src;
  Attach(src, 300, 200);
  wp.m_nMode = WPMODE_COLORONLY;
  wp.PrepareWork(FALSE);
  const support::Pixels plain = support::ReadPixels(wp.m_hPreview);
  for (int y = 0; y < 90; ++y)
    for (int x = 0; x < 120; ++x) ASSERT_EQ(plain.Rgb(x, y), 0xC86432u) << x << "," << y;

  // With a pattern the set bits show in the window-text colour over the desktop colour.
  const BYTE pattern[8] = {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01};
  std::memcpy(wp.m_abPattern, pattern, 8);
  ASSERT_TRUE(buf32Alloc(&wp.m_hPattern, 24, 8, 8, 0, 0));
  wp.RenderPreview();
  const support::Pixels patterned = support::ReadPixels(wp.m_hPreview);
  for (int y = 0; y < 90; ++y)
    for (int x = 0; x < 120; ++x)
      ASSERT_EQ(patterned.Rgb(x, y), (x % 8 == y % 8) ? 0x010203u : 0xC86432u) << x << "," << y;
}

TEST_F(Preview, CentredImageOverTheBackgroundOrStretched) {
  TestBuffer src;
  Attach(src, 300, 200);  // 35 x 23 at preview scale
  wp.m_nMode = WPMODE_CENTER;
  wp.PrepareWork(FALSE);
  ASSERT_EQ(wp.m_cxScaled, 35);
  ASSERT_EQ(wp.m_cyScaled, 23);
  const support::Pixels image = WorkScaled(35, 23);
  const support::Pixels shown = support::ReadPixels(wp.m_hPreview);
  // (120 - 35) / 2 = 42, (90 - 23) / 2 = 33.
  for (int y = 0; y < 90; ++y) {
    for (int x = 0; x < 120; ++x) {
      const bool inside = x >= 42 && x < 77 && y >= 33 && y < 56;
      const uint32_t want = inside ? image.Rgb(x - 42, y - 33) : 0x0A141Eu;
      ASSERT_EQ(shown.Rgb(x, y), want) << x << "," << y;
    }
  }

  // Fit: the working buffer stretched over the whole area, a buffer of its own.
  wp.m_bFit = TRUE;
  wp.RenderPreview();
  const support::Pixels stretched = WorkScaled(120, 90);
  const support::Pixels fitted = support::ReadPixels(wp.m_hPreview);
  ASSERT_EQ(fitted.cx, 120);
  ASSERT_EQ(fitted.cy, 90);
  EXPECT_EQ(fitted.data, stretched.data);
}

TEST_F(Preview, LargeCentredImageIsCutOnBothSides) {
  TestBuffer src;
  Attach(src, 2048, 1536);  // 240 x 180 at preview scale
  wp.m_nMode = WPMODE_CENTER;
  wp.PrepareWork(FALSE);
  const support::Pixels image = WorkScaled(240, 180);
  const support::Pixels shown = support::ReadPixels(wp.m_hPreview);
  for (int y = 0; y < 90; ++y)
    for (int x = 0; x < 120; ++x) ASSERT_EQ(shown.Rgb(x, y), image.Rgb(x + 60, y + 45));
}

// Pixel (x, y) of tiles tw x th repeated from (0, 0), every other one mirrored in the
// directions that the flags name.
uint32_t TiledPixel(const support::Pixels& tile, WORD wFlip, int x, int y) {
  const int tw = tile.cx, th = tile.cy;
  int tx = x % tw, ty = y % th;
  if ((wFlip & WPFLIP_HORZ) && (x / tw) % 2 == 1) tx = tw - 1 - tx;
  if ((wFlip & WPFLIP_VERT) && (y / th) % 2 == 1) ty = th - 1 - ty;
  return tile.Rgb(tx, ty);
}

TEST_F(Preview, TilesRepeatWithEveryFlip) {
  const WORD flips[] = {0, WPFLIP_HORZ, WPFLIP_VERT, WPFLIP_HORZ | WPFLIP_VERT};
  for (bool bFit : {false, true}) {
    for (WORD wFlip : flips) {
      TestBuffer src;
      Attach(src, 300, 200);
      wp.m_nMode = WPMODE_TILE;
      wp.m_bFit = bFit;
      wp.m_wFlip = wFlip;
      wp.PrepareWork(FALSE);
      // Without fit the scaled image (35 x 23); with fit 256 x 192 at preview scale.
      const int tw = bFit ? 30 : 35;
      const int th = bFit ? 22 : 23;
      const support::Pixels tile = WorkScaled(tw, th);
      const support::Pixels shown = support::ReadPixels(wp.m_hPreview);
      for (int y = 0; y < 90; ++y)
        for (int x = 0; x < 120; ++x)
          ASSERT_EQ(shown.Rgb(x, y), TiledPixel(tile, wFlip, x, y))
              << "flip " << wFlip << " fit " << bFit << " at " << x << "," << y;
      if (bFit) {
        EXPECT_EQ(wp.m_cxTile, 256);
        EXPECT_EQ(wp.m_cyTile, 192);
      }
      wp.ReleasePreview();
      wp.Reset();
    }
  }
}

TEST_F(Preview, FittedTileSizeIsKeptUntilThePreviewIsReleased) {
  TestBuffer src;
  Attach(src, 300, 200);
  wp.m_nMode = WPMODE_TILE;
  wp.m_bFit = TRUE;
  wp.PrepareWork(FALSE);
  ASSERT_EQ(wp.m_cxTile, 256);
  // A size already known is used as it is, across other changes.
  wp.m_cxTile = 512;
  wp.m_wFlip = WPFLIP_HORZ;
  wp.RenderPreview();
  EXPECT_EQ(wp.m_cxTile, 512);
  const support::Pixels tile = WorkScaled(60, 22);
  const support::Pixels shown = support::ReadPixels(wp.m_hPreview);
  for (int x = 0; x < 120; ++x) ASSERT_EQ(shown.Rgb(x, 5), TiledPixel(tile, WPFLIP_HORZ, x, 5));
  wp.ReleasePreview();
  EXPECT_EQ(wp.m_cxTile, 0);
  EXPECT_EQ(wp.m_cyTile, 0);
}

TEST_F(Preview, UserOffsetsPlaceTheImage) {
  const struct {
    int nOffsetX, nOffsetY;
    int x0, y0;  // the offsets at preview scale, truncated toward zero
  } cases[] = {
      {100, 200, 11, 23},    // inside
      {900, 700, 105, 82},   // across the bottom right
      {-100, -50, -11, -5},  // across the top left
      {2000, 0, 234, 0},     // wholly off to the right
      {-400, 0, -46, 0},     // wholly off to the left (the image is 35 wide)
  };
  for (const auto& c : cases) {
    TestBuffer src;
    Attach(src, 300, 200);
    wp.m_nMode = WPMODE_USER;
    wp.m_bFit = TRUE;  // no effect here
    wp.m_nOffsetX = c.nOffsetX;
    wp.m_nOffsetY = c.nOffsetY;
    wp.PrepareWork(FALSE);
    const support::Pixels image = WorkScaled(35, 23);
    const support::Pixels shown = support::ReadPixels(wp.m_hPreview);
    for (int y = 0; y < 90; ++y) {
      for (int x = 0; x < 120; ++x) {
        const int ix = x - c.x0, iy = y - c.y0;
        const bool inside = ix >= 0 && ix < 35 && iy >= 0 && iy < 23;
        ASSERT_EQ(shown.Rgb(x, y), inside ? image.Rgb(ix, iy) : 0x0A141Eu)
            << c.nOffsetX << "," << c.nOffsetY << " at " << x << "," << y;
      }
    }
    wp.ReleasePreview();
    wp.Reset();
  }
}

TEST_F(Preview, AModeBeyondTheFourShowsCentred) {
  TestBuffer src;
  Attach(src, 300, 200);
  wp.m_nMode = WPMODE_CENTER;
  wp.PrepareWork(FALSE);
  const support::Pixels centred = support::ReadPixels(wp.m_hPreview);
  wp.m_nMode = 7;
  wp.m_nOffsetX = 500;  // would move a user-defined image
  wp.RenderPreview();
  EXPECT_EQ(support::ReadPixels(wp.m_hPreview).data, centred.data);
}

TEST_F(Preview, AFailedStepInPrepareWorkLeavesNoBuffer) {
  // Each allocation of the library in turn (the resample, the conversion, the preview,
  // the first render's temporary) is made to fail, until one run succeeds.
  for (WORD wFlip : {WORD{0}, WORD{WPFLIP_HORZ | WPFLIP_VERT}}) {
    bool bSucceeded = false;
    for (int n = 1; n < 20 && !bSucceeded; ++n) {
      TestBuffer src;
      Attach(src, 300, 200);
      wp.m_nMode = WPMODE_TILE;
      wp.m_wFlip = wFlip;
      const int nLive = q32TestLiveBuffers();
      q32TestFailAlloc(n);
      try {
        wp.PrepareWork(FALSE);
        bSucceeded = true;
      } catch (int e) {
        EXPECT_EQ(e, -1);
        EXPECT_EQ(wp.m_hWork, 0u) << "failure " << n;
        EXPECT_EQ(wp.m_hPreview, 0u) << "failure " << n;
        EXPECT_EQ(q32TestLiveBuffers(), nLive) << "failure " << n;
      }
      q32TestFailAlloc(0);
      EXPECT_EQ(q32TestLockCount(src.get()), 0);
      wp.ReleasePreview();
      wp.Reset();
    }
    EXPECT_TRUE(bSucceeded);
  }
  // The tile primitives' scratch memory fails with their own record.
  TestBuffer src;
  Attach(src, 300, 200);
  wp.m_nMode = WPMODE_TILE;
  wp.m_wFlip = WPFLIP_HORZ;
  TestFailScratch(1);
  EXPECT_THROW(wp.PrepareWork(FALSE), int);
  EXPECT_EQ(wp.m_hWork, 0u);
  EXPECT_EQ(wp.m_hPreview, 0u);
  EXPECT_TRUE(support::OneRecord(1001, 2600, 25));
}

TEST_F(Preview, AFailedUpdatePutsTheCursorBackAndKeepsThePreview) {
  TestBuffer src;
  Attach(src, 300, 200);
  wp.m_nMode = WPMODE_CENTER;
  wp.PrepareWork(FALSE);
  const HBUF32 hPreview = wp.m_hPreview;
  const HCURSOR hArrow = LoadCursor(nullptr, IDC_ARROW);
  SetCursor(hArrow);
  wp.m_nMode = WPMODE_TILE;
  q32TestFailAlloc(1);
  EXPECT_THROW(wp.UpdatePreview(FALSE), int);
  q32TestFailAlloc(0);
  EXPECT_EQ(GetCursor(), hArrow);
  EXPECT_EQ(wp.m_hPreview, hPreview);
  EXPECT_TRUE(wp.IsBufferLive(wp.m_hPreview));
  // The next change composes as if nothing had happened.
  wp.UpdatePreview(FALSE);
  const support::Pixels tile = WorkScaled(35, 23);
  EXPECT_EQ(support::ReadPixels(wp.m_hPreview).Rgb(40, 30), TiledPixel(tile, 0, 40, 30));
}

}  // namespace
