// COkButton on the buttons of a real dialog: the takeover, the check state that the
// dialog calls see, clicks, keys and real input, and the drawing on the screen.
#include <memory>

#include "cutest.h"

namespace {

using cutest::Capture;
using cutest::Event;
using cutest::Events;
using cutest::Options;
using cutest::Pump;

class OkButtonTest : public cutest::DialogTest {
 protected:
  // Takes over each button; the objects live as long as the test.
  void TakeOver(std::initializer_list<int> ids,
                COkButton::BITMAPDEFAULT nDefault = COkButton::BMD_TEXT) {
    for (int nId : ids) {
      buttons.push_back(std::make_unique<COkButton>());
      ASSERT_TRUE(buttons.back()->Create(&parent, static_cast<UINT>(nId), nDefault, 0, nullptr))
          << "button " << nId;
    }
  }
  int Checked(int nId) const { return static_cast<int>(IsDlgButtonChecked(hDlg, nId)); }
  LONG Type(int nId) const { return GetWindowLongA(Item(nId), GWL_STYLE) & BS_TYPEMASK; }
  std::vector<Event> Clicks(int nId) const {
    std::vector<Event> out;
    for (const Event& e : EventsOf(WM_COMMAND))
      if (e.nId == static_cast<UINT>(nId) && e.nCode == BN_CLICKED) out.push_back(e);
    return out;
  }
  RECT ItemRect(int nId) const { return cutest::RectIn(Item(nId), hDlg); }

  std::vector<std::unique_ptr<COkButton>> buttons;
};

// ---- Takeover -------------------------------------------------------------------------

TEST_F(OkButtonTest, TakesOverTheButtonKindsAndRefusesTheRest) {
  const struct {
    int nId;
    BOOL bTaken;
  } cases[] = {
      {IDC_CU_APPLY, TRUE},  {IDOK, TRUE},         {IDC_CU_RADIO1, TRUE},
      {IDC_CU_FLIPH, TRUE},  {IDC_CU_THREE, TRUE}, {IDC_CU_MANUAL, TRUE},
      {IDC_CU_GROUPBOX, FALSE}, {IDC_CU_EDIT, FALSE}, {9999, FALSE},
  };
  for (const auto& c : cases) {
    const LONG nTypeBefore = Type(c.nId);
    {
      COkButton button;
      EXPECT_EQ(button.Create(&parent, static_cast<UINT>(c.nId), COkButton::BMD_TEXT, 0, nullptr),
                c.bTaken)
          << "control " << c.nId;
      if (!c.bTaken) {
        EXPECT_EQ(button.GetSafeHwnd(), nullptr);
        continue;
      }
      EXPECT_EQ(button.GetSafeHwnd(), Item(c.nId));
      EXPECT_EQ(Type(c.nId), BS_OWNERDRAW) << "control " << c.nId;
      // One object holds one control, and one control one object.
      EXPECT_FALSE(button.Create(&parent, IDC_CU_FIT, COkButton::BMD_TEXT, 0, nullptr));
      COkButton second;
      EXPECT_FALSE(
          second.Create(&parent, static_cast<UINT>(c.nId), COkButton::BMD_TEXT, 0, nullptr));
    }
    EXPECT_EQ(Type(c.nId), nTypeBefore) << "control " << c.nId << " given back";
  }
  COkButton orphan;
  EXPECT_FALSE(orphan.Create(nullptr, IDC_CU_APPLY, COkButton::BMD_TEXT, 0, nullptr));
}

TEST_F(OkButtonTest, GivesTheControlBackWithItsLastCheckState) {
  HWND hFlip = Item(IDC_CU_FLIPH);
  const LONG_PTR procBefore = GetWindowLongPtrA(hFlip, GWLP_WNDPROC);
  CheckDlgButton(hDlg, IDC_CU_FLIPH, BST_CHECKED);
  {
    COkButton button;
    ASSERT_TRUE(button.Create(&parent, IDC_CU_FLIPH, COkButton::BMD_TEXT, 0, nullptr));
    EXPECT_EQ(Checked(IDC_CU_FLIPH), BST_CHECKED) << "the state it had is kept";
    SendMessageA(hFlip, BM_CLICK, 0, 0);
    EXPECT_EQ(button.GetCheck(), BST_UNCHECKED);
  }
  EXPECT_EQ(Type(IDC_CU_FLIPH), BS_AUTOCHECKBOX);
  EXPECT_EQ(GetWindowLongPtrA(hFlip, GWLP_WNDPROC), procBefore);
  EXPECT_EQ(Checked(IDC_CU_FLIPH), BST_UNCHECKED) << "the control holds the last state";
  SendMessageA(hFlip, BM_CLICK, 0, 0);
  EXPECT_EQ(Checked(IDC_CU_FLIPH), BST_CHECKED) << "and toggles by itself";
}

// ---- The dialog calls -----------------------------------------------------------------

TEST_F(OkButtonTest, DialogCallsSetAndReadTheCheckState) {
  TakeOver({IDC_CU_RADIO1, IDC_CU_RADIO2, IDC_CU_FLIPH, IDC_CU_THREE, IDC_CU_APPLY});
  // RADIO3 stays the system's: the group mixes both.
  CheckRadioButton(hDlg, IDC_CU_RADIO1, IDC_CU_RADIO3, IDC_CU_RADIO2);
  EXPECT_EQ(Checked(IDC_CU_RADIO1), 0);
  EXPECT_EQ(Checked(IDC_CU_RADIO2), 1);
  EXPECT_EQ(Checked(IDC_CU_RADIO3), 0);
  // As the system's radio buttons do, only the checked one is a tab stop.
  EXPECT_FALSE(GetWindowLongA(Item(IDC_CU_RADIO1), GWL_STYLE) & WS_TABSTOP);
  EXPECT_TRUE(GetWindowLongA(Item(IDC_CU_RADIO2), GWL_STYLE) & WS_TABSTOP);
  CheckRadioButton(hDlg, IDC_CU_RADIO1, IDC_CU_RADIO3, IDC_CU_RADIO3);
  EXPECT_EQ(Checked(IDC_CU_RADIO2), 0);
  EXPECT_EQ(Checked(IDC_CU_RADIO3), 1);
  CheckRadioButton(hDlg, IDC_CU_RADIO1, IDC_CU_RADIO3, IDC_CU_RADIO1);
  EXPECT_EQ(Checked(IDC_CU_RADIO1), 1);
  EXPECT_EQ(Checked(IDC_CU_RADIO3), 0);

  const struct {
    int nId;
    UINT uSet;
    UINT uRead;
  } cases[] = {
      {IDC_CU_FLIPH, BST_CHECKED, BST_CHECKED},
      {IDC_CU_FLIPH, BST_INDETERMINATE, BST_CHECKED},  // two states only
      {IDC_CU_FLIPH, BST_UNCHECKED, BST_UNCHECKED},
      {IDC_CU_THREE, BST_INDETERMINATE, BST_INDETERMINATE},
      {IDC_CU_APPLY, BST_CHECKED, BST_UNCHECKED},  // a push button has no check state
  };
  for (const auto& c : cases) {
    CheckDlgButton(hDlg, c.nId, c.uSet);
    EXPECT_EQ(IsDlgButtonChecked(hDlg, c.nId), c.uRead) << c.nId << " set to " << c.uSet;
    EXPECT_EQ(SendDlgItemMessageA(hDlg, c.nId, BM_GETSTATE, 0, 0) & 3, static_cast<LRESULT>(c.uRead));
  }
}

// ---- Clicks ---------------------------------------------------------------------------

// The ways a control is clicked without a mouse over it.
enum class Click { kBmClick, kMouseMessages, kSpaceKey };

void ClickBy(HWND hDlg, HWND hButton, Click how) {
  switch (how) {
    case Click::kBmClick:
      SendMessageA(hButton, BM_CLICK, 0, 0);
      break;
    case Click::kMouseMessages:
      PostMessageA(hButton, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
      PostMessageA(hButton, WM_LBUTTONUP, 0, MAKELPARAM(3, 3));
      break;
    case Click::kSpaceKey:
      SetFocus(hButton);
      PostMessageA(hButton, WM_KEYDOWN, VK_SPACE, 0);
      PostMessageA(hButton, WM_KEYUP, VK_SPACE, 0xC0000001);
      break;
  }
  Pump(hDlg);
}

TEST_F(OkButtonTest, EachClickTogglesOrChecksBeforeTheParentHears) {
  TakeOver({IDC_CU_FLIPH, IDC_CU_THREE, IDC_CU_MANUAL, IDC_CU_RADIO1, IDC_CU_RADIO2, IDC_CU_APPLY});
  for (Click how : {Click::kBmClick, Click::kMouseMessages, Click::kSpaceKey}) {
    const int nHow = static_cast<int>(how);
    CheckDlgButton(hDlg, IDC_CU_FLIPH, BST_UNCHECKED);
    CheckDlgButton(hDlg, IDC_CU_THREE, BST_UNCHECKED);
    CheckDlgButton(hDlg, IDC_CU_RADIO1, BST_CHECKED);
    CheckDlgButton(hDlg, IDC_CU_RADIO2, BST_UNCHECKED);
    CheckDlgButton(hDlg, IDC_CU_RADIO3, BST_CHECKED);  // the system's, in the same group
    // Each row: a click on the control, then its state as BN_CLICKED reached the parent.
    const struct {
      int nId;
      int nSeen;
    } clicks[] = {
        {IDC_CU_FLIPH, BST_CHECKED},   {IDC_CU_FLIPH, BST_UNCHECKED},
        {IDC_CU_THREE, BST_CHECKED},   {IDC_CU_THREE, BST_INDETERMINATE},
        {IDC_CU_THREE, BST_UNCHECKED}, {IDC_CU_MANUAL, BST_UNCHECKED},  // not automatic
        {IDC_CU_RADIO2, BST_CHECKED},  {IDC_CU_RADIO2, BST_CHECKED},
        {IDC_CU_APPLY, BST_UNCHECKED},
    };
    for (const auto& c : clicks) {
      Events().clear();
      ClickBy(hDlg, Item(c.nId), how);
      const std::vector<Event> seen = Clicks(c.nId);
      ASSERT_EQ(seen.size(), 1u) << "control " << c.nId << ", way " << nHow;
      EXPECT_EQ(seen[0].nChecked, c.nSeen) << "control " << c.nId << ", way " << nHow;
      EXPECT_EQ(Checked(c.nId), c.nSeen);
    }
    // Checking a radio button cleared the rest of its group, ours and the system's.
    EXPECT_EQ(Checked(IDC_CU_RADIO1), BST_UNCHECKED) << "way " << nHow;
    EXPECT_EQ(Checked(IDC_CU_RADIO3), BST_UNCHECKED) << "way " << nHow;
  }
}

TEST_F(OkButtonTest, DialogCodesFollowTheKindAndTheDefaultMoves) {
  TakeOver({IDC_CU_RADIO1, IDC_CU_FLIPH, IDC_CU_APPLY, IDOK});
  auto code = [&](int nId) { return SendDlgItemMessageA(hDlg, nId, WM_GETDLGCODE, 0, 0); };
  EXPECT_EQ(code(IDC_CU_RADIO1), DLGC_BUTTON | DLGC_RADIOBUTTON);
  EXPECT_EQ(code(IDC_CU_FLIPH), DLGC_BUTTON);
  EXPECT_EQ(code(IDC_CU_APPLY), DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON);
  EXPECT_EQ(code(IDOK), DLGC_BUTTON | DLGC_DEFPUSHBUTTON);
  // The dialog manager makes the focused push button the default one.
  SendMessageA(hDlg, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(Item(IDC_CU_APPLY)), TRUE);
  Pump(hDlg);
  EXPECT_EQ(code(IDC_CU_APPLY), DLGC_BUTTON | DLGC_DEFPUSHBUTTON);
  EXPECT_EQ(code(IDOK), DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON);
  EXPECT_EQ(Type(IDC_CU_APPLY), BS_OWNERDRAW);
  EXPECT_EQ(Type(IDOK), BS_OWNERDRAW);
}

// ---- Real input -----------------------------------------------------------------------

TEST_F(OkButtonTest, RealMouseClicksToggleACheckBox) {
  TakeOver({IDC_CU_FLIPV});
  ASSERT_TRUE(InForeground());
  HWND hFlip = Item(IDC_CU_FLIPV);
  cutest::ClickAt(hDlg, hFlip, {6, 6});
  EXPECT_EQ(Checked(IDC_CU_FLIPV), BST_CHECKED);
  ASSERT_EQ(Clicks(IDC_CU_FLIPV).size(), 1u);
  EXPECT_EQ(Clicks(IDC_CU_FLIPV)[0].nChecked, BST_CHECKED);
  EXPECT_EQ(GetFocus(), hFlip);
  // A quick second click arrives as a double click: it still counts as a click.
  Events().clear();
  cutest::ClickAt(hDlg, hFlip, {6, 6}, 2);
  ASSERT_EQ(Clicks(IDC_CU_FLIPV).size(), 2u);
  EXPECT_EQ(Clicks(IDC_CU_FLIPV)[0].nChecked, BST_UNCHECKED);
  EXPECT_EQ(Clicks(IDC_CU_FLIPV)[1].nChecked, BST_CHECKED);
  EXPECT_EQ(Checked(IDC_CU_FLIPV), BST_CHECKED);
}

TEST_F(OkButtonTest, RealKeysWalkTheRadioGroupAndToggleWithSpace) {
  TakeOver({IDC_CU_RADIO1, IDC_CU_RADIO2, IDC_CU_FLIPH});
  CheckRadioButton(hDlg, IDC_CU_RADIO1, IDC_CU_RADIO3, IDC_CU_RADIO1);
  ASSERT_TRUE(InForeground());
  SendMessageA(hDlg, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(Item(IDC_CU_RADIO1)), TRUE);
  Pump(hDlg);
  ASSERT_EQ(GetFocus(), Item(IDC_CU_RADIO1));
  // Down moves to the next radio button of the group and checks it, as an automatic
  // radio button of the system does.
  cutest::PressKey(hDlg, VK_DOWN);
  EXPECT_EQ(GetFocus(), Item(IDC_CU_RADIO2));
  EXPECT_EQ(Checked(IDC_CU_RADIO2), BST_CHECKED);
  EXPECT_EQ(Checked(IDC_CU_RADIO1), BST_UNCHECKED);
  ASSERT_EQ(Clicks(IDC_CU_RADIO2).size(), 1u);
  EXPECT_EQ(Clicks(IDC_CU_RADIO2)[0].nChecked, BST_CHECKED);
  cutest::PressKey(hDlg, VK_UP);
  EXPECT_EQ(GetFocus(), Item(IDC_CU_RADIO1));
  EXPECT_EQ(Checked(IDC_CU_RADIO1), BST_CHECKED);
  EXPECT_EQ(Checked(IDC_CU_RADIO2), BST_UNCHECKED);
  // Tab leaves the group; space toggles the check box it lands on... the next tab stop
  // after the radio group is the first flip box.
  cutest::PressKey(hDlg, VK_TAB);
  ASSERT_EQ(GetFocus(), Item(IDC_CU_FLIPH));
  Events().clear();
  cutest::PressKey(hDlg, VK_SPACE);
  EXPECT_EQ(Checked(IDC_CU_FLIPH), BST_CHECKED);
  ASSERT_EQ(Clicks(IDC_CU_FLIPH).size(), 1u);
  EXPECT_EQ(Clicks(IDC_CU_FLIPH)[0].nChecked, BST_CHECKED);
  // Shift+Tab comes back to the group on its checked button only.
  support::SendKey(VK_SHIFT, false);
  cutest::PressKey(hDlg, VK_TAB);
  support::SendKey(VK_SHIFT, true);
  Pump(hDlg);
  EXPECT_EQ(GetFocus(), Item(IDC_CU_RADIO1));
}

// ---- Drawing --------------------------------------------------------------------------

// Pixels of the mark's colour on the left of a check box or radio button.
int HighlightInMark(const Capture& shot, const RECT& rcItem) {
  const RECT rcMark = {rcItem.left, rcItem.top, rcItem.left + 14, rcItem.bottom};
  return shot.Count(rcMark, GetSysColor(COLOR_HIGHLIGHT));
}

TEST_F(OkButtonTest, CheckedUncheckedAndIndeterminateLookApart) {
  TakeOver({IDC_CU_FLIPH, IDC_CU_FLIPV, IDC_CU_THREE, IDC_CU_RADIO1, IDC_CU_RADIO2});
  CheckDlgButton(hDlg, IDC_CU_FLIPH, BST_CHECKED);
  CheckDlgButton(hDlg, IDC_CU_THREE, BST_INDETERMINATE);
  CheckRadioButton(hDlg, IDC_CU_RADIO1, IDC_CU_RADIO3, IDC_CU_RADIO2);
  const Capture shot(hDlg, hDlg);
  const int nChecked = HighlightInMark(shot, ItemRect(IDC_CU_FLIPH));
  const int nIndeterminate = HighlightInMark(shot, ItemRect(IDC_CU_THREE));
  EXPECT_GT(nChecked, 80) << "a checked box is filled";
  EXPECT_EQ(HighlightInMark(shot, ItemRect(IDC_CU_FLIPV)), 0);
  EXPECT_GT(nIndeterminate, 10);
  EXPECT_LT(nIndeterminate, nChecked);
  EXPECT_GT(HighlightInMark(shot, ItemRect(IDC_CU_RADIO2)), 20) << "ring and dot";
  EXPECT_EQ(HighlightInMark(shot, ItemRect(IDC_CU_RADIO1)), 0);
  // The mark follows the state.
  CheckDlgButton(hDlg, IDC_CU_FLIPH, BST_UNCHECKED);
  EXPECT_EQ(HighlightInMark(Capture(hDlg, hDlg), ItemRect(IDC_CU_FLIPH)), 0);
}

// The pixels of one control in a capture of the dialog.
std::vector<COLORREF> PixelsOf(const Capture& shot, const RECT& rc) {
  std::vector<COLORREF> out;
  for (int y = rc.top; y < rc.bottom; ++y)
    for (int x = rc.left; x < rc.right; ++x) out.push_back(shot.At(x, y));
  return out;
}

TEST_F(OkButtonTest, DrawnTheSameWhetherOrNotTheParentPassesTheRequestOn) {
  TakeOver({IDC_CU_FLIPH, IDC_CU_RADIO2, IDC_CU_APPLY});
  TakeOver({IDC_CU_CLOSE}, COkButton::BMD_CLOSE);
  CheckDlgButton(hDlg, IDC_CU_FLIPH, BST_CHECKED);
  CheckDlgButton(hDlg, IDC_CU_RADIO2, BST_CHECKED);
  const int ids[] = {IDC_CU_FLIPH, IDC_CU_RADIO2, IDC_CU_APPLY, IDC_CU_CLOSE};
  std::vector<std::vector<COLORREF>> forwarded, fallback;
  {
    InvalidateRect(hDlg, nullptr, TRUE);
    const Capture shot(hDlg, hDlg);
    for (int nId : ids) forwarded.push_back(PixelsOf(shot, ItemRect(nId)));
  }
  EXPECT_GT(cutest::ForwardedDrawItems(), 0) << "the controls asked the parent";
  Options().bForwardDrawItem = false;
  cutest::ForwardedDrawItems() = 0;
  {
    InvalidateRect(hDlg, nullptr, TRUE);
    const Capture shot(hDlg, hDlg);
    for (int nId : ids) fallback.push_back(PixelsOf(shot, ItemRect(nId)));
  }
  EXPECT_EQ(cutest::ForwardedDrawItems(), 0);
  for (size_t i = 0; i < forwarded.size(); ++i) {
    EXPECT_TRUE(forwarded[i] == fallback[i]) << "control " << ids[i];
    // Something of our own was drawn: not a plain face.
    const COLORREF crFace = GetSysColor(COLOR_BTNFACE);
    size_t nOther = 0;
    for (COLORREF c : forwarded[i]) nOther += c != crFace;
    EXPECT_GT(nOther, forwarded[i].size() / 20) << "control " << ids[i];
  }
}

int Luma(COLORREF c) { return (GetRValue(c) * 3 + GetGValue(c) * 6 + GetBValue(c)) / 10; }

// The darkest pixel of a rectangle.
int Darkest(const Capture& shot, const RECT& rc) {
  int n = 255;
  for (int y = rc.top; y < rc.bottom; ++y)
    for (int x = rc.left; x < rc.right; ++x) {
      const int l = Luma(shot.At(x, y));
      if (l < n) n = l;
    }
  return n;
}

// How wide the ink of a line of text is when DrawText draws it in a font, from the first
// column it marks to the last: what the screen shows, which a font's extent is not (its
// glyphs' side bearings and hinting differ from one font to another).
int InkWidth(HFONT hFont, const char* pszText) {
  constexpr int kW = 400, kH = 60;
  BITMAPINFO bi = {};
  bi.bmiHeader = {sizeof(BITMAPINFOHEADER), kW, -kH, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* pBits = nullptr;
  HDC hdc = CreateCompatibleDC(nullptr);
  HBITMAP hbm = CreateDIBSection(hdc, &bi, DIB_RGB_COLORS, &pBits, nullptr, 0);
  int nLeft = kW, nRight = -1;
  if (hbm && pBits) {
    HGDIOBJ hOldBitmap = SelectObject(hdc, hbm);
    HGDIOBJ hOldFont = SelectObject(hdc, hFont);
    RECT rc = {0, 0, kW, kH};
    FillRect(hdc, &rc, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    SetBkMode(hdc, TRANSPARENT);
    SetTextColor(hdc, RGB(0, 0, 0));
    rc.left = 20;
    DrawTextA(hdc, pszText, -1, &rc, DT_LEFT | DT_SINGLELINE | DT_NOPREFIX);
    GdiFlush();
    const auto* px = static_cast<const DWORD*>(pBits);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x)
        if ((px[y * kW + x] & 0xFFFFFF) != 0xFFFFFF) {
          if (x < nLeft) nLeft = x;
          if (x > nRight) nRight = x;
        }
    SelectObject(hdc, hOldFont);
    SelectObject(hdc, hOldBitmap);
  }
  if (hbm) DeleteObject(hbm);
  DeleteDC(hdc);
  return nRight < nLeft ? 0 : nRight - nLeft + 1;
}

TEST_F(OkButtonTest, PressedFocusedAndDisabledStatesShow) {
  TakeOver({IDC_CU_APPLY, IDC_CU_FLIPV});
  SendMessageA(hDlg, WM_CHANGEUISTATE, MAKEWPARAM(UIS_CLEAR, UISF_HIDEFOCUS), 0);
  const RECT rcApply = ItemRect(IDC_CU_APPLY);
  const RECT rcFlip = ItemRect(IDC_CU_FLIPV);
  const POINT ptFace = {(rcApply.left + rcApply.right) / 2, rcApply.top + 3};
  const RECT rcText = {rcFlip.left + 18, rcFlip.top, rcFlip.right, rcFlip.bottom};

  SetFocus(Item(IDC_CU_FIT));
  const Capture normal(hDlg, hDlg);
  SendDlgItemMessageA(hDlg, IDC_CU_APPLY, BM_SETSTATE, TRUE, 0);
  SetFocus(Item(IDC_CU_FLIPV));
  const Capture changed(hDlg, hDlg);
  SendDlgItemMessageA(hDlg, IDC_CU_APPLY, BM_SETSTATE, FALSE, 0);
  SetFocus(Item(IDC_CU_FIT));
  EnableWindow(Item(IDC_CU_FLIPV), FALSE);
  const Capture disabled(hDlg, hDlg);

  EXPECT_LT(Luma(changed.At(ptFace)) + 20, Luma(normal.At(ptFace))) << "a pressed face is darker";
  EXPECT_NE(PixelsOf(normal, rcText), PixelsOf(changed, rcText)) << "the focus mark";
  EXPECT_LT(Darkest(normal, rcText), 80) << "text of an enabled button";
  EXPECT_GT(Darkest(disabled, rcText), 100) << "grey text of a disabled one";
}

TEST_F(OkButtonTest, TextIsDrawnInTheDialogsFont) {
  TakeOver({IDC_CU_FLIPH});
  const RECT rcFlip = ItemRect(IDC_CU_FLIPH);
  const RECT rcText = {rcFlip.left + 16, rcFlip.top, rcFlip.right, rcFlip.bottom};
  const RECT rcInk = Capture(hDlg, hDlg).BoundsOfOther(rcText, GetSysColor(COLOR_BTNFACE));
  const int cxDialog =
      InkWidth(reinterpret_cast<HFONT>(SendMessageA(hDlg, WM_GETFONT, 0, 0)), "Flip horizontally");
  const int cxSystem =
      InkWidth(static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)), "Flip horizontally");
  ASSERT_GT(std::abs(cxDialog - cxSystem), 6) << "the test dialog's font must stand out";
  EXPECT_NEAR(rcInk.right - rcInk.left, cxDialog, 3);
}

TEST_F(OkButtonTest, LooksDrawTheirPictures) {
  // The same small button in each look: the cross and the question mark differ from the
  // text and from each other, and the cross runs through the middle.
  const RECT rc = ItemRect(IDC_CU_CLOSE);
  const POINT ptMid = {(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
  std::vector<std::vector<COLORREF>> looks;
  for (auto nDefault : {COkButton::BMD_TEXT, COkButton::BMD_OK, COkButton::BMD_CLOSE,
                        COkButton::BMD_HELP}) {
    COkButton button;
    ASSERT_TRUE(button.Create(&parent, IDC_CU_CLOSE, nDefault, 0, nullptr));
    EXPECT_EQ(button.GetBitmapDefault(), nDefault);
    const Capture shot(hDlg, hDlg);
    looks.push_back(PixelsOf(shot, rc));
    if (nDefault == COkButton::BMD_CLOSE) {
      EXPECT_LT(Luma(shot.At(ptMid)), 80);
    }
  }
  for (size_t i = 0; i < looks.size(); ++i)
    for (size_t j = i + 1; j < looks.size(); ++j) EXPECT_NE(looks[i], looks[j]) << i << " " << j;
}

// ---- Lifetimes ------------------------------------------------------------------------

TEST_F(OkButtonTest, ObjectsGoneInTheParentsDestroyOrAfterIt) {
  // The panel's order: the objects go while the dialog handles WM_DESTROY, before its
  // controls are destroyed.
  auto* pEarly = new COkButton();
  auto* pLate = new COkButton();
  ASSERT_TRUE(pEarly->Create(&parent, IDC_CU_FLIPH, COkButton::BMD_TEXT, 0, nullptr));
  ASSERT_TRUE(pLate->Create(&parent, IDC_CU_RADIO1, COkButton::BMD_TEXT, 0, nullptr));
  Options().onMessage = [&](HWND, UINT uMsg) {
    if (uMsg == WM_DESTROY && pEarly) {
      delete pEarly;
      pEarly = nullptr;
    }
  };
  parent.Detach();
  DestroyWindow(hDlg);
  hDlg = nullptr;
  Pump();
  EXPECT_EQ(pEarly, nullptr);
  // The other one outlived its control, which forgot it when it went.
  EXPECT_EQ(pLate->GetSafeHwnd(), nullptr);
  delete pLate;
}

}  // namespace
