// The composition and the preview on a 3840 x 2160 panel scaled to 150 %, whose logical
// metrics a host that is not DPI-aware is given as 2560 x 1440 (played by the test
// surface: Wine gives every process the physical size). The object is built on the
// physical screen, and everything that follows from it is sized for that screen.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <climits>

#include "platform/screen_pixels_testing.h"
#include "wallfile_fixture.h"

namespace {

constexpr SIZE kLogical = {2560, 1440};
constexpr SIZE kPhysical = {3840, 2160};

// A 420 x 200 image. On the physical screen its fitted tile is 384 x 216 (ten of them
// across and down); on the logical one it would be 512 x 192, which divides 3840 x 2160
// in neither direction.
constexpr int kImageW = 420;
constexpr int kImageH = 200;

using SetContextFn = DPI_AWARENESS_CONTEXT(WINAPI*)(DPI_AWARENESS_CONTEXT);

SetContextFn SetThreadContext() {
  return reinterpret_cast<SetContextFn>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleA("user32.dll"), "SetThreadDpiAwarenessContext")));
}

class ScaledScreen : public WallFile {
 protected:
  // Before the fixture, and so its object, is built: a host thread that is not
  // DPI-aware (Wine makes threads per-monitor aware unless told otherwise).
  static void SetUpTestSuite() {
    TestScaledPrimaryScreen(&kLogical, &kPhysical);
    if (const SetContextFn pfnSet = SetThreadContext())
      s_previous = pfnSet(reinterpret_cast<DPI_AWARENESS_CONTEXT>(-1));
  }
  static void TearDownTestSuite() {
    TestScaledPrimaryScreen(nullptr, nullptr);
    if (s_previous) SetThreadContext()(s_previous);
  }
  void SetUp() override {
    ASSERT_NE(s_previous, nullptr) << "the thread could not be made DPI-unaware";
    WallFile::SetUp();
  }

  // Attaches as the fixture does, but on the screen the object read when it was built.
  void AttachOnItsScreen() {
    const int cx = wp.m_cxScreen;
    const int cy = wp.m_cyScreen;
    Attach(24, kImageW, kImageH);
    wp.m_cxScreen = cx;
    wp.m_cyScreen = cy;
  }

  // The bounding box of the preview's pixels that are not the background; empty when
  // there are none.
  RECT ImageInPreview() const {
    RECT box = {INT_MAX, INT_MAX, INT_MIN, INT_MIN};
    const uint32_t background = pixels::Rgb(kBackground);
    const SIZE size = pixels::Size(wp.m_hPreview);
    for (int y = 0; y < size.cy; ++y)
      for (int x = 0; x < size.cx; ++x) {
        if (pixels::Get(wp.m_hPreview, x, y) == background) continue;
        box = {std::min<LONG>(box.left, x), std::min<LONG>(box.top, y),
               std::max<LONG>(box.right, x + 1), std::max<LONG>(box.bottom, y + 1)};
      }
    return box.left == INT_MAX ? RECT{} : box;
  }

  static DPI_AWARENESS_CONTEXT s_previous;
};

DPI_AWARENESS_CONTEXT ScaledScreen::s_previous = nullptr;

TEST_F(ScaledScreen, TheObjectIsBuiltOnThePhysicalScreen) {
  EXPECT_EQ(wp.m_cxScreen, kPhysical.cx);
  EXPECT_EQ(wp.m_cyScreen, kPhysical.cy);
}

TEST_F(ScaledScreen, TheFileFitsTheWholePanel) {
  struct Case {
    const char* pszCase;
    int nMode;
    int cx, cy;  // the file
  } const cases[] = {
      {"centre, fit: stretched to the panel", WPMODE_CENTER, kPhysical.cx, kPhysical.cy},
      {"tile, fit: ten tiles across and down", WPMODE_TILE, 384, 216},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszCase);
    AttachOnItsScreen();
    wp.m_nMode = c.nMode;
    wp.m_bFit = TRUE;
    ASSERT_TRUE(MakesFileWithoutABox());
    BmpImage bmp;
    ASSERT_EQ(ReadBmp(m_path, &bmp), "");
    EXPECT_EQ(bmp.width, c.cx);
    EXPECT_EQ(bmp.height, c.cy);
    EXPECT_EQ(kPhysical.cx % bmp.width, 0);
    EXPECT_EQ(kPhysical.cy % bmp.height, 0);
    Detach();
  }
}

// An offset on the right half of the panel, beyond the logical screen: the image lies
// there on a canvas of the whole panel.
TEST_F(ScaledScreen, UserOffsetsLandOnThePanelsOwnPixels) {
  AttachOnItsScreen();
  wp.m_nMode = WPMODE_USER;
  wp.m_nOffsetX = 3000;
  wp.m_nOffsetY = 1800;
  ASSERT_EQ(wp.MakeWallPaperFile(), 1);
  EXPECT_EQ(wp.m_bOnScreen, 1);
  BmpImage bmp;
  ASSERT_EQ(ReadBmp(m_path, &bmp), "");
  ASSERT_EQ(bmp.width, kPhysical.cx);
  ASSERT_EQ(bmp.height, kPhysical.cy);
  struct Probe {
    int x, y;
    bool bImage;
  } const probes[] = {
      {3000, 1800, true}, {3000 + kImageW - 1, 1800 + kImageH - 1, true}, {3200, 1900, true},
      {2999, 1800, false}, {3000, 1799, false}, {3000 + kImageW, 1900, false},
      {2559, 1439, false},
  };
  for (const Probe& p : probes) {
    SCOPED_TRACE(testing::Message() << p.x << "," << p.y);
    EXPECT_EQ(bmp.Rgb(p.x, p.y),
              p.bImage ? SourceRgb(p.x - 3000, p.y - 1800) : BackgroundRgb(p.x, p.y, false));
  }
}

// A screen area of 192 x 108 shows the panel at a twentieth: the user's image at
// (150, 90), 21 x 10 pixels, and fitted tiles 19 x 10 pixels apart.
TEST_F(ScaledScreen, ThePreviewShowsThePanelScaledDown) {
  AttachOnItsScreen();
  wp.m_rcScreen = {0, 0, 192, 108};
  wp.m_nMode = WPMODE_USER;
  wp.m_nOffsetX = 3000;
  wp.m_nOffsetY = 1800;
  wp.PrepareWork(FALSE);
  EXPECT_FLOAT_EQ(wp.m_fScaleX, 0.05f);
  EXPECT_FLOAT_EQ(wp.m_fScaleY, 0.05f);
  const RECT box = ImageInPreview();
  EXPECT_EQ(box.left, 150);
  EXPECT_EQ(box.top, 90);
  EXPECT_EQ(box.right, 171);
  EXPECT_EQ(box.bottom, 100);

  wp.m_nMode = WPMODE_TILE;
  wp.m_bFit = TRUE;
  wp.UpdatePreview(FALSE);
  EXPECT_EQ(wp.m_cxTile, 384);
  EXPECT_EQ(wp.m_cyTile, 216);
  for (int y = 0; y + 10 < 108; ++y)
    for (int x = 0; x + 19 < 192; ++x) {
      const uint32_t v = pixels::Get(wp.m_hPreview, x, y);
      ASSERT_EQ(pixels::Get(wp.m_hPreview, x + 19, y), v) << x << "," << y;
      ASSERT_EQ(pixels::Get(wp.m_hPreview, x, y + 10), v) << x << "," << y;
    }
  wp.ReleasePreview();
  Detach();
}

}  // namespace
