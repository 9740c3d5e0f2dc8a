// The preview's arithmetic: scale, working size, where a scaled image goes, and where the
// screen area lies in each dialog.
#include <gtest/gtest.h>

#include "compose/preview_geometry.h"
#include "wallpaper/wallpaper.h"

namespace {

// A 1024 x 768 screen shown in a 120 x 90 area: 0.1171875 in both directions.
struct ScaleCase {
  int w, h;
  int cxScaled, cyScaled, cxWork, cyWork;
};

TEST(PreviewScale, ScaledSizeAndWorkingSize) {
  const ScaleCase cases[] = {
      {100, 100, 11, 11, 120, 90},      // smaller than the area: the work is the area
      {2048, 1536, 240, 180, 240, 180},  // larger: the work is the scaled image
      {5, 5, 1, 1, 120, 90},            // never 0 a side
      {1, 6000, 1, 703, 120, 703},      // one side beyond the area
  };
  for (const ScaleCase& c : cases) {
    const PreviewScale s = ComputeScaleFor(120, 90, 1024, 768, c.w, c.h);
    EXPECT_FLOAT_EQ(s.fScaleX, 0.1171875f);
    EXPECT_FLOAT_EQ(s.fScaleY, 0.1171875f);
    EXPECT_EQ(s.cxScaled, c.cxScaled) << c.w << " x " << c.h;
    EXPECT_EQ(s.cyScaled, c.cyScaled) << c.w << " x " << c.h;
    EXPECT_EQ(s.cxWork, c.cxWork) << c.w << " x " << c.h;
    EXPECT_EQ(s.cyWork, c.cyWork) << c.w << " x " << c.h;
  }
}

struct CopyCase {
  const char* what;
  PreviewCopy got;
  PreviewCopy want;
};

TEST(PreviewPlacement, CentredAndPlacedCopies) {
  const CopyCase cases[] = {
      {"11 x 11 centred in 120 x 90", CenteredCopy(120, 90, 11, 11), {0, 0, 11, 11, 54, 39}},
      // 240 x 180 centred: cut on both sides, the middle 120 x 90 at the corner.
      {"240 x 180 centred", CenteredCopy(120, 90, 240, 180), {60, 45, 120, 90, 0, 0}},
      // W - w = -5 truncates to -2: two pixels cut on the left, three on the right.
      {"125 wide centred", CenteredCopy(120, 90, 125, 10), {2, 0, 120, 10, 0, 40}},
      {"placed inside", PlacedCopy(120, 90, 10, 20, 30, 40), {0, 0, 30, 40, 10, 20}},
      {"placed across the top left", PlacedCopy(120, 90, -5, -7, 30, 40), {5, 7, 25, 33, 0, 0}},
      {"placed across the bottom right", PlacedCopy(120, 90, 100, 80, 30, 40),
       {0, 0, 20, 10, 100, 80}},
  };
  for (const CopyCase& c : cases) {
    EXPECT_EQ(c.got.sx, c.want.sx) << c.what;
    EXPECT_EQ(c.got.sy, c.want.sy) << c.what;
    EXPECT_EQ(c.got.cx, c.want.cx) << c.what;
    EXPECT_EQ(c.got.cy, c.want.cy) << c.what;
    EXPECT_EQ(c.got.dx, c.want.dx) << c.what;
    EXPECT_EQ(c.got.dy, c.want.dy) << c.what;
    EXPECT_FALSE(c.got.Empty()) << c.what;
  }
  // Wholly off the area, on each side, and offsets at the int limits.
  EXPECT_TRUE(PlacedCopy(120, 90, 120, 0, 30, 40).Empty());
  EXPECT_TRUE(PlacedCopy(120, 90, -30, 0, 30, 40).Empty());
  EXPECT_TRUE(PlacedCopy(120, 90, 0, 90, 30, 40).Empty());
  EXPECT_TRUE(PlacedCopy(120, 90, 0, -40, 30, 40).Empty());
  EXPECT_TRUE(PlacedCopy(120, 90, 2147483647, 0, 30, 40).Empty());
  EXPECT_TRUE(PlacedCopy(120, 90, -2147483647 - 1, 0, 30, 40).Empty());
}

TEST(PreviewPlacement, FittedTilesAreTruncatedAtPreviewScale) {
  CWallPaper wp;
  wp.m_cxScreen = 1024;
  wp.m_cyScreen = 768;
  // 300 x 200 fits tiles of 256 x 192; at 0.1171875 that is 30 x 22.5, kept as 30 x 22.
  const int cxTile = wp.FitTileSize(300, 1024);
  const int cyTile = wp.FitTileSize(200, 768);
  EXPECT_EQ(cxTile, 256);
  EXPECT_EQ(cyTile, 192);
  EXPECT_EQ(ScaledTileSide(cxTile, 0.1171875f), 30);
  EXPECT_EQ(ScaledTileSide(cyTile, 0.1171875f), 22);
  EXPECT_EQ(ScaledTileSide(3, 0.1171875f), 1);
}

TEST(PreviewGeometry, ScreenAreaInEachDialog) {
  // The modal dialog's fixed margins.
  const RECT dlg = DialogScreenRect({10, 20, 210, 180});
  EXPECT_EQ(dlg.left, 28);
  EXPECT_EQ(dlg.top, 36);
  EXPECT_EQ(dlg.right, 191);
  EXPECT_EQ(dlg.bottom, 141);
  // The panel's monitor picture: a tenth in, 0.8 wide, 0.625 high.
  const RECT panel = PanelScreenRect({0, 0, 200, 150});
  EXPECT_EQ(panel.left, 20);
  EXPECT_EQ(panel.top, 15);
  EXPECT_EQ(panel.right - panel.left, 160);
  EXPECT_EQ(panel.bottom - panel.top, 93);
  // A placeholder that starts left of the panel, as in a panel narrower than 140 pixels.
  const RECT narrow = PanelScreenRect({-13, 4, 127, 144});
  EXPECT_EQ(narrow.left, 1);
  EXPECT_EQ(narrow.top, 18);
  EXPECT_EQ(narrow.right, 113);
  EXPECT_EQ(narrow.bottom, 105);
}

TEST(PreviewGeometry, ModesBeyondTheFourShowCentred) {
  const struct {
    int nMode, nShown;
  } cases[] = {{WPMODE_COLORONLY, WPMODE_COLORONLY}, {WPMODE_CENTER, WPMODE_CENTER},
               {WPMODE_TILE, WPMODE_TILE},           {WPMODE_USER, WPMODE_USER},
               {4, WPMODE_CENTER},                   {-1, WPMODE_CENTER},
               {1000, WPMODE_CENTER}};
  for (const auto& c : cases) EXPECT_EQ(PreviewMode(c.nMode), c.nShown) << c.nMode;
}

}  // namespace
