// The embedded panel in a host window of the tests' own on the shared screen: template,
// layout, every command, the host's messages, the preview on the screen, Apply against
// SetWallPaper, and what is left after each way the panel ends.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <cstring>
#include <string>
#include <vector>

#include "commonui.h"
#include "dialog_driver.h"
#include "entry/exports.h"
#include "entry/instance.h"
#include "panel_host.h"
#include "pixels.h"
#include "q32base_testing.h"
#include "q32comm_testing.h"
#include "screen_support.h"
#include "support/bmpfile.h"
#include "support/desktop_state.h"
#include "testenv.h"
#include "ui/dialog_state.h"
#include "ui/resource.h"
#include "wallpaper/wallpaper.h"

using gui::g_hostLog;
using gui::Pump;

namespace {

const bool kModuleIsThisProgram = (g_hInstance = GetModuleHandleA(nullptr), true);
const char kName[] = "wppanel_test.bmp";

std::string WallPath() { return testenv::WindowsDir() + "\\" + kName; }

// Pumps this thread's messages until pred() holds, up to ms milliseconds.
bool Settles(const std::function<bool()>& pred, DWORD ms = 3000) {
  const DWORD until = GetTickCount() + ms;
  for (;;) {
    Pump();
    if (pred()) return true;
    if (GetTickCount() > until) return false;
    Sleep(10);
  }
}

class Panel : public ::testing::Test {
 protected:
  void SetUp() override {
    c32TestLogClear();
    q32TestFailAlloc(0);
    g_hostLog = {};
    ASSERT_TRUE(buf32Alloc(m_image.out(), 24, 300, 200, 0, 0));
    pixels::Fill(m_image.get(), 9);
    m_nLive = q32TestLiveBuffers();
    desktop::WriteText("Pattern", "(None)");
    DeleteFileA(WallPath().c_str());
  }
  void TearDown() override {
    Close();
    q32TestFailAlloc(0);
    EXPECT_EQ(g_pPanelWallPaper, nullptr);
    EXPECT_FALSE(g_bDlgBusy);
    EXPECT_EQ(q32TestLiveBuffers(), m_nLive) << "buffers left behind";
    EXPECT_EQ(q32TestLockCount(m_image.get()), 0);
    DeleteFileA(WallPath().c_str());
    if (m_hLayout) GlobalFree(m_hLayout);
  }

  // Opens the panel on the host window with the host's buffer (or a file, or nothing).
  int Open(int nMode, BOOL bFit = FALSE, WORD wFlip = 0, int nX = 0, int nY = 0,
           const char* pszFile = nullptr, bool bBuffer = true) {
    m_hLayout = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 16);
    auto* l = static_cast<WALLPAPERLAYOUT*>(GlobalLock(m_hLayout));
    l->wFlip = wFlip;
    l->nOffsetX = nX;
    l->nOffsetY = nY;
    GlobalUnlock(m_hLayout);
    m_params = {0, nullptr, 0, 0, nMode, bFit, m_hLayout};
    m_info = {reinterpret_cast<HWND>(0x1234), GetModuleHandleA(nullptr)};
    const int nResult = SetJX2WallPaper(gui::TestHostWindow(), pszFile,
                                        bBuffer ? m_image.get() : 0, kName, &m_params, &m_info);
    if (nResult == 1) {
      hPanel = m_info.hWndPanel;
      g_hostLog.hPanel = hPanel;
      Pump();
    }
    return nResult;
  }
  void Close() {
    if (hPanel && IsWindow(hPanel)) DestroyWindow(hPanel);
    hPanel = nullptr;
    g_hostLog.hPanel = nullptr;
    Pump();
  }

  CWallPaper& Wall() { return *g_pPanelWallPaper; }
  HWND Item(int nId) { return GetDlgItem(hPanel, nId); }
  bool Visible(int nId) { return IsWindowVisible(Item(nId)) != FALSE; }
  bool Checked(int nId) { return IsDlgButtonChecked(hPanel, nId) == BST_CHECKED; }
  void Click(int nId) {
    SendMessageA(Item(nId), BM_CLICK, 0, 0);
    Pump();
  }
  // What a pick in the drop-down list produces.
  void Pick(int nEntry) {
    SendMessageA(Item(IDC_WP_DISPLAYLIST), CB_SETCURSEL, nEntry, 0);
    SendMessageA(hPanel, WM_COMMAND, MAKEWPARAM(IDC_WP_DISPLAYLIST, CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(Item(IDC_WP_DISPLAYLIST)));
    Pump();
  }
  bool ShowsPreview() {
    return Settles([&] {
      return Wall().m_hPreview &&
             gui::ShownScreenArea(hPanel, Wall()) == gui::PreviewPixels(Wall().m_hPreview);
    });
  }

  support::TestBuffer m_image;
  HWND hPanel = nullptr;
  WALLPAPERPARAMS m_params = {};
  WALLPAPERPANELINFO m_info = {};
  HGLOBAL m_hLayout = nullptr;
  int m_nLive = 0;
};

// ---- Opening and layout --------------------------------------------------------------

TEST_F(Panel, OpensWithTheRecordsSettingsAndItsPreview) {
  ASSERT_EQ(Open(WPMODE_TILE, TRUE, WPFLIP_VERT, 5, 6), 1);
  ASSERT_NE(g_pPanelWallPaper, nullptr);
  EXPECT_EQ(GetParent(hPanel), gui::TestHostWindow());
  EXPECT_EQ(Wall().m_nMode, WPMODE_TILE);
  EXPECT_TRUE(Checked(IDC_WP_USEIMAGE));
  EXPECT_FALSE(Checked(IDC_WP_COLORONLY));
  EXPECT_TRUE(Checked(IDC_WP_FLIPVERT));
  EXPECT_FALSE(Checked(IDC_WP_FLIPHORZ));
  EXPECT_TRUE(Checked(IDC_WP_FIT));
  EXPECT_EQ(SendMessageA(Item(IDC_WP_DISPLAYLIST), CB_GETCURSEL, 0, 0), 1);
  char szEntry[32] = "";
  for (int i = 0; i < 3; ++i) {
    SendMessageA(Item(IDC_WP_DISPLAYLIST), CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(szEntry));
    EXPECT_STREQ(szEntry, i == 0 ? "Center" : i == 1 ? "Tile" : "User defined");
  }
  // Tile: the flips show, the offsets share their place and hide.
  EXPECT_TRUE(Visible(IDC_WP_FLIPHORZ));
  EXPECT_FALSE(Visible(IDC_WP_XOFFSET));
  EXPECT_FALSE(Visible(IDC_WP_YLABEL));
  // The placeholders are gone; the colour boxes sit in the second one's place.
  EXPECT_EQ(Item(IDC_WP_PREVIEW), nullptr);
  HWND hBoxes = Item(IDC_WP_COLORBOXES);
  ASSERT_NE(hBoxes, nullptr);
  EXPECT_EQ(hBoxes, Wall().m_clrBoxes.GetSafeHwnd());
  EXPECT_EQ(Wall().m_clrBoxes.GetColor(), Wall().m_crDesktop);
  // The preview placeholder became 140 x 140; the screen area is inside the picture.
  EXPECT_EQ(Wall().m_rcPreview.right - Wall().m_rcPreview.left, 140);
  EXPECT_EQ(Wall().m_rcPreview.bottom - Wall().m_rcPreview.top, 140);
  EXPECT_EQ(Wall().m_rcScreen.left - Wall().m_rcPreview.left, 14);
  EXPECT_EQ(Wall().m_rcScreen.right - Wall().m_rcScreen.left, 112);
  EXPECT_EQ(Wall().m_rcScreen.bottom - Wall().m_rcScreen.top, 87);
  EXPECT_NE(Wall().m_hMonitorDib, nullptr);
  EXPECT_TRUE(ShowsPreview());
}

}  // namespace
