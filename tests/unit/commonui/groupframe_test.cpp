// The group-frame class "QVGBOXCTRL": there for every module as soon as the library is
// loaded, drawn as a titled frame over a dialog, and transparent to clicks.
#include "cutest.h"

namespace {

using cutest::Capture;

TEST(GroupFrameClass, IsRegisteredForEveryModule) {
  HMODULE hLib = LoadLibraryA("CommonUI.dll");
  ASSERT_NE(hLib, nullptr);
  // The class is global: any module's dialogs find it.
  WNDCLASSA wc = {};
  ASSERT_TRUE(GetClassInfoA(GetModuleHandleA(nullptr), "QVGBOXCTRL", &wc));
  EXPECT_TRUE(wc.style & CS_GLOBALCLASS);

  HWND hParent = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 200, 100, nullptr, nullptr,
                                 nullptr, nullptr);
  ASSERT_NE(hParent, nullptr);
  HWND hFrame = CreateWindowExA(0, "QVGBOXCTRL", "Display", WS_CHILD | WS_VISIBLE, 5, 5, 150,
                                80, hParent, nullptr, nullptr, nullptr);
  ASSERT_NE(hFrame, nullptr);
  auto hFont = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  SendMessageA(hFrame, WM_SETFONT, reinterpret_cast<WPARAM>(hFont), FALSE);
  EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageA(hFrame, WM_GETFONT, 0, 0)), hFont);
  // Clicks pass through the frame to the controls inside it.
  EXPECT_EQ(SendMessageA(hFrame, WM_NCHITTEST, 0, MAKELPARAM(20, 20)), HTTRANSPARENT);
  char szText[16];
  GetWindowTextA(hFrame, szText, sizeof szText);
  EXPECT_STREQ(szText, "Display");
  DestroyWindow(hParent);
  FreeLibrary(hLib);
}

class GroupFrame : public cutest::DialogTest {
 protected:
  // A dialog background no control draws, so that what the frame leaves alone shows.
  void SetUp() override {
    cutest::DialogTest::SetUp();
    cutest::Options().hDialogBrush = hMagenta;
    InvalidateRect(hDlg, nullptr, TRUE);
    hFrame = Item(IDC_CU_FRAME);
  }
  void TearDown() override {
    cutest::DialogTest::TearDown();
    DeleteObject(hMagenta);
    DeleteObject(hYellow);
  }
  RECT FrameRect() const { return cutest::RectIn(hFrame, hDlg); }
  // The frame's title height: its font's line.
  int TitleHeight() const {
    HDC hdc = GetDC(hFrame);
    HGDIOBJ hOld = SelectObject(hdc, reinterpret_cast<HFONT>(SendMessageA(hFrame, WM_GETFONT, 0, 0)));
    TEXTMETRICA tm = {};
    GetTextMetricsA(hdc, &tm);
    SelectObject(hdc, hOld);
    ReleaseDC(hFrame, hdc);
    return tm.tmHeight;
  }

  const COLORREF crMagenta = RGB(255, 0, 255);
  const COLORREF crYellow = RGB(255, 255, 0);
  HBRUSH hMagenta = CreateSolidBrush(RGB(255, 0, 255));
  HBRUSH hYellow = CreateSolidBrush(RGB(255, 255, 0));
  HWND hFrame = nullptr;
};

TEST_F(GroupFrame, DrawsEtchedEdgesAndItsTitleButNeverItsInside) {
  const COLORREF crShadow = GetSysColor(COLOR_BTNSHADOW);
  const COLORREF crLight = GetSysColor(COLOR_BTNHIGHLIGHT);
  // The title's background comes from the parent, as a static control's does; a hollow
  // brush leaves what lies behind.
  const struct {
    bool bHollow;
  } cases[] = {{false}, {true}};
  for (const auto& c : cases) {
    cutest::Options().hStaticBrush =
        c.bHollow ? static_cast<HBRUSH>(GetStockObject(NULL_BRUSH)) : hYellow;
    InvalidateRect(hDlg, nullptr, TRUE);
    const Capture shot(hDlg, hDlg);
    const RECT rc = FrameRect();
    const int yMid = (rc.top + rc.bottom) / 2;
    const int yLine = rc.top + TitleHeight() / 2;
    const int xMid = (rc.left + rc.right) / 2;
    EXPECT_EQ(shot.At(rc.left, yMid), crShadow) << "left edge, outer line";
    EXPECT_EQ(shot.At(rc.left + 1, yMid), crLight) << "left edge, inner line";
    EXPECT_EQ(shot.At(rc.right - 2, yMid), crShadow) << "right edge";
    EXPECT_EQ(shot.At(xMid, rc.bottom - 2), crShadow) << "bottom edge";
    EXPECT_EQ(shot.At(rc.left + 4, yLine), crShadow) << "top edge, before the title";
    // Inside, below the last check box, the dialog's own background is untouched.
    EXPECT_EQ(shot.At(rc.right - 6, rc.bottom - 6), crMagenta) << "inside";
    // Where the title starts, its background stands instead of the top edge.
    const COLORREF crTitleBack = c.bHollow ? crMagenta : crYellow;
    EXPECT_EQ(shot.At(rc.left + 9, yLine), crTitleBack) << "hollow " << c.bHollow;
    // The title's text is there, dark.
    const RECT rcTitle = {rc.left + 10, rc.top, rc.left + 60, rc.top + TitleHeight()};
    int nDark = 0;
    for (int y = rcTitle.top; y < rcTitle.bottom; ++y)
      for (int x = rcTitle.left; x < rcTitle.right; ++x) {
        const COLORREF p = shot.At(x, y);
        nDark += GetRValue(p) + GetGValue(p) + GetBValue(p) < 200;
      }
    EXPECT_GT(nDark, 20) << "hollow " << c.bHollow;
  }
}

TEST_F(GroupFrame, MovingAndResizingLeaveNoOldLinesBehind) {
  const COLORREF crShadow = GetSysColor(COLOR_BTNSHADOW);
  const RECT rcStart = FrameRect();
  const int cx = rcStart.right - rcStart.left, cy = rcStart.bottom - rcStart.top;
  // Each row: the frame's new place; the lines are looked at left of the check boxes
  // inside and between the title and the first check box, where no control lies.
  const struct {
    const char* pszWhat;
    int dx, cyNew;
  } cases[] = {
      {"shorter", 0, cy / 2},  // as the panel makes it when it lays itself out
      {"taller", 0, cy + 6},  // "Fit in window" lies a little further down
      {"moved right", 30, cy},
  };
  for (const auto& c : cases) {
    MoveWindow(hFrame, rcStart.left, rcStart.top, cx, cy, TRUE);
    Capture(hDlg, hDlg);
    MoveWindow(hFrame, rcStart.left + c.dx, rcStart.top, cx, c.cyNew, TRUE);
    const Capture shot(hDlg, hDlg);
    const RECT rc = FrameRect();
    const int x = rc.left + 5;
    EXPECT_EQ(shot.At(x, rc.bottom - 2), crShadow) << c.pszWhat << ": the new bottom edge";
    if (c.cyNew != cy) {
      EXPECT_EQ(shot.At(x, rcStart.bottom - 2), RGB(255, 0, 255)) << c.pszWhat << ": the old one";
    }
    const int y = rc.top + TitleHeight() + 1;
    EXPECT_EQ(shot.At(rc.left, y), crShadow) << c.pszWhat << ": the new left edge";
    if (c.dx) {
      EXPECT_EQ(shot.At(rcStart.left, y), RGB(255, 0, 255)) << c.pszWhat << ": the old one";
    }
  }
}

TEST_F(GroupFrame, ARealClickInsideReachesTheControlBeneath) {
  ASSERT_TRUE(InForeground());
  // The flip box lies inside the frame, below it in the z-order.
  HWND hFlip = Item(IDC_CU_FLIPH);
  POINT pt = {6, 5};
  POINT screen = pt;
  ClientToScreen(hFlip, &screen);
  EXPECT_EQ(WindowFromPoint(screen), hFlip);
  cutest::ClickAt(hDlg, hFlip, pt);
  EXPECT_EQ(IsDlgButtonChecked(hDlg, IDC_CU_FLIPH), BST_CHECKED);
  // And where no control lies inside, the click is the dialog's.
  const RECT rc = FrameRect();
  POINT inside = {rc.right - 6, rc.bottom - 6};
  ClientToScreen(hDlg, &inside);
  EXPECT_EQ(WindowFromPoint(inside), hDlg);
}

}  // namespace
