// The embedded panel in a host window of the tests' own on the shared screen: template,
// layout, every command, the host's messages, the preview on the screen, Apply against
// SetWallPaper, and what is left after each way the panel ends.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "commonui.h"
#include "dialog_driver.h"
#include "dialog_template.h"
#include "entry/exports.h"
#include "layout_block.h"
#include "panel_test_host.h"
#include "pixels.h"
#include "platform/instance.h"
#include "q32base_testing.h"
#include "q32comm_testing.h"
#include "screen_support.h"
#include "q32comm.h"
#include "support/bmpfile.h"
#include "support/desktop_calls.h"
#include "support/desktop_state.h"
#include "support/error_log.h"
#include "testenv.h"
#include "ui/dialog_state.h"
#include "resources/resource.h"
#include "wallpaper/wallpaper.h"

using gui::HostLog;
using gui::Pump;

namespace {

const bool kModuleIsThisProgram = (g_hInstance = GetModuleHandleA(nullptr), true);
const char kName[] = "wppanel_test.bmp";

using pixels::Rrggbb;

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
    HostLog() = {};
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
    m_hLayout = hostcall::NewLayoutBlock(wFlip, nX, nY);
    m_params = {0, nullptr, 0, 0, nMode, bFit, m_hLayout};
    m_info = {reinterpret_cast<HWND>(0x1234), GetModuleHandleA(nullptr)};
    const int nResult = SetJX2WallPaper(gui::TestHostWindow(), pszFile,
                                        bBuffer ? m_image.get() : 0, kName, &m_params, &m_info);
    if (nResult == 1) {
      hPanel = m_info.hWndPanel;
      HostLog().hPanel = hPanel;
      Pump();
    }
    return nResult;
  }
  void Close() {
    if (hPanel && IsWindow(hPanel)) DestroyWindow(hPanel);
    hPanel = nullptr;
    HostLog().hPanel = nullptr;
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
  // The screen area holds the no-image text: white, with dark letters.
  bool ShowsNoImageText() {
    return Settles([&] {
      const std::vector<uint32_t> shown = gui::ShownScreenArea(hPanel, Wall());
      int nWhite = 0, nDark = 0;
      for (uint32_t c : shown) {
        nWhite += c == 0xFFFFFF;
        nDark += (c >> 16) < 128;
      }
      return nWhite > static_cast<int>(shown.size()) / 2 && nDark > 50;
    });
  }
  // A control's pixels as the screen shows them.
  std::vector<uint32_t> Shown(int nId) {
    RECT rc;
    GetWindowRect(Item(nId), &rc);
    return gui::CaptureScreen(rc);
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

TEST_F(Panel, TemplateHundredFortyHasEveryControlInOrder) {
  const gui::DialogTemplate t = gui::ReadDialogTemplate(g_hInstance, IDD_WALLPAPERPANEL);
  ASSERT_TRUE(t.bFound);
  EXPECT_EQ(t.dwStyle, static_cast<DWORD>(WS_CHILD | WS_VISIBLE | DS_SETFONT));
  EXPECT_EQ(t.dwExStyle, 0u);
  EXPECT_EQ(t.cx, 140);
  EXPECT_EQ(t.cy, 290);
  EXPECT_EQ(t.caption, "");
  EXPECT_EQ(t.wPointSize, 8);
  EXPECT_EQ(t.font, "MS Sans Serif");
  const DWORD kUpDown =
      UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_AUTOBUDDY | UDS_ARROWKEYS | UDS_NOTHOUSANDS;
  const DWORD kEdit = ES_LEFT | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP;
  gui::ExpectItems(t, {
      {4531, "STATIC", "", SS_BLACKFRAME, 20, 10, 80, 70},
      {4533, "STATIC", "", SS_BLACKFRAME, 25, 106, 60, 12},
      {4532, "BUTTON", "Background color only",
       BS_AUTORADIOBUTTON | BS_TOP | BS_MULTILINE | WS_GROUP | WS_TABSTOP, 15, 85, 91, 10},
      {4534, "BUTTON", "Use image as wallpaper", BS_AUTORADIOBUTTON | WS_TABSTOP, 15, 124, 100, 10},
      {4535, "QVGBOXCTRL", "Display", 0, 14, 139, 80, 59},
      {4536, "COMBOBOX", "", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 20, 148, 72, 43},
      {4539, "STATIC", "X offset:", SS_LEFT | WS_GROUP, 25, 163, 34, 11},
      {4541, "EDIT", "", kEdit, 60, 163, 30, 12},
      {4543, "msctls_updown32", "", kUpDown, 82, 163, 11, 12},
      {4540, "STATIC", "Y offset:", SS_LEFT | WS_GROUP, 25, 179, 34, 11},
      {4542, "EDIT", "", kEdit, 60, 179, 30, 12},
      {4544, "msctls_updown32", "", kUpDown, 82, 179, 11, 12},
      {4537, "BUTTON", "Flip horizontally", BS_AUTOCHECKBOX | WS_GROUP | WS_TABSTOP, 25, 163, 68, 12},
      {4538, "BUTTON", "Flip vertically", BS_AUTOCHECKBOX | WS_TABSTOP, 25, 179, 68, 12},
      {4545, "BUTTON", "Fit in window", BS_AUTOCHECKBOX | WS_GROUP | WS_TABSTOP, 15, 198, 67, 10},
      {1002, "BUTTON", "Help", BS_PUSHBUTTON | WS_TABSTOP, 79, 216, 20, 14},
      {4546, "BUTTON", "Apply", BS_PUSHBUTTON | WS_TABSTOP, 18, 239, 50, 14},
      {1001, "BUTTON", "Close", BS_PUSHBUTTON | WS_TABSTOP, 79, 238, 20, 14},
  });
}

// Where a control lies in the panel's client coordinates.
RECT PlaceOf(HWND hPanel, int nId) {
  RECT rc;
  GetWindowRect(GetDlgItem(hPanel, nId), &rc);
  MapWindowPoints(nullptr, hPanel, reinterpret_cast<POINT*>(&rc), 2);
  return rc;
}

// Close, Help and Apply: their places for a panel H pixels high, where it is tall enough
// (higher on a screen exactly 1024 pixels wide), and their sizes.
struct BottomButton {
  int nId;
  int nFromBottom1024, nFromBottom;
  int x, cx, cy;
  RECT TablePlace(int H) const {
    const int y = H - (GetSystemMetrics(SM_CXSCREEN) == 1024 ? nFromBottom1024 : nFromBottom);
    return {x, y, x + cx, y + cy};
  }
};
const BottomButton kBottomButtons[] = {
    {IDC_WP_CLOSE, 120, 70, 174, 22, 29},
    {IDC_WP_PANELHELP, 90, 40, 174, 22, 29},
    {IDC_WP_APPLY, 90, 45, 62, 85, 35},
};

// The layout for W x H on this screen (the test also runs on a 1280-wide desktop). The
// bottom buttons are checked where the panel is tall enough for their table places.
void ExpectLayout(HWND hPanel, const CWallPaper& wall, int W, int H,
                  bool bButtonsAtTablePlaces = true) {
  for (const BottomButton& b : kBottomButtons) {
    const RECT rc = PlaceOf(hPanel, b.nId);
    if (bButtonsAtTablePlaces) {
      const RECT want = b.TablePlace(H);
      EXPECT_EQ(rc.top, want.top) << b.nId;
      EXPECT_EQ(rc.left, want.left) << b.nId;
    }
    EXPECT_EQ(rc.right - rc.left, b.cx) << b.nId;
    EXPECT_EQ(rc.bottom - rc.top, b.cy) << b.nId;
  }

  const int T = wall.m_rcPreview.top;
  const RECT colorOnly = PlaceOf(hPanel, IDC_WP_COLORONLY);
  EXPECT_EQ(colorOnly.left, W * 15 / 100);
  EXPECT_EQ(colorOnly.top, T + 150);
  const RECT boxes = PlaceOf(hPanel, IDC_WP_COLORBOXES);
  EXPECT_EQ(boxes.left, W * 20 / 100);
  EXPECT_EQ(boxes.top, colorOnly.bottom + 5);
  EXPECT_EQ(boxes.right - boxes.left, 130);
  EXPECT_EQ(boxes.bottom - boxes.top, 32);
  const RECT useImage = PlaceOf(hPanel, IDC_WP_USEIMAGE);
  EXPECT_EQ(useImage.top, boxes.top + 42);
  const RECT frame = PlaceOf(hPanel, IDC_WP_DISPLAY);
  EXPECT_EQ(frame.left, W * 15 / 100);
  EXPECT_EQ(frame.top, useImage.bottom + 5);
  EXPECT_EQ(frame.right - frame.left, W * 75 / 100);
  const RECT list = PlaceOf(hPanel, IDC_WP_DISPLAYLIST);
  EXPECT_EQ(list.left, W * 20 / 100);
  EXPECT_EQ(list.top, frame.top + 25);
  EXPECT_EQ(list.right - list.left, W * 60 / 100);
  // The flips and the offset rows share a place a quarter of the width in; each field
  // keeps its distance to its label.
  const int y5 = list.top + 35;
  const RECT flipH = PlaceOf(hPanel, IDC_WP_FLIPHORZ);
  const RECT flipV = PlaceOf(hPanel, IDC_WP_FLIPVERT);
  const RECT xLabel = PlaceOf(hPanel, IDC_WP_XLABEL);
  const RECT xField = PlaceOf(hPanel, IDC_WP_XOFFSET);
  const RECT yLabel = PlaceOf(hPanel, IDC_WP_YLABEL);
  EXPECT_EQ(flipH.left, W * 25 / 100);
  EXPECT_EQ(flipH.top, y5);
  EXPECT_EQ(xLabel.left, W * 25 / 100);
  EXPECT_EQ(xLabel.top, y5);
  EXPECT_EQ(xField.top, y5);
  EXPECT_EQ(flipV.top, flipH.bottom + 5);
  const int hX = std::max<int>(xLabel.bottom - xLabel.top, xField.bottom - xField.top);
  EXPECT_EQ(yLabel.top, y5 + hX + 5);
  const RECT yField = PlaceOf(hPanel, IDC_WP_YOFFSET);
  const int hY = std::max<int>(yLabel.bottom - yLabel.top, yField.bottom - yField.top);
  const int hA = flipH.bottom - flipH.top, hB = flipV.bottom - flipV.top;
  EXPECT_EQ(frame.bottom, y5 + std::max(hA + hB, hX + hY) + 15);
  EXPECT_EQ(PlaceOf(hPanel, IDC_WP_FIT).top, frame.bottom + 5);
  // The monitor picture: 140 square, centred across the width.
  EXPECT_EQ(wall.m_rcPreview.left, (W - 140) / 2);
  EXPECT_EQ(wall.m_rcPreview.right - wall.m_rcPreview.left, 140);
  EXPECT_EQ(wall.m_rcScreen.left - wall.m_rcPreview.left, 14);
}

TEST_F(Panel, LaysItselfOutForEachSize) {
  ASSERT_EQ(Open(WPMODE_USER), 1);
  RECT rc;
  GetClientRect(hPanel, &rc);
  // At the template's own size the bottom buttons may have to give way (the next case).
  ExpectLayout(hPanel, Wall(), rc.right, rc.bottom, /*bButtonsAtTablePlaces=*/false);
  const RECT xField = PlaceOf(hPanel, IDC_WP_XOFFSET);
  const RECT xLabel = PlaceOf(hPanel, IDC_WP_XLABEL);
  for (SIZE size : {SIZE{300, 640}, SIZE{260, 520}, SIZE{120, 600}}) {
    MoveWindow(hPanel, 0, 0, size.cx, size.cy, TRUE);
    Pump();
    ExpectLayout(hPanel, Wall(), size.cx, size.cy);
    // Fields keep their distance to their labels through every move.
    EXPECT_EQ(PlaceOf(hPanel, IDC_WP_XOFFSET).left - PlaceOf(hPanel, IDC_WP_XLABEL).left,
              xField.left - xLabel.left);
  }
  // Narrower than 140 pixels: the picture starts left of the panel.
  EXPECT_EQ(Wall().m_rcPreview.left, -10);
  EXPECT_TRUE(ShowsPreview());
}

// Every control that the panel lays out above Close, Help and Apply.
const int kControlsAboveTheButtons[] = {
    IDC_WP_COLORONLY, IDC_WP_COLORBOXES, IDC_WP_USEIMAGE, IDC_WP_DISPLAY, IDC_WP_DISPLAYLIST,
    IDC_WP_FLIPHORZ,  IDC_WP_FLIPVERT,   IDC_WP_XLABEL,   IDC_WP_XOFFSET, IDC_WP_XSPIN,
    IDC_WP_YLABEL,    IDC_WP_YOFFSET,    IDC_WP_YSPIN,    IDC_WP_FIT};

bool Overlap(const RECT& a, const RECT& b) {
  RECT both;
  return IntersectRect(&both, &a, &b) != FALSE;
}

TEST_F(Panel, BottomButtonsClearTheControlsAboveThemAtEveryHeight) {
  ASSERT_EQ(Open(WPMODE_TILE, TRUE, WPFLIP_HORZ), 1);
  RECT rc;
  GetClientRect(hPanel, &rc);
  const int W = rc.right, nTemplateHeight = rc.bottom;
  // How the frame, Fit and the buttons look with nothing over them: in a panel as tall as
  // the host, where every button keeps its table place.
  const int nTall = 590;
  MoveWindow(hPanel, 0, 0, W, nTall, TRUE);
  Pump(200);
  ExpectLayout(hPanel, Wall(), W, nTall);
  const int kLooked[] = {IDC_WP_DISPLAY, IDC_WP_FIT, IDC_WP_CLOSE, IDC_WP_PANELHELP,
                         IDC_WP_APPLY};
  std::vector<std::vector<uint32_t>> alone;
  for (int nId : kLooked) alone.push_back(Shown(nId));

  // From the template's own height up to where the table's places fit, and a few more.
  int nTableFrom = 0;
  for (int H = nTemplateHeight; !nTableFrom || H < nTableFrom + 5; ++H) {
    ASSERT_LT(H, nTall) << "the table's places never fit";
    MoveWindow(hPanel, 0, 0, W, H, TRUE);
    Pump();
    std::vector<RECT> placed;
    bool bAllAtTable = true;
    for (const BottomButton& b : kBottomButtons) {
      const RECT button = PlaceOf(hPanel, b.nId);
      const RECT table = b.TablePlace(H);
      // Moved down only, never out of the panel, never over a control above or another
      // button.
      EXPECT_GE(button.top, table.top) << H << ": " << b.nId;
      EXPECT_LE(button.bottom, H) << H << ": " << b.nId;
      for (int nAbove : kControlsAboveTheButtons)
        EXPECT_FALSE(Overlap(button, PlaceOf(hPanel, nAbove))) << H << ": " << b.nId << " over " << nAbove;
      for (const RECT& other : placed) EXPECT_FALSE(Overlap(button, other)) << H << ": " << b.nId;
      if (b.nId == IDC_WP_PANELHELP) {
        // Help stays under Close as the table has it.
        const RECT close = placed.front();
        EXPECT_EQ(button.top - close.top, table.top - kBottomButtons[0].TablePlace(H).top) << H;
      } else {
        // Close and Apply keep their table places wherever those leave the layout's 5
        // pixels to everything above them.
        RECT clearance = table;
        clearance.top -= 5;
        bool bTableFits = true;
        for (int nAbove : kControlsAboveTheButtons)
          bTableFits = bTableFits && !Overlap(clearance, PlaceOf(hPanel, nAbove));
        if (bTableFits) {
          EXPECT_EQ(button.top, table.top) << H << ": " << b.nId;
        }
      }
      bAllAtTable = bAllAtTable && button.top == table.top;
      placed.push_back(button);
    }
    if (bAllAtTable && !nTableFrom) nTableFrom = H;
    if (nTableFrom) {
      EXPECT_TRUE(bAllAtTable) << H;
    }
    // On the screen nothing covers the frame, Fit or a button.
    for (size_t i = 0; i < std::size(kLooked); ++i)
      EXPECT_TRUE(Settles([&] { return Shown(kLooked[i]) == alone[i]; }))
          << H << ": " << kLooked[i];
  }
}

// ---- Commands ------------------------------------------------------------------------

TEST_F(Panel, ColourOnlyStartAndTheWayBackToTheImage) {
  ASSERT_EQ(Open(WPMODE_COLORONLY, TRUE, WPFLIP_HORZ), 1);
  EXPECT_TRUE(Checked(IDC_WP_COLORONLY));
  EXPECT_FALSE(Checked(IDC_WP_USEIMAGE));
  EXPECT_EQ(SendMessageA(Item(IDC_WP_DISPLAYLIST), CB_GETCURSEL, 0, 0), 0);
  EXPECT_FALSE(Visible(IDC_WP_FLIPHORZ));
  EXPECT_FALSE(Visible(IDC_WP_XOFFSET));
  EXPECT_TRUE(Visible(IDC_WP_FIT));
  // The record's flips and fit are neither shown nor kept in colour only.
  EXPECT_FALSE(Checked(IDC_WP_FIT));
  EXPECT_EQ(Wall().m_wFlip, 0u);
  EXPECT_FALSE(Wall().m_bFit);
  ASSERT_TRUE(ShowsPreview());
  // The first use of the list returns to the image in the centre mode ...
  SendMessageA(hPanel, WM_COMMAND, MAKEWPARAM(IDC_WP_DISPLAYLIST, CBN_DROPDOWN),
               reinterpret_cast<LPARAM>(Item(IDC_WP_DISPLAYLIST)));
  EXPECT_TRUE(Checked(IDC_WP_USEIMAGE));
  EXPECT_FALSE(Checked(IDC_WP_COLORONLY));
  EXPECT_EQ(Wall().m_nMode, WPMODE_CENTER);
  // ... then to the mode picked.
  Pick(1);
  EXPECT_EQ(Wall().m_nMode, WPMODE_TILE);
  EXPECT_TRUE(Visible(IDC_WP_FLIPHORZ));
  EXPECT_TRUE(ShowsPreview());
  // A colour box picks colour only again; a flip returns to the tile mode.
  SendMessageA(hPanel, WPM_COLORCHOSEN, IDC_WP_COLORBOXES, 0x00FFFF);
  SendMessageA(hPanel, WPM_COLORBOXCLICK, IDC_WP_COLORBOXES, 0);
  EXPECT_EQ(Wall().m_nMode, WPMODE_COLORONLY);
  EXPECT_EQ(Wall().m_crDesktop, 0x00FFFFu);
  EXPECT_TRUE(Checked(IDC_WP_COLORONLY));
  EXPECT_EQ(gui::FocusOf(hPanel), Item(IDC_WP_COLORONLY));
  EXPECT_TRUE(ShowsPreview());
  EXPECT_EQ(gui::PreviewPixels(Wall().m_hPreview)[0], 0xFFFF00u);  // yellow, as RRGGBB
  Click(IDC_WP_FLIPHORZ);
  EXPECT_EQ(Wall().m_nMode, WPMODE_TILE);
  EXPECT_EQ(Wall().m_wFlip, WPFLIP_HORZ | 0u);
  EXPECT_TRUE(Checked(IDC_WP_USEIMAGE));
}

TEST_F(Panel, TheListChangesTheModeOnlyForANewEntry) {
  ASSERT_EQ(Open(WPMODE_TILE, TRUE), 1);
  Wall().m_nOffsetX = 77;
  const int nLogBefore = c32TestLogCount();
  Pick(1);  // the entry that is current: nothing changes
  EXPECT_EQ(Wall().m_nMode, WPMODE_TILE);
  EXPECT_TRUE(Wall().m_bFit);
  EXPECT_EQ(c32TestLogCount(), nLogBefore);
  // User defined reads the fields and clears Fit.
  SetDlgItemTextA(hPanel, IDC_WP_XOFFSET, "120");
  EXPECT_EQ(Wall().m_nOffsetX, 120);
  Pick(2);
  EXPECT_EQ(Wall().m_nMode, WPMODE_USER);
  EXPECT_FALSE(Wall().m_bFit);
  EXPECT_FALSE(Checked(IDC_WP_FIT));
  EXPECT_TRUE(Visible(IDC_WP_XOFFSET));
  EXPECT_FALSE(Visible(IDC_WP_FLIPHORZ));
  EXPECT_TRUE(ShowsPreview());
  // Fit is refused there, with its message, and stays clear.
  gui::WarningCatcher catcher;
  Click(IDC_WP_FIT);
  ASSERT_EQ(catcher.Count(), 1u);
  EXPECT_EQ(catcher.Warnings()[0].text, "This option is not available in this display mode.");
  EXPECT_FALSE(Checked(IDC_WP_FIT));
  EXPECT_FALSE(Wall().m_bFit);
  Pick(0);
  EXPECT_EQ(Wall().m_nMode, WPMODE_CENTER);
  EXPECT_FALSE(Visible(IDC_WP_XOFFSET));
  EXPECT_FALSE(Visible(IDC_WP_FLIPHORZ));
  Click(IDC_WP_FIT);
  EXPECT_TRUE(Wall().m_bFit);
}

TEST_F(Panel, RefusedOffsetsAreReplacedByTheLastGoodValue) {
  ASSERT_EQ(Open(WPMODE_USER, FALSE, 0, 15, 25), 1);
  gui::WarningCatcher catcher;
  SetDlgItemTextA(hPanel, IDC_WP_XOFFSET, "40");
  EXPECT_EQ(Wall().m_nOffsetX, 40);
  // A letter: message 4214, and the field holds 40 again, selected and focused.
  SendMessageA(Item(IDC_WP_XOFFSET), EM_SETSEL, 0, -1);
  SendMessageA(Item(IDC_WP_XOFFSET), WM_CHAR, 'x', 1);
  ASSERT_EQ(catcher.Count(), 1u);
  EXPECT_EQ(catcher.Warnings()[0].text, "Please enter a whole number.");
  EXPECT_EQ(gui::Text(hPanel, IDC_WP_XOFFSET), "40");
  EXPECT_EQ(Wall().m_nOffsetX, 40);
  EXPECT_EQ(gui::FocusOf(hPanel), Item(IDC_WP_XOFFSET));
  // Out of range: the range message, the last value back.
  SetDlgItemTextA(hPanel, IDC_WP_YOFFSET, "-2500");
  ASSERT_EQ(catcher.Count(), 2u);
  EXPECT_EQ(catcher.Warnings()[1].text, "The value must be between (-2000..2000).");
  EXPECT_EQ(gui::Text(hPanel, IDC_WP_YOFFSET), "25");
  // Leaving a field writes the stored value back: an empty field (which counts as 0
  // while typed) shows 0.
  SetDlgItemTextA(hPanel, IDC_WP_YOFFSET, "");
  EXPECT_EQ(Wall().m_nOffsetY, 0);
  SendMessageA(hPanel, WM_COMMAND, MAKEWPARAM(IDC_WP_YOFFSET, EN_KILLFOCUS),
               reinterpret_cast<LPARAM>(Item(IDC_WP_YOFFSET)));
  EXPECT_EQ(gui::Text(hPanel, IDC_WP_YOFFSET), "0");
  EXPECT_TRUE(ShowsPreview());
}

TEST_F(Panel, CloseAndHelpGoToTheHost) {
  ASSERT_EQ(Open(WPMODE_CENTER), 1);
  Click(IDC_WP_PANELHELP);
  Click(IDC_WP_CLOSE);
  Pump();
  EXPECT_EQ(HostLog().nHelp, 1);
  EXPECT_EQ(HostLog().nClose, 1);
  // The panel does not close itself.
  EXPECT_TRUE(IsWindow(hPanel));
}

// ---- Apply -----------------------------------------------------------------------------

// The file SetWallPaper writes for the same image and settings.
std::vector<BYTE> AppliedBySetWallPaper(HBUF32 hImage, int nMode, BOOL bFit, WORD wFlip, int nX,
                                        int nY) {
  HGLOBAL hLayout = hostcall::NewLayoutBlock(wFlip, nX, nY);
  WALLPAPERPARAMS params = {0, nullptr, 0, 0, nMode, bFit, hLayout};
  DeleteFileA(WallPath().c_str());
  const int nResult = SetWallPaper(nullptr, nullptr, hImage, nullptr, WPOP_APPLY, kName, &params);
  GlobalFree(hLayout);
  std::vector<BYTE> bytes = testenv::ReadBytes(WallPath());
  DeleteFileA(WallPath().c_str());
  EXPECT_EQ(nResult, 1);
  return bytes;
}

TEST_F(Panel, ApplyWritesWhatSetWallPaperWritesInEveryMode) {
  desktop::SavedDesktop saved;
  const struct {
    const char* what;
    int nMode;
    BOOL bFit;
    WORD wFlip;
    int nX, nY;
  } cases[] = {
      {"centre", WPMODE_CENTER, FALSE, 0, 0, 0},
      {"centre, fit", WPMODE_CENTER, TRUE, 0, 0, 0},
      {"tile, fit, both flips", WPMODE_TILE, TRUE, WPFLIP_HORZ | WPFLIP_VERT, 0, 0},
      {"tile, flip v", WPMODE_TILE, FALSE, WPFLIP_VERT, 0, 0},
      {"user", WPMODE_USER, FALSE, 0, 900, -50},
  };
  for (const auto& c : cases) {
    const std::vector<BYTE> want = AppliedBySetWallPaper(m_image.get(), c.nMode, c.bFit, c.wFlip,
                                                         c.nX, c.nY);
    ASSERT_FALSE(want.empty()) << c.what;
    ASSERT_EQ(Open(c.nMode, c.bFit, c.wFlip, c.nX, c.nY), 1) << c.what;
    Click(IDC_WP_APPLY);
    EXPECT_EQ(HostLog().nQueryApply, 1) << c.what;
    EXPECT_EQ(testenv::ReadBytes(WallPath()), want) << c.what;
    EXPECT_EQ(desktop::ReadText("WallPaper").value_or(""), WallPath()) << c.what;
    EXPECT_EQ(desktop::ReadText("TileWallPaper").value_or(""), c.nMode == WPMODE_TILE ? "1" : "0");
    // The panel stays open for the next one.
    EXPECT_TRUE(IsWindowVisible(hPanel));
    Close();
    GlobalFree(m_hLayout);
    m_hLayout = nullptr;
    HostLog() = {};
    DeleteFileA(WallPath().c_str());
  }
}

TEST_F(Panel, TheHostCanStopApply) {
  desktop::SavedDesktop saved;
  ASSERT_EQ(Open(WPMODE_TILE, TRUE), 1);
  HostLog().bAllowApply = false;
  Click(IDC_WP_APPLY);
  EXPECT_EQ(HostLog().nQueryApply, 1);
  EXPECT_FALSE(testenv::FileExists(WallPath()));
  // Nothing happens but the focus on Apply.
  EXPECT_EQ(gui::FocusOf(hPanel), Item(IDC_WP_APPLY));
}

TEST_F(Panel, ColourOnlyApplySetsTheChosenColour) {
  desktop::SavedDesktop saved;
  ASSERT_EQ(Open(WPMODE_TILE, TRUE, WPFLIP_HORZ), 1);
  // A colour picked in the boxes, as their control reports it.
  SendMessageA(hPanel, WPM_COLORCHOSEN, IDC_WP_COLORBOXES, RGB(10, 200, 30));
  SendMessageA(hPanel, WPM_COLORBOXCLICK, IDC_WP_COLORBOXES, 0);
  ASSERT_EQ(Wall().m_nMode, WPMODE_COLORONLY);
  Click(IDC_WP_APPLY);
  EXPECT_EQ(GetSysColor(COLOR_BACKGROUND), RGB(10, 200, 30));
  EXPECT_EQ(desktop::ReadText("WallPaper").value_or("none"), "");
  EXPECT_FALSE(testenv::FileExists(WallPath()));
  // The flip and Fit boxes keep their checks, and the object their values.
  EXPECT_TRUE(Checked(IDC_WP_FLIPHORZ));
  EXPECT_TRUE(Checked(IDC_WP_FIT));
  EXPECT_EQ(Wall().m_wFlip, WPFLIP_HORZ | 0u);
  EXPECT_TRUE(Wall().m_bFit);
}

TEST_F(Panel, BackFromAColourOnlyApplyTheBoxesApplyWhatTheyShow) {
  desktop::SavedDesktop saved;
  ASSERT_EQ(Open(WPMODE_TILE, TRUE, WPFLIP_HORZ), 1);
  SendMessageA(hPanel, WPM_COLORCHOSEN, IDC_WP_COLORBOXES, RGB(10, 200, 30));
  SendMessageA(hPanel, WPM_COLORBOXCLICK, IDC_WP_COLORBOXES, 0);
  Click(IDC_WP_APPLY);
  Click(IDC_WP_USEIMAGE);
  ASSERT_EQ(Wall().m_nMode, WPMODE_TILE);
  // The ticked flip applies the mirrored tile, the unticked one the plain tile.
  const struct {
    const char* what;
    int nClick;  // 0: none
    bool bFlipChecked;
    WORD wFlip;
  } steps[] = {
      {"as the boxes were left", 0, true, WPFLIP_HORZ},
      {"flip unticked", IDC_WP_FLIPHORZ, false, 0},
      {"flip ticked again", IDC_WP_FLIPHORZ, true, WPFLIP_HORZ},
  };
  for (const auto& step : steps) {
    if (step.nClick) Click(step.nClick);
    ASSERT_EQ(Checked(IDC_WP_FLIPHORZ), step.bFlipChecked) << step.what;
    EXPECT_TRUE(ShowsPreview()) << step.what;
    DeleteFileA(WallPath().c_str());
    Click(IDC_WP_APPLY);
    const std::vector<BYTE> fromPanel = testenv::ReadBytes(WallPath());
    EXPECT_EQ(fromPanel, AppliedBySetWallPaper(m_image.get(), WPMODE_TILE, Checked(IDC_WP_FIT),
                                               step.wFlip, 0, 0))
        << step.what;
  }
}

// The panel's Apply has no host to tell: a desktop that does not take the wallpaper (or
// its removal in colour-only mode) is told in a box, beside the desktop's error record,
// and the desktop keeps what it had.
TEST_F(Panel, AnApplyTheDesktopRefusesIsToldInABoxBesideItsRecord) {
  desktop::SavedDesktop saved;
  const struct {
    const char* what;
    int nMode;
    int nRoutine;
  } cases[] = {{"centre", WPMODE_CENTER, 1}, {"colour only", WPMODE_COLORONLY, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    desktop::WriteText("TileWallPaper", "keep");
    desktop::WriteText("WallpaperStyle", "10");
    ASSERT_EQ(Open(c.nMode), 1);
    gui::WarningCatcher catcher;
    c32TestLogClear();
    {
      const support::ReplacedDesktopCalls calls({support::RefusingSystemParametersInfo, nullptr, nullptr});
      Click(IDC_WP_APPLY);
    }
    ASSERT_EQ(catcher.Count(), 1u);
    EXPECT_EQ(catcher.Warnings()[0].text,
              "The desktop did not take the new wallpaper settings. It keeps the ones it had.");
    EXPECT_TRUE(support::OneRecord(ERR_WRITE, UNIT_DESKTOP, c.nRoutine, 2));
    EXPECT_EQ(desktop::ReadText("TileWallPaper"), std::string("keep"));
    EXPECT_EQ(desktop::ReadText("WallpaperStyle"), std::string("10"));
    // Taken, the same Apply says nothing.
    Click(IDC_WP_APPLY);
    EXPECT_EQ(catcher.Count(), 1u);
    Close();
  }
}

TEST_F(Panel, ApplyRefusesAnOffsetThatIsNoNumber) {
  desktop::SavedDesktop saved;
  ASSERT_EQ(Open(WPMODE_USER, FALSE, 0, 10, 10), 1);
  gui::WarningCatcher catcher;
  {
    // Text the field holds without a check (as a host might put it there).
    const CDlgBusy busy;
    SetDlgItemTextA(hPanel, IDC_WP_XOFFSET, "12a");
  }
  Click(IDC_WP_APPLY);
  EXPECT_EQ(catcher.Count(), 1u);
  EXPECT_FALSE(testenv::FileExists(WallPath()));
}

// The panel keeps the one rule of the offsets: a host's offset at which some of the
// image shows reaches the file unchanged, as WPOP_APPLY applies it. A new image brings
// its own range: an offset that shows nothing of it goes to the nearest bound.
TEST_F(Panel, AnOffsetThatShowsPartOfTheImageReachesTheFileAsGiven) {
  desktop::SavedDesktop saved;
  ASSERT_TRUE(buf32Alloc(m_image.out(), 24, 3000, 200, 0, 0));
  pixels::Fill(m_image.get(), 13);
  ASSERT_EQ(Open(WPMODE_USER, FALSE, 0, -2600, 0), 1);
  EXPECT_EQ(gui::Text(hPanel, IDC_WP_XOFFSET), "-2600");
  EXPECT_EQ(Wall().m_nOffsetX, -2600);
  // The narrow fields of the template are widened to show the whole range.
  EXPECT_TRUE(gui::ShowsItsWholeText(hPanel, IDC_WP_XOFFSET, IDC_WP_XSPIN));
  EXPECT_TRUE(gui::ShowsItsWholeText(hPanel, IDC_WP_YOFFSET, IDC_WP_YSPIN));
  EXPECT_TRUE(ShowsPreview());
  Click(IDC_WP_APPLY);
  const std::vector<BYTE> fromPanel = testenv::ReadBytes(WallPath());
  ASSERT_FALSE(fromPanel.empty());
  EXPECT_EQ(fromPanel, AppliedBySetWallPaper(m_image.get(), WPMODE_USER, FALSE, 0, -2600, 0));
  // Nor does the list take a number beyond the range that a field was left holding.
  Pick(0);
  {
    const CDlgBusy busy;
    SetDlgItemTextA(hPanel, IDC_WP_XOFFSET, "-3000");
  }
  Pick(2);
  EXPECT_EQ(Wall().m_nOffsetX, -2600);
  // A 300-pixel image shows nothing at -2600: the field's new range starts at -2000.
  support::TestBuffer small;
  ASSERT_TRUE(buf32Alloc(small.out(), 24, 300, 200, 0, 0));
  pixels::Fill(small.get(), 5);
  ASSERT_EQ(SendMessageA(hPanel, WPM_SETIMAGE, 1, static_cast<LPARAM>(small.get())), 0);
  EXPECT_EQ(Wall().m_nOffsetX, -2000);
  EXPECT_EQ(gui::Text(hPanel, IDC_WP_XOFFSET), "-2000");
  EXPECT_EQ(Wall().m_nMode, WPMODE_USER);
  ASSERT_EQ(SendMessageA(hPanel, WPM_SETIMAGE, 0, 0), 0);
}

// ---- Images ----------------------------------------------------------------------------

TEST_F(Panel, NewImagesByMessageAndNoImage) {
  ASSERT_EQ(Open(WPMODE_CENTER), 1);
  ASSERT_TRUE(ShowsPreview());
  // A buffer of the host's.
  support::TestBuffer second;
  ASSERT_TRUE(buf32Alloc(second.out(), 24, 64, 48, 0, 0));
  pixels::Fill(second.get(), 3);
  EXPECT_EQ(SendMessageA(hPanel, WPM_SETIMAGE, 1, static_cast<LPARAM>(second.get())), 0);
  EXPECT_EQ(Wall().m_hSource, second.get());
  EXPECT_FALSE(Wall().m_bOwnSource);
  EXPECT_EQ(Wall().m_cxScaled, 64 * 112 / 1024);
  EXPECT_TRUE(ShowsPreview());
  // A file: read and owned by the object.
  const std::string path = testenv::WindowsDir() + "\\wppanel_image.bmp";
  ASSERT_TRUE(support::WriteBmp(path, 24, 40, 30, {}, [](DWORD i) { return BYTE(i * 7); }));
  EXPECT_EQ(SendMessageA(hPanel, WPM_SETIMAGE, 0, reinterpret_cast<LPARAM>(path.c_str())), 0);
  EXPECT_TRUE(Wall().m_bOwnSource);
  EXPECT_TRUE(Visible(IDC_WP_APPLY));
  EXPECT_TRUE(ShowsPreview());
  DeleteFileA(path.c_str());
  // No image, with either wParam: the image controls and the boxes go, the no-image text
  // shows in the screen area, Help and Close stay.
  for (WPARAM w : {WPARAM{0}, WPARAM{1}}) {
    EXPECT_EQ(SendMessageA(hPanel, WPM_SETIMAGE, w, 0), 0);
    Pump();
    EXPECT_EQ(Wall().m_hSource, 0u);
    EXPECT_EQ(Wall().m_hPreview, 0u);
    for (int nId : {IDC_WP_APPLY, IDC_WP_COLORONLY, IDC_WP_USEIMAGE, IDC_WP_DISPLAYLIST,
                    IDC_WP_FIT, IDC_WP_DISPLAY})
      EXPECT_FALSE(Visible(nId)) << nId;
    EXPECT_FALSE(Visible(IDC_WP_COLORBOXES));
    EXPECT_TRUE(Visible(IDC_WP_CLOSE));
    EXPECT_TRUE(Visible(IDC_WP_PANELHELP));
    EXPECT_TRUE(ShowsNoImageText());
  }
  // And an image again brings them back.
  SendMessageA(hPanel, WPM_SETIMAGE, 1, static_cast<LPARAM>(m_image.get()));
  EXPECT_TRUE(Visible(IDC_WP_APPLY));
  EXPECT_TRUE(Visible(IDC_WP_COLORBOXES));
  EXPECT_TRUE(ShowsPreview());
}

TEST_F(Panel, HiddenControlsLeaveNothingOnTheScreenAfterANewImage) {
  ASSERT_EQ(Open(WPMODE_CENTER), 1);
  const std::string path = testenv::WindowsDir() + "\\wppanel_image.bmp";
  ASSERT_TRUE(support::WriteBmp(path, 24, 40, 30, {}, [](DWORD i) { return BYTE(i * 7); }));
  // In the centre mode the offset rows (and the flips in their place) are hidden: where
  // they lie, inside the Display frame, only the host's background shows.
  const uint32_t face = Rrggbb(GetSysColor(COLOR_BTNFACE));
  const auto bareWhereHidden = [&] {
    for (int nId : {IDC_WP_XLABEL, IDC_WP_XOFFSET, IDC_WP_XSPIN, IDC_WP_YLABEL, IDC_WP_YOFFSET,
                    IDC_WP_YSPIN, IDC_WP_FLIPHORZ})
      for (uint32_t c : Shown(nId))
        if (c != face) return false;
    return true;
  };
  ASSERT_TRUE(Settles(bareWhereHidden));
  const struct {
    const char* what;
    std::function<void()> send;
  } ways[] = {
      {"a buffer",
       [&] { SendMessageA(hPanel, WPM_SETIMAGE, 1, static_cast<LPARAM>(m_image.get())); }},
      {"a path",
       [&] { SendMessageA(hPanel, WPM_SETIMAGE, 0, reinterpret_cast<LPARAM>(path.c_str())); }},
      {"a buffer after no image",
       [&] {
         SendMessageA(hPanel, WPM_SETIMAGE, 0, 0);
         Pump(100);
         SendMessageA(hPanel, WPM_SETIMAGE, 1, static_cast<LPARAM>(m_image.get()));
       }},
  };
  for (const auto& way : ways) {
    way.send();
    EXPECT_FALSE(Visible(IDC_WP_XOFFSET)) << way.what;
    EXPECT_TRUE(Settles(bareWhereHidden)) << way.what;
    EXPECT_TRUE(ShowsPreview()) << way.what;
  }
  DeleteFileA(path.c_str());
}

TEST_F(Panel, TheColourBoxesMarkTheColourInForceAfterEveryNewImage) {
  desktop::SavedDesktop saved;
  ASSERT_EQ(Open(WPMODE_CENTER), 1);
  SetForegroundWindow(gui::TestHostWindow());
  ASSERT_TRUE(Settles([] { return GetForegroundWindow() == gui::TestHostWindow(); }));
  Pump(200);
  // The boxes as they open, marking the system's desktop colour, without the keyboard's
  // focus (a pick hands it to "Background color only").
  const COLORREF crSystem = GetSysColor(COLOR_BACKGROUND);
  ASSERT_EQ(Wall().m_clrBoxes.GetColor(), crSystem);
  SetFocus(Item(IDC_WP_COLORONLY));
  Pump(200);
  const std::vector<uint32_t> unpicked = Shown(IDC_WP_COLORBOXES);
  const std::string path = testenv::WindowsDir() + "\\wppanel_image.bmp";
  ASSERT_TRUE(support::WriteBmp(path, 24, 40, 30, {}, [](DWORD i) { return BYTE(i * 7); }));
  // A new image by buffer after a click on the fourth box of the top row (yellow), one by
  // path after a click on the first of the bottom row (magenta): two boxes, so that the
  // clicks never make a double click.
  const struct {
    WPARAM wParam;
    int nColumn, nRow;
    COLORREF cr;
  } picks[] = {{1, 3, 0, 0x00FFFF}, {0, 0, 1, 0xFF00FF}};
  for (const auto& pick : picks) {
    const WPARAM wParam = pick.wParam;
    // The click marks the box.
    RECT rc;
    GetWindowRect(Item(IDC_WP_COLORBOXES), &rc);
    const int cellW = (rc.right - rc.left) / 4, cellH = (rc.bottom - rc.top) / 2;
    support::ClickAt(rc.left + pick.nColumn * cellW + cellW / 2, rc.top + pick.nRow * cellH + cellH / 2);
    ASSERT_TRUE(Settles([&] { return Wall().m_crDesktop == pick.cr; })) << wParam;
    EXPECT_TRUE(Settles([&] { return Shown(IDC_WP_COLORBOXES) != unpicked; })) << wParam;
    // A new image brings the system's colour back: the boxes mark it again.
    const LPARAM lParam = wParam ? static_cast<LPARAM>(m_image.get())
                                 : reinterpret_cast<LPARAM>(path.c_str());
    ASSERT_EQ(SendMessageA(hPanel, WPM_SETIMAGE, wParam, lParam), 0);
    EXPECT_EQ(Wall().m_crDesktop, crSystem) << wParam;
    EXPECT_EQ(Wall().m_clrBoxes.GetColor(), Wall().m_crDesktop) << wParam;
    EXPECT_TRUE(Settles([&] { return Shown(IDC_WP_COLORBOXES) == unpicked; })) << wParam;
    // The colour-only preview and Apply use that colour.
    ASSERT_EQ(Wall().m_nMode, WPMODE_COLORONLY);
    EXPECT_TRUE(ShowsPreview()) << wParam;
    EXPECT_EQ(gui::PreviewPixels(Wall().m_hPreview)[0], Rrggbb(crSystem)) << wParam;
    Click(IDC_WP_APPLY);
    EXPECT_EQ(GetSysColor(COLOR_BACKGROUND), Wall().m_clrBoxes.GetColor()) << wParam;
    Click(IDC_WP_USEIMAGE);
  }
  DeleteFileA(path.c_str());
}

TEST_F(Panel, AnImageThatCannotBeAttachedLeavesAPanelWithoutAnImage) {
  desktop::SavedDesktop saved;
  const std::string notAnImage = testenv::WindowsDir() + "\\wppanel_notimage.bmp";
  testenv::WriteBytes(notAnImage, std::vector<BYTE>(300, 0x5A));
  HBUF32 hReleased = 0;
  ASSERT_TRUE(buf32Alloc(&hReleased, 24, 20, 20, 0, 0));
  spyBuf32FreeRel(hReleased);
  const struct {
    const char* what;
    int nMode;
    WPARAM wParam;
    LPARAM lParam;
  } cases[] = {
      {"no such file, centre", WPMODE_CENTER, 0,
       reinterpret_cast<LPARAM>("Z:\\no\\such\\picture.bmp")},
      {"a file that is no image, tile", WPMODE_TILE, 0,
       reinterpret_cast<LPARAM>(notAnImage.c_str())},
      {"a released buffer, user defined", WPMODE_USER, 1, static_cast<LPARAM>(hReleased)},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(Open(c.nMode, FALSE, 0, 10, 10), 1) << c.what;
    ASSERT_TRUE(ShowsPreview()) << c.what;
    gui::WarningCatcher catcher;
    // The host learns that the image was not taken.
    EXPECT_EQ(SendMessageA(hPanel, WPM_SETIMAGE, c.wParam, c.lParam), -1) << c.what;
    Pump();
    EXPECT_EQ(Wall().m_hSource, 0u) << c.what;
    EXPECT_EQ(Wall().m_hPreview, 0u) << c.what;
    for (int nId : {IDC_WP_APPLY, IDC_WP_COLORONLY, IDC_WP_USEIMAGE, IDC_WP_DISPLAYLIST,
                    IDC_WP_FIT, IDC_WP_DISPLAY, IDC_WP_FLIPHORZ, IDC_WP_XOFFSET})
      EXPECT_FALSE(Visible(nId)) << c.what << ": " << nId;
    EXPECT_FALSE(Visible(IDC_WP_COLORBOXES)) << c.what;
    EXPECT_TRUE(Visible(IDC_WP_CLOSE)) << c.what;
    EXPECT_TRUE(ShowsNoImageText()) << c.what;
    // An Apply that still reaches the panel writes nothing and reports no write error.
    Click(IDC_WP_APPLY);
    EXPECT_EQ(catcher.Count(), 0u) << c.what;
    EXPECT_FALSE(testenv::FileExists(WallPath())) << c.what;
    // A good image brings the image controls back.
    EXPECT_EQ(SendMessageA(hPanel, WPM_SETIMAGE, 1, static_cast<LPARAM>(m_image.get())), 0);
    EXPECT_TRUE(Visible(IDC_WP_APPLY)) << c.what;
    EXPECT_TRUE(Visible(IDC_WP_COLORBOXES)) << c.what;
    EXPECT_TRUE(ShowsPreview()) << c.what;
    Close();
    GlobalFree(m_hLayout);
    m_hLayout = nullptr;
  }
  DeleteFileA(notAnImage.c_str());
}

TEST_F(Panel, WithoutAnImageOnlyThePictureHelpAndCloseShow) {
  ASSERT_EQ(Open(WPMODE_CENTER, FALSE, 0, 0, 0, nullptr, /*bBuffer=*/false), 1);
  EXPECT_EQ(Wall().m_hSource, 0u);
  EXPECT_FALSE(Visible(IDC_WP_APPLY));
  EXPECT_FALSE(Visible(IDC_WP_COLORBOXES));
  EXPECT_FALSE(Visible(IDC_WP_DISPLAYLIST));
  EXPECT_TRUE(Visible(IDC_WP_CLOSE));
  EXPECT_TRUE(Visible(IDC_WP_PANELHELP));
  // The later image is attached under the name given now.
  SendMessageA(hPanel, WPM_SETIMAGE, 1, static_cast<LPARAM>(m_image.get()));
  EXPECT_EQ(std::string(Wall().m_szWallPath), WallPath());
  EXPECT_TRUE(ShowsPreview());
}

TEST_F(Panel, SystemColourChangesReachThePanelThroughItsHost) {
  desktop::SavedDesktop saved;
  ASSERT_EQ(Open(WPMODE_CENTER), 1);
  ASSERT_TRUE(ShowsPreview());
  const INT nElements[] = {COLOR_BACKGROUND, COLOR_BTNFACE};
  const COLORREF crOld[] = {GetSysColor(COLOR_BACKGROUND), GetSysColor(COLOR_BTNFACE)};
  const COLORREF crNew[] = {RGB(250, 0, 250), RGB(200, 230, 190)};
  // The system sends the change to top-level windows; the host passes it on.
  SetSysColors(2, nElements, crNew);
  EXPECT_TRUE(Settles([&] { return Wall().m_crBackground == crNew[0]; }));
  EXPECT_TRUE(ShowsPreview());
  EXPECT_EQ(gui::ShownScreenArea(hPanel, Wall())[0], 0xFA00FAu);
  // The monitor picture's surround took the new face colour.
  RECT rcCorner = Wall().m_rcPreview;
  rcCorner.right = rcCorner.left + 1;
  rcCorner.bottom = rcCorner.top + 1;
  EXPECT_TRUE(Settles([&] {
    return gui::CaptureScreen(gui::ClientToScreenRect(hPanel, rcCorner))[0] == 0xC8E6BEu;
  }));
  SetSysColors(2, nElements, crOld);
  Pump();
}

// ---- Tooltips and drawing ------------------------------------------------------------

TEST_F(Panel, TooltipsOfTheColourBoxesReachTheHost) {
  ASSERT_EQ(Open(WPMODE_CENTER), 1);
  CWnd host;
  host.Attach(gui::TestHostWindow());
  CZobTip tips;
  ASSERT_TRUE(tips.Create(&host));
  EXPECT_EQ(SendMessageA(hPanel, WPM_SETTIPS, 0, reinterpret_cast<LPARAM>(&tips)), 0);
  // The mouse rests on the first box.
  RECT rc;
  GetWindowRect(Item(IDC_WP_COLORBOXES), &rc);
  SetForegroundWindow(gui::TestHostWindow());
  support::ClickAt(rc.left + 4, rc.top + 4);  // a click moves the pointer there
  EXPECT_TRUE(Settles([] { return HostLog().nTooltipShown > 0; }, 5000));
  SendMessageA(hPanel, WPM_SETTIPS, 0, 0);
  host.Detach();
}

TEST_F(Panel, OwnerDrawnButtonsAreDrawnWhenThePanelPassesTheRequestOn) {
  ASSERT_EQ(Open(WPMODE_TILE, FALSE, WPFLIP_HORZ), 1);
  // The check box draws its check: its pixels change with it.
  HWND hFlip = Item(IDC_WP_FLIPHORZ);
  RECT rc;
  GetWindowRect(hFlip, &rc);
  ASSERT_TRUE(Settles([&] { return !gui::CaptureScreen(rc).empty(); }));
  const std::vector<uint32_t> checked = gui::CaptureScreen(rc);
  Click(IDC_WP_FLIPHORZ);
  EXPECT_FALSE(Checked(IDC_WP_FLIPHORZ));
  EXPECT_TRUE(Settles([&] { return gui::CaptureScreen(rc) != checked; }));
  // A drawing request that reaches the panel goes to the button's own window, which
  // draws into the device context the request names: here one of the test's.
  RECT rcItem;
  GetClientRect(hFlip, &rcItem);
  BITMAPINFO bmi = {};
  bmi.bmiHeader = {sizeof(BITMAPINFOHEADER), rcItem.right, -rcItem.bottom, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* pBits = nullptr;
  HDC hMem = CreateCompatibleDC(nullptr);
  HBITMAP hBmp = CreateDIBSection(hMem, &bmi, DIB_RGB_COLORS, &pBits, nullptr, 0);
  HGDIOBJ hOld = SelectObject(hMem, hBmp);
  const size_t nPixels = static_cast<size_t>(rcItem.right) * rcItem.bottom;
  auto* px = static_cast<uint32_t*>(pBits);
  std::fill(px, px + nPixels, 0x123456u);
  DRAWITEMSTRUCT dis = {ODT_BUTTON, IDC_WP_FLIPHORZ, 0, ODA_DRAWENTIRE, 0, hFlip, hMem, rcItem, 0};
  SendMessageA(hPanel, WM_DRAWITEM, IDC_WP_FLIPHORZ, reinterpret_cast<LPARAM>(&dis));
  GdiFlush();
  const size_t nDrawn = nPixels - std::count(px, px + nPixels, 0x123456u);
  EXPECT_GT(nDrawn, nPixels / 2);
  // A request for a control that is no button of the panel's is not passed on.
  std::fill(px, px + nPixels, 0x123456u);
  dis.CtlID = IDC_WP_DISPLAYLIST;
  SendMessageA(hPanel, WM_DRAWITEM, IDC_WP_DISPLAYLIST, reinterpret_cast<LPARAM>(&dis));
  GdiFlush();
  EXPECT_EQ(static_cast<size_t>(std::count(px, px + nPixels, 0x123456u)), nPixels);
  SelectObject(hMem, hOld);
  DeleteObject(hBmp);
  DeleteDC(hMem);
}

// ---- Lifetimes and failures ----------------------------------------------------------

TEST_F(Panel, NothingIsLeftWhenTheHostDestroysThePanel) {
  const std::string path = testenv::WindowsDir() + "\\wppanel_owned.bmp";
  ASSERT_TRUE(support::WriteBmp(path, 24, 50, 40, {}, [](DWORD i) { return BYTE(i * 3); }));
  for (bool bDisabled : {false, true}) {
    // An image of the object's own, read from a file, and preview buffers.
    ASSERT_EQ(Open(WPMODE_TILE, TRUE, 0, 0, 0, path.c_str(), /*bBuffer=*/false), 1);
    ASSERT_TRUE(Wall().m_bOwnSource);
    ASSERT_NE(Wall().m_hPreview, 0u);
    if (bDisabled) EnableWindow(hPanel, FALSE);
    Close();
    EXPECT_EQ(g_pPanelWallPaper, nullptr);
    EXPECT_EQ(q32TestLiveBuffers(), m_nLive) << (bDisabled ? "disabled" : "enabled");
    GlobalFree(m_hLayout);
    m_hLayout = nullptr;
  }
  DeleteFileA(path.c_str());
}

TEST_F(Panel, ADisabledPanelShowsTheImageItIsGivenAndReleasesTheOneItReplaces) {
  const std::string path = testenv::WindowsDir() + "\\wppanel_owned.bmp";
  ASSERT_TRUE(support::WriteBmp(path, 24, 50, 40, {}, [](DWORD i) { return BYTE(i * 3); }));
  ASSERT_EQ(Open(WPMODE_TILE, TRUE, 0, 0, 0, path.c_str(), /*bBuffer=*/false), 1);
  ASSERT_NE(Wall().m_cxTile, 0);
  EnableWindow(hPanel, FALSE);
  const int nLiveBefore = q32TestLiveBuffers();
  EXPECT_EQ(SendMessageA(hPanel, WPM_SETIMAGE, 1, static_cast<LPARAM>(m_image.get())), 0);
  // The file's buffer went with the old image; the preview buffers were made again for
  // the new one, with its own fitted tile size, and show while the panel is disabled.
  EXPECT_EQ(q32TestLiveBuffers(), nLiveBefore - 1);
  EXPECT_EQ(Wall().m_hSource, m_image.get());
  EXPECT_EQ(Wall().m_cxTile, 256);
  EXPECT_TRUE(ShowsPreview());
  EnableWindow(hPanel, TRUE);
  EXPECT_TRUE(ShowsPreview());
  DeleteFileA(path.c_str());
}

// Sets WS_DISABLED on the panel as it is created, as a host's hook may.
LRESULT CALLBACK DisableThePanel(int nCode, WPARAM wParam, LPARAM lParam) {
  if (nCode == HCBT_CREATEWND) {
    const CREATESTRUCTA* cs = reinterpret_cast<CBT_CREATEWNDA*>(lParam)->lpcs;
    if (cs->hwndParent == gui::TestHostWindow() && (cs->style & WS_CHILD))
      SetWindowLongA(reinterpret_cast<HWND>(wParam), GWL_STYLE, cs->style | WS_DISABLED);
  }
  return CallNextHookEx(nullptr, nCode, wParam, lParam);
}

TEST_F(Panel, APanelCreatedDisabledShowsItsPreview) {
  HHOOK hHook = SetWindowsHookExA(WH_CBT, DisableThePanel, nullptr, GetCurrentThreadId());
  const int nResult = Open(WPMODE_CENTER);
  UnhookWindowsHookEx(hHook);
  ASSERT_EQ(nResult, 1);
  ASSERT_FALSE(IsWindowEnabled(hPanel));
  EXPECT_TRUE(ShowsPreview());
  EnableWindow(hPanel, TRUE);
  EXPECT_TRUE(ShowsPreview());
}

TEST_F(Panel, FailedCreationsLeaveNothingBehind) {
  HWND hHost = gui::TestHostWindow();
  const HWND hUntouched = reinterpret_cast<HWND>(0x1234);
  struct Failure {
    const char* what;
    std::function<int(WALLPAPERPANELINFO&)> call;
  };
  WALLPAPERPARAMS params = {0, nullptr, 0, 0, WPMODE_TILE, TRUE, nullptr};
  const Failure failures[] = {
      {"unreadable file",
       [&](WALLPAPERPANELINFO& info) {
         return SetJX2WallPaper(hHost, "Z:\\no\\such\\file.bmp", 0, kName, &params, &info);
       }},
      {"set-up fails (no buffer for the preview)",
       [&](WALLPAPERPANELINFO& info) {
         q32TestFailAlloc(1);
         const int n = SetJX2WallPaper(hHost, nullptr, m_image.get(), kName, &params, &info);
         q32TestFailAlloc(0);
         return n;
       }},
      {"no parent window",
       [&](WALLPAPERPANELINFO& info) {
         return SetJX2WallPaper(nullptr, nullptr, m_image.get(), kName, &params, &info);
       }},
  };
  for (const Failure& f : failures) {
    WALLPAPERPANELINFO info = {hUntouched, GetModuleHandleA(nullptr)};
    EXPECT_EQ(f.call(info), -1) << f.what;
    Pump();
    EXPECT_EQ(info.hWndPanel, hUntouched) << f.what;
    EXPECT_EQ(g_pPanelWallPaper, nullptr) << f.what;
    EXPECT_EQ(q32TestLiveBuffers(), m_nLive) << f.what;
    // No panel window was left in the host.
    EXPECT_EQ(FindWindowExA(hHost, nullptr, "#32770", nullptr), nullptr) << f.what;
  }
  // The claim on the one panel was given back each time.
  ASSERT_EQ(Open(WPMODE_CENTER), 1);
}

TEST_F(Panel, OnePanelAtATime) {
  ASSERT_EQ(Open(WPMODE_CENTER), 1);
  WALLPAPERPARAMS params = {0, nullptr, 0, 0, WPMODE_TILE, FALSE, nullptr};
  WALLPAPERPANELINFO info = {reinterpret_cast<HWND>(0x77), GetModuleHandleA(nullptr)};
  EXPECT_EQ(SetJX2WallPaper(gui::TestHostWindow(), nullptr, m_image.get(), kName, &params, &info), -1);
  EXPECT_EQ(info.hWndPanel, reinterpret_cast<HWND>(0x77));
  // The first one keeps its object.
  EXPECT_EQ(Wall().m_nMode, WPMODE_CENTER);
  Close();
  EXPECT_EQ(Open(WPMODE_TILE), 1);
}

// ---- Real input ----------------------------------------------------------------------

TEST_F(Panel, APersonPicksAColourTileAFlipAndApplies) {
  desktop::SavedDesktop saved;
  ASSERT_EQ(Open(WPMODE_CENTER), 1);
  SetForegroundWindow(gui::TestHostWindow());
  ASSERT_TRUE(Settles([] { return GetForegroundWindow() == gui::TestHostWindow(); }));
  // A click on the fourth box (yellow) of the top row: colour only.
  RECT rc;
  GetWindowRect(Item(IDC_WP_COLORBOXES), &rc);
  const int cellW = (rc.right - rc.left) / 4, cellH = (rc.bottom - rc.top) / 2;
  support::ClickAt(rc.left + 3 * cellW + cellW / 2, rc.top + cellH / 2);
  ASSERT_TRUE(Settles([&] { return Wall().m_nMode == WPMODE_COLORONLY; }));
  EXPECT_EQ(Wall().m_crDesktop, 0x00FFFFu);
  EXPECT_TRUE(Checked(IDC_WP_COLORONLY));
  // "Tile" from the list: open it with a click, pick with the keyboard.
  gui::ClickControl(hPanel, IDC_WP_DISPLAYLIST);
  Pump(100);
  support::PressKey(VK_DOWN);
  support::PressKey(VK_RETURN);
  ASSERT_TRUE(Settles([&] { return Wall().m_nMode == WPMODE_TILE; }));
  EXPECT_TRUE(Checked(IDC_WP_USEIMAGE));
  // A flip ticked with the mouse.
  ASSERT_TRUE(Settles([&] { return Visible(IDC_WP_FLIPVERT); }));
  gui::ClickControl(hPanel, IDC_WP_FLIPVERT);
  ASSERT_TRUE(Settles([&] { return Wall().m_wFlip == WPFLIP_VERT; }));
  EXPECT_TRUE(Checked(IDC_WP_FLIPVERT));
  EXPECT_TRUE(ShowsPreview());
  // Apply.
  gui::ClickControl(hPanel, IDC_WP_APPLY);
  ASSERT_TRUE(Settles([&] { return testenv::FileExists(WallPath()); }));
  EXPECT_EQ(HostLog().nQueryApply, 1);
  const std::vector<BYTE> fromPanel = testenv::ReadBytes(WallPath());
  EXPECT_EQ(fromPanel, AppliedBySetWallPaper(m_image.get(), WPMODE_TILE, FALSE, WPFLIP_VERT, 0, 0));
}

}  // namespace

TEST_F(Panel, ADropDownClosedWithoutAPickLeavesTheModeTheListShows) {
  desktop::SavedDesktop saved;
  ASSERT_EQ(Open(WPMODE_CENTER), 1);
  SetForegroundWindow(gui::TestHostWindow());
  ASSERT_TRUE(Settles([] { return GetForegroundWindow() == gui::TestHostWindow(); }));
  // The open list follows the keys to "User defined"; a click outside it then closes it
  // without a pick, and the list shows "Center" again.
  gui::ClickControl(hPanel, IDC_WP_DISPLAYLIST);
  Pump(100);
  support::PressKey(VK_END);
  ASSERT_TRUE(Settles([&] { return Wall().m_nMode == WPMODE_USER; }));
  RECT rc;
  GetWindowRect(hPanel, &rc);
  support::ClickAt(rc.left + 5, rc.top + 5);
  ASSERT_TRUE(Settles([&] {
    return SendMessageA(Item(IDC_WP_DISPLAYLIST), CB_GETDROPPEDSTATE, 0, 0) == 0;
  }));
  ASSERT_EQ(SendMessageA(Item(IDC_WP_DISPLAYLIST), CB_GETCURSEL, 0, 0), 0);
  EXPECT_EQ(Wall().m_nMode, WPMODE_CENTER);
  EXPECT_FALSE(Visible(IDC_WP_XOFFSET));
  EXPECT_FALSE(Visible(IDC_WP_FLIPHORZ));
  EXPECT_TRUE(ShowsPreview());
  Click(IDC_WP_APPLY);
  const std::vector<BYTE> fromPanel = testenv::ReadBytes(WallPath());
  ASSERT_FALSE(fromPanel.empty());
  EXPECT_EQ(fromPanel, AppliedBySetWallPaper(m_image.get(), WPMODE_CENTER, FALSE, 0, 0, 0));
}
