// What the modal dialog shows on the screen: its preview buffer exactly, in every mode,
// after system changes and failures, and on a path walked with real input.
#include <gtest/gtest.h>

#include <windows.h>

#include "dialog_driver.h"
#include "entry/exports.h"
#include "layout_block.h"
#include "pixels.h"
#include "platform/instance.h"
#include "q32base_testing.h"
#include "q32comm_testing.h"
#include "screen_support.h"
#include "support/buffers.h"
#include "support/desktop_state.h"
#include "testenv.h"
#include "ui/dialog_state.h"
#include "resources/resource.h"
#include "wallpaper/wallpaper.h"

using gui::Click;
using gui::RunWithDialog;
using gui::ScreenShowsPreview;

namespace {

const bool kModuleIsThisProgram = (g_hInstance = GetModuleHandleA(nullptr), true);
const char kName[] = "wpscreen_test.bmp";

using pixels::Rrggbb;

class DialogScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    q32TestFailAlloc(0);
    ASSERT_TRUE(buf32Alloc(m_image.out(), 24, 300, 200, 0, 0));
    pixels::Fill(m_image.get(), 5);
    m_nLive = q32TestLiveBuffers();
    // No pattern unless a case sets one.
    desktop::WriteText("Pattern", "(None)");
  }
  void TearDown() override {
    q32TestFailAlloc(0);
    EXPECT_EQ(g_pDlgWallPaper, nullptr);
    EXPECT_FALSE(g_bDlgBusy);
    EXPECT_EQ(q32TestLiveBuffers(), m_nLive) << "buffers left behind";
    DeleteFileA((testenv::WindowsDir() + "\\" + kName).c_str());
  }

  int Open(int nMode, BOOL bFit, WORD wFlip, int nX, int nY,
           const std::function<void(HWND, CWallPaper&)>& script, int nOp = WPOP_DIALOG) {
    m_hLayout = hostcall::NewLayoutBlock(wFlip, nX, nY);
    params = {0, nullptr, 0, 0, nMode, bFit, m_hLayout};
    const int nResult = RunWithDialog(
        [&] {
          return SetWallPaper(nullptr, nullptr, m_image.get(), nullptr, nOp, kName, &params);
        },
        [&](HWND h) { script(h, *g_pDlgWallPaper); });
    return nResult;
  }
  WALLPAPERLAYOUT Layout() const {
    WALLPAPERLAYOUT l = {};
    hostcall::ReadLayoutBlock(params.hLayout, &l);
    return l;
  }
  void TearDownLayout() { GlobalFree(params.hLayout); }

  desktop::SavedDesktop m_saved;
  support::TestBuffer m_image;
  WALLPAPERPARAMS params = {};
  HGLOBAL m_hLayout = nullptr;
  int m_nLive = 0;
};

TEST_F(DialogScreen, ThePreviewOnTheScreenIsThePreviewBufferInEveryMode) {
  Open(WPMODE_CENTER, FALSE, 0, 0, 0, [&](HWND h, CWallPaper& wall) {
    // The screen area keeps the dialog's fixed margins inside the preview placeholder.
    EXPECT_EQ(wall.m_rcScreen.left - wall.m_rcPreview.left, 18);
    EXPECT_EQ(wall.m_rcPreview.bottom - wall.m_rcScreen.bottom, 39);
    EXPECT_TRUE(ScreenShowsPreview(h, wall)) << "centred";
    const struct {
      const char* what;
      int nClick;
    } steps[] = {
        {"centre with fit", IDC_WP_FIT},       {"tile with fit", IDC_WP_TILE},
        {"tile, flip h", IDC_WP_FLIPHORZ},     {"tile, flip hv", IDC_WP_FLIPVERT},
        {"tile, flip v", IDC_WP_FLIPHORZ},     {"tile without fit", IDC_WP_FIT},
        {"user defined", IDC_WP_USERDEF},      {"colour only", IDC_WP_COLORONLY},
        {"back to user defined", IDC_WP_USEIMAGE},
    };
    for (const auto& s : steps) {
      Click(h, s.nClick);
      EXPECT_TRUE(ScreenShowsPreview(h, wall)) << s.what;
    }
    // Offsets across the edge and wholly off the screen.
    SetDlgItemTextA(h, IDC_WP_XOFFSET, "900");
    SetDlgItemTextA(h, IDC_WP_YOFFSET, "-100");
    EXPECT_TRUE(ScreenShowsPreview(h, wall)) << "across the edge";
    SetDlgItemTextA(h, IDC_WP_XOFFSET, "-1500");
    EXPECT_TRUE(ScreenShowsPreview(h, wall)) << "off the screen";
    // Wholly off the screen only the desktop colour shows.
    for (uint32_t c : gui::ShownScreenArea(h, wall)) ASSERT_EQ(c, Rrggbb(wall.m_crBackground));
    Click(h, IDCANCEL);
  });
  TearDownLayout();
}

TEST_F(DialogScreen, SystemColourAndPatternChangesRepaint) {
  Open(WPMODE_CENTER, FALSE, 0, 0, 0, [&](HWND h, CWallPaper& wall) {
    ASSERT_TRUE(ScreenShowsPreview(h, wall));
    // The desktop colour shows around the centred image, at the area's corner.
    const INT nElement = COLOR_BACKGROUND;
    const COLORREF crMagenta = RGB(255, 0, 255);
    SetSysColors(1, &nElement, &crMagenta);
    EXPECT_TRUE(gui::Eventually([&] {
      return wall.m_crBackground == crMagenta && gui::ShownScreenArea(h, wall)[0] == 0xFF00FF;
    })) << "colour change";
    EXPECT_TRUE(ScreenShowsPreview(h, wall));

    // A pattern set in the desktop settings appears once the change is announced.
    desktop::WriteText("Pattern", "170 85 170 85 170 85 170 85");
    SendMessageA(h, WM_WININICHANGE, 0, 0);
    ASSERT_TRUE(ScreenShowsPreview(h, wall));
    const std::vector<uint32_t> shown = gui::ShownScreenArea(h, wall);
    // Row 0 is 170, 0b10101010: ink at x = 0, the desktop colour at x = 1; row 1 the
    // other way round.
    const uint32_t ink = Rrggbb(GetSysColor(COLOR_WINDOWTEXT));
    const int w = wall.m_rcScreen.right - wall.m_rcScreen.left;
    EXPECT_EQ(shown[0], ink);
    EXPECT_EQ(shown[1], 0xFF00FFu);
    EXPECT_EQ(shown[w], 0xFF00FFu);
    EXPECT_EQ(shown[w + 1], ink);
    Click(h, IDCANCEL);
  });
  TearDownLayout();
}

TEST_F(DialogScreen, AFailedUpdateLeavesTheDialogWorking) {
  const int nResult = Open(WPMODE_USER, FALSE, 0, 10, 10, [&](HWND h, CWallPaper& wall) {
    ASSERT_TRUE(ScreenShowsPreview(h, wall));
    // The next buffer the composition asks for is refused, in a mode change and in an
    // offset change.
    q32TestFailAlloc(1);
    Click(h, IDC_WP_TILE);
    q32TestFailAlloc(0);
    EXPECT_EQ(wall.m_nMode, WPMODE_TILE);
    Click(h, IDC_WP_USERDEF);
    q32TestFailAlloc(1);
    SetDlgItemTextA(h, IDC_WP_XOFFSET, "300");
    q32TestFailAlloc(0);
    EXPECT_EQ(wall.m_nOffsetX, 300);
    // The fields go on working: the busy flag was put back on the failure's path.
    EXPECT_FALSE(g_bDlgBusy);
    SetDlgItemTextA(h, IDC_WP_XOFFSET, "400");
    EXPECT_EQ(wall.m_nOffsetX, 400);
    EXPECT_TRUE(ScreenShowsPreview(h, wall));
    Click(h, IDOK);
  });
  EXPECT_EQ(nResult, 1);
  EXPECT_EQ(Layout().nOffsetX, 400);
  TearDownLayout();
}

TEST_F(DialogScreen, APersonWalksThroughWithMouseAndKeyboard) {
  const int nResult = Open(WPMODE_CENTER, FALSE, 0, 0, 0, [&](HWND h, CWallPaper& wall) {
    SetForegroundWindow(h);
    ASSERT_TRUE(gui::Eventually([&] { return GetForegroundWindow() == h; }));
    // Tile with the mouse, then the flips by keyboard: Tab reaches the first of them,
    // space checks it.
    gui::ClickControl(h, IDC_WP_TILE);
    ASSERT_TRUE(gui::Eventually([&] { return wall.m_nMode == WPMODE_TILE; }));
    support::PressKey(VK_TAB);
    support::PressKey(VK_SPACE);
    ASSERT_TRUE(gui::Eventually([&] { return wall.m_wFlip == WPFLIP_HORZ; }));
    EXPECT_TRUE(ScreenShowsPreview(h, wall));

    // User defined; the X field takes typed digits and its arrow keys.
    gui::ClickControl(h, IDC_WP_USERDEF);
    ASSERT_TRUE(gui::Eventually([&] { return wall.m_nMode == WPMODE_USER; }));
    gui::ClickControl(h, IDC_WP_XOFFSET);
    support::PressKey(VK_HOME);
    support::PressWithShift(VK_END);
    support::TypeKeys("150");
    support::PressKey(VK_UP);
    support::PressKey(VK_UP);
    EXPECT_TRUE(gui::Eventually([&] { return wall.m_nOffsetX == 152; })) << wall.m_nOffsetX;
    // Tab moves to the Y field with its text selected; typing replaces it.
    support::PressKey(VK_TAB);
    support::TypeKeys("-75");
    EXPECT_TRUE(gui::Eventually([&] { return wall.m_nOffsetY == -75; })) << wall.m_nOffsetY;
    // The up-down control's arrows, clicked: one down, then two up.
    gui::ClickControl(h, IDC_WP_YSPIN, gui::Where::kLowerHalf);
    EXPECT_TRUE(gui::Eventually([&] { return wall.m_nOffsetY == -76; })) << wall.m_nOffsetY;
    gui::ClickControl(h, IDC_WP_YSPIN, gui::Where::kUpperHalf);
    gui::ClickControl(h, IDC_WP_YSPIN, gui::Where::kUpperHalf);
    EXPECT_TRUE(gui::Eventually([&] { return wall.m_nOffsetY == -74; })) << wall.m_nOffsetY;
    EXPECT_EQ(gui::Text(h, IDC_WP_YOFFSET), "-74");
    EXPECT_TRUE(ScreenShowsPreview(h, wall));
    // Enter presses the default button, OK.
    support::PressKey(VK_RETURN);
  });
  EXPECT_EQ(nResult, 1);
  EXPECT_EQ(params.nMode, WPMODE_USER);
  EXPECT_EQ(Layout().wFlip, WPFLIP_HORZ);
  EXPECT_EQ(Layout().nOffsetX, 152);
  EXPECT_EQ(Layout().nOffsetY, -74);
  TearDownLayout();
}

}  // namespace
