// CClrBoxes in a real dialog: what it shows, what it tells its parent for clicks, keys
// and the colour chooser, its tooltips, and its lifetime beside its parent's.
#include "cutest.h"

#include <memory>
#include <string>

namespace {

using cutest::Capture;
using cutest::Event;
using cutest::Events;
using cutest::Options;
using cutest::Pump;

// The panel's table, 0x00BBGGRR: red, green, blue, yellow, magenta, cyan, black, white.
const COLORREF kPanelColors[8] = {0x0000FF, 0x00FF00, 0xFF0000, 0x00FFFF,
                                  0xFF00FF, 0xFFFF00, 0x000000, 0xFFFFFF};
// Index i here names kPanelColors[i]. The tooltip test compares tool texts with these strings, so
// order and spelling both matter.
const char* const kPanelNames[8] = {"Red",     "Green", "Blue",  "Yellow",
                                    "Magenta", "Cyan",  "Black", "White"};

// hBoxes is a plain copy of the handle that outlives the object, so a test can still ask IsWindow
// about it after boxes.reset(). A test that leaves boxes set has its dialog destroyed first, in
// TearDown, and the object only afterwards, with the fixture's members.
class ClrBoxesTest : public cutest::DialogTest {
 protected:
  // A second call replaces the object: the assignment destroys the old one before Create runs for
  // the new one. A failed ASSERT here returns from Make only, not from the test that called it.
  void Make(int nRows = 2, COLORREF crCurrent = 0xFF0000) {
    boxes = std::make_unique<CClrBoxes>(crCurrent);
    ASSERT_TRUE(boxes->Create(IDC_CU_BOXES, BoxesRect(), &parent, nRows, kPanelColors, 8, 0));
    hBoxes = boxes->GetSafeHwnd();
    ASSERT_NE(hBoxes, nullptr);
  }
  RECT BoxesRect() const { return DialogRect(CU_BOXES_X, CU_BOXES_Y, CU_BOXES_W, CU_BOXES_H); }

  // Box i's cell, in the dialog's client coordinates: the client area shared out evenly
  // in nRows rows, filled row by row.
  RECT Cell(int i, int nRows) const {
    RECT rc;
    GetClientRect(hBoxes, &rc);
    // Rounded up, so that every box finds a column: 1, 2 and 4 rows give 8, 4 and 2 columns.
    const int nCols = (8 + nRows - 1) / nRows;
    const int col = i % nCols, row = i / nCols;
    // Each edge is multiplied before it is divided, so neighbouring cells share an edge and the
    // remainder is spread out. A width of 130 in 4 columns has its edges at 0, 32, 65, 97 and 130.
    RECT cell = {rc.right * col / nCols, rc.bottom * row / nRows, rc.right * (col + 1) / nCols,
                 rc.bottom * (row + 1) / nRows};
    // The RECT is passed as two points. The result is in dialog coordinates because the tests
    // capture the whole dialog and look up cells in that picture.
    MapWindowPoints(hBoxes, hDlg, reinterpret_cast<POINT*>(&cell), 2);
    return cell;
  }
  static POINT Middle(const RECT& rc) { return {(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2}; }
  // The middle of box i in the control's own client coordinates.
  POINT BoxPoint(int i, int nRows = 2) const {
    POINT pt = Middle(Cell(i, nRows));
    // Undoes the mapping made by Cell, since mouse messages carry coordinates of the window that
    // receives them.
    MapWindowPoints(hDlg, hBoxes, &pt, 1);
    return pt;
  }

  // The colour-box messages the parent received, in order: 1124 with its colour, 1125.
  std::vector<Event> BoxMessages() const {
    // Other recorded events, such as WM_NOTIFY from a tooltip, are left out, so the tests can
    // demand exact counts.
    std::vector<Event> out;
    for (const Event& e : Events())
      if (e.uMsg == CLRM_COLORCHOSEN || e.uMsg == CLRM_BOXCLICK) out.push_back(e);
    return out;
  }
  // Expects exactly one pick since the record was last emptied, so a test that picks several times
  // must clear Events() in between. The size is asserted first because the checks below index both
  // entries.
  void ExpectPicked(COLORREF cr, const char* pszHow) const {
    const std::vector<Event> got = BoxMessages();
    ASSERT_EQ(got.size(), 2u) << pszHow;
    EXPECT_EQ(got[0].uMsg, 1124u) << pszHow;
    EXPECT_EQ(static_cast<COLORREF>(got[0].lParam), cr) << pszHow;
    EXPECT_EQ(got[0].nId, static_cast<UINT>(IDC_CU_BOXES));
    EXPECT_EQ(got[1].uMsg, 1125u) << pszHow;
    EXPECT_EQ(boxes->GetColor(), cr) << pszHow;
  }

  std::unique_ptr<CClrBoxes> boxes;
  HWND hBoxes = nullptr;
};

// ---- The control ----------------------------------------------------------------------

TEST_F(ClrBoxesTest, CreateMakesATabStopChildOrRefuses) {
  CClrBoxes orphan(0);
  EXPECT_FALSE(orphan.Create(IDC_CU_BOXES, BoxesRect(), nullptr, 2, kPanelColors, 8, 0));
  CClrBoxes colourless(0);
  EXPECT_FALSE(colourless.Create(IDC_CU_BOXES, BoxesRect(), &parent, 2, nullptr, 8, 0));
  EXPECT_FALSE(colourless.Create(IDC_CU_BOXES, BoxesRect(), &parent, 2, kPanelColors, 0, 0));
  EXPECT_EQ(colourless.GetSafeHwnd(), nullptr);

  Make();
  // An object that already has its window refuses a second Create, and the lookup by id then has
  // to find the first window still in place.
  EXPECT_FALSE(boxes->Create(IDC_CU_BOXES, BoxesRect(), &parent, 2, kPanelColors, 8, 0));
  EXPECT_EQ(GetDlgItem(hDlg, IDC_CU_BOXES), hBoxes);
  EXPECT_EQ(GetParent(hBoxes), hDlg);
  const RECT rc = cutest::RectIn(hBoxes, hDlg);
  const RECT want = BoxesRect();
  EXPECT_TRUE(EqualRect(&rc, &want));
  EXPECT_TRUE(GetWindowLongA(hBoxes, GWL_STYLE) & WS_TABSTOP);
  // Asking for the arrows keeps the dialog manager from using them to move between controls. Tab
  // is not asked for, so it still leaves the boxes.
  EXPECT_EQ(SendMessageA(hBoxes, WM_GETDLGCODE, 0, 0), DLGC_WANTARROWS);
  // In reading order: after the radio button above it, before the one below.
  EXPECT_EQ(GetNextDlgTabItem(hDlg, Item(IDC_CU_RADIO1), FALSE), hBoxes);
  // The dialog manager takes its tab order from the z-order of the siblings, so the position is
  // checked there as well.
  EXPECT_EQ(GetWindow(hBoxes, GW_HWNDNEXT), Item(IDC_CU_RADIO2));
}

TEST_F(ClrBoxesTest, BoxesShowTheTableAndMarkTheCurrentColour) {
  const COLORREF crBack = GetSysColor(COLOR_BTNFACE);
  for (int nRows : {1, 2, 4}) {
    Make(nRows, 0xFF0000);
    Capture shot(hDlg, hDlg);
    for (int i = 0; i < 8; ++i) {
      const RECT cell = Cell(i, nRows);
      const POINT mid = Middle(cell);
      EXPECT_EQ(shot.At(mid), kPanelColors[i]) << "box " << i << ", rows " << nRows;
      // The current colour (blue, box 2) has a black mark inside its cell's edge and a
      // white line around the colour; the others show the background there.
      const COLORREF crMark = shot.At(cell.left + 1, mid.y);
      // Along the cell's middle row, the pixels at offsets 1 and 2 from the left edge belong to
      // the black mark and the one at offset 3 to the white line.
      const COLORREF crLine = shot.At(cell.left + 3, mid.y);
      if (i == 2) {
        EXPECT_EQ(crMark, RGB(0, 0, 0)) << "rows " << nRows;
        EXPECT_EQ(shot.At(cell.left + 2, mid.y), RGB(0, 0, 0));
        EXPECT_EQ(crLine, RGB(255, 255, 255));
      } else {
        EXPECT_EQ(crMark, crBack) << "box " << i << ", rows " << nRows;
        // This covers the white box too: its own colour must not reach as far out as offset 3, or
        // it would look like the line of a marked box.
        EXPECT_NE(crLine, RGB(255, 255, 255)) << "box " << i << ", rows " << nRows;
      }
    }
    boxes.reset();
  }
  // SetColor moves the mark, and a colour of no box marks none.
  Make(2, 0xFF0000);
  boxes->SetColor(0x00FFFF);
  Capture yellow(hDlg, hDlg);
  EXPECT_EQ(yellow.At(Cell(3, 2).left + 1, Middle(Cell(3, 2)).y), RGB(0, 0, 0));
  EXPECT_EQ(yellow.At(Cell(2, 2).left + 1, Middle(Cell(2, 2)).y), crBack);
  // A colour outside the table is kept as the current one, though there is no box to mark for it.
  boxes->SetColor(0x123456);
  EXPECT_EQ(boxes->GetColor(), 0x123456u);
  Capture none(hDlg, hDlg);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(none.At(Cell(i, 2).left + 1, Middle(Cell(i, 2)).y), crBack);
  EXPECT_TRUE(BoxMessages().empty()) << "SetColor tells the parent nothing";
}

// ---- Picking --------------------------------------------------------------------------

TEST_F(ClrBoxesTest, AClickOnEachBoxReportsItsColourThenTheClick) {
  Make();
  for (int i = 0; i < 8; ++i) {
    // ExpectPicked wants exactly two messages, so those of the previous box have to go first.
    Events().clear();
    const POINT pt = BoxPoint(i);
    // Posted, not sent, so that the click goes through the dialog's message loop in Pump as queued
    // input would.
    PostMessageA(hBoxes, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(pt.x, pt.y));
    PostMessageA(hBoxes, WM_LBUTTONUP, 0, MAKELPARAM(pt.x, pt.y));
    Pump(hDlg);
    ExpectPicked(kPanelColors[i], kPanelNames[i]);
  }
  EXPECT_EQ(GetFocus(), hBoxes);
}

TEST_F(ClrBoxesTest, ARealClickPicksTheBoxUnderTheMouse) {
  Make();
  ASSERT_TRUE(InForeground());
  const POINT pt = BoxPoint(5);
  POINT screen = pt;
  ClientToScreen(hBoxes, &screen);
  // Real input goes to whatever window lies under the pointer. This stops the test before the
  // click if another window covers the box.
  ASSERT_EQ(WindowFromPoint(screen), hBoxes);
  cutest::ClickAt(hDlg, hBoxes, pt);
  ExpectPicked(0xFFFF00, "real click on cyan");
  EXPECT_EQ(GetFocus(), hBoxes);
  Capture shot(hDlg, hDlg);
  EXPECT_EQ(shot.At(Cell(5, 2).left + 1, Middle(Cell(5, 2)).y), RGB(0, 0, 0)) << "marked";
}

TEST_F(ClrBoxesTest, RealKeysMoveTheFocusMarkAndSpacePicks) {
  Make(2, 0x00FF00);  // green, box 1: where the keyboard starts
  // Clears the state that hides focus marks, so that the ring checked below does not depend on the
  // system's setting for keyboard cues.
  SendMessageA(hDlg, WM_CHANGEUISTATE, MAKEWPARAM(UIS_CLEAR, UISF_HIDEFOCUS), 0);
  ASSERT_TRUE(InForeground());
  // TRUE says that wParam is a window handle. Focus starts on the radio button just before the
  // boxes, so a single Tab has to reach them.
  SendMessageA(hDlg, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(Item(IDC_CU_RADIO1)), TRUE);
  Pump(hDlg);
  cutest::PressKey(hDlg, VK_TAB);
  ASSERT_EQ(GetFocus(), hBoxes) << "Tab reaches the boxes";
  // The focus mark: the dotted ring on the cell's outermost pixels.
  auto focusRing = [&](const Capture& shot, int i) {
    const RECT c = Cell(i, 2);
    int n = 0;
    // Counts the pixels of the cell's top row that differ from the background. The ring is dotted,
    // so the checks ask for more than 3 of them, not for the full width.
    for (int x = c.left; x < c.right; ++x) n += shot.At(x, c.top) != GetSysColor(COLOR_BTNFACE);
    return n;
  };
  {
    Capture shot(hDlg, hDlg);
    EXPECT_GT(focusRing(shot, 1), 3);
    EXPECT_EQ(focusRing(shot, 2), 0);
  }
  // Right, Right, Down, Right: green (1), blue (2), yellow (3), white below it (7);
  // Right at the row's end stays.
  for (WORD vk : std::initializer_list<WORD>{VK_RIGHT, VK_RIGHT, VK_DOWN, VK_RIGHT}) cutest::PressKey(hDlg, vk);
  EXPECT_TRUE(BoxMessages().empty()) << "moving picks nothing";
  EXPECT_EQ(GetFocus(), hBoxes) << "arrows stay inside the control";
  {
    Capture shot(hDlg, hDlg);
    EXPECT_GT(focusRing(shot, 7), 3);
    EXPECT_EQ(focusRing(shot, 1), 0);
  }
  cutest::PressKey(hDlg, VK_SPACE);
  ExpectPicked(0xFFFFFF, "space on white");
  // Left, Left, Up: black (6), cyan (5), green above it (1).
  Events().clear();
  for (WORD vk : std::initializer_list<WORD>{VK_LEFT, VK_LEFT, VK_UP}) cutest::PressKey(hDlg, vk);
  cutest::PressKey(hDlg, VK_SPACE);
  ExpectPicked(0x00FF00, "space on green");
  // Leaving takes the focus mark away.
  cutest::PressKey(hDlg, VK_TAB);
  EXPECT_NE(GetFocus(), hBoxes);
  EXPECT_EQ(focusRing(Capture(hDlg, hDlg), 1), 0);
}

// Answers the system's colour chooser when it comes up: notes the colour it starts from
// (its red, green and blue fields), then, from a timer that the chooser's own message
// loop runs, types another colour into those fields and presses OK, or presses Cancel.
class ChooserAnswer {
 public:
  // s_p is set before the hook is installed because Hook reads it. The hook covers the current
  // thread only, which is enough as the dialog and its controls run on the test's own thread.
  ChooserAnswer(BOOL bOk, COLORREF cr) : m_bOk(bOk), m_cr(cr) {
    s_p = this;
    m_hHook = SetWindowsHookExA(WH_CBT, Hook, nullptr, GetCurrentThreadId());
  }
  // The timer is still running here only if the chooser came up and Answer has not run yet. Hook
  // and Answer both do nothing once s_p is null.
  ~ChooserAnswer() {
    UnhookWindowsHookEx(m_hHook);
    if (m_uTimer) KillTimer(nullptr, m_uTimer);
    s_p = nullptr;
  }
  ChooserAnswer(const ChooserAnswer&) = delete;
  ChooserAnswer& operator=(const ChooserAnswer&) = delete;

  int nSeen = 0;
  bool bAnswered = false;
  HWND hSeenOwner = nullptr;
  COLORREF crStart = CLR_INVALID;

 private:
  static constexpr int kRedField = 706, kGreenField = 707, kBlueField = 708;
  static LRESULT CALLBACK Hook(int nCode, WPARAM wParam, LPARAM lParam) {
    // The chooser is recognised by its red field when it is about to be activated. Only the first
    // sighting counts, so a later activation neither overwrites crStart nor starts a second timer.
    if (nCode == HCBT_ACTIVATE && s_p) {
      HWND hWnd = reinterpret_cast<HWND>(wParam);
      if (GetDlgItem(hWnd, kRedField) && s_p->nSeen == 0) {
        ++s_p->nSeen;
        s_p->m_hChooser = hWnd;
        s_p->hSeenOwner = GetWindow(hWnd, GW_OWNER);
        s_p->crStart = RGB(GetDlgItemInt(hWnd, kRedField, nullptr, FALSE),
                           GetDlgItemInt(hWnd, kGreenField, nullptr, FALSE),
                           GetDlgItemInt(hWnd, kBlueField, nullptr, FALSE));
        // The timer belongs to no window, so the id returned here is the only means of stopping
        // it. Answering from the timer lets the activation finish before the fields are changed.
        s_p->m_uTimer = SetTimer(nullptr, 0, 20, Answer);
      }
    }
    // The result of the chain is handed back because a nonzero return for HCBT_ACTIVATE would
    // prevent the activation.
    return CallNextHookEx(nullptr, nCode, wParam, lParam);
  }
  static void CALLBACK Answer(HWND, UINT, UINT_PTR, DWORD) {
    if (!s_p || s_p->bAnswered) return;
    s_p->bAnswered = true;
    KillTimer(nullptr, s_p->m_uTimer);
    s_p->m_uTimer = 0;
    HWND h = s_p->m_hChooser;
    if (s_p->m_bOk) {
      SetDlgItemInt(h, kRedField, GetRValue(s_p->m_cr), FALSE);
      SetDlgItemInt(h, kGreenField, GetGValue(s_p->m_cr), FALSE);
      SetDlgItemInt(h, kBlueField, GetBValue(s_p->m_cr), FALSE);
    }
    // Posted, so the timer callback returns before the chooser handles the button and closes.
    PostMessageA(h, WM_COMMAND, s_p->m_bOk ? IDOK : IDCANCEL, 0);
  }
  // Neither callback is given a pointer of the caller's, so they find the object here. That allows
  // one ChooserAnswer at a time; in the loop below each is destroyed before the next is made.
  static inline ChooserAnswer* s_p = nullptr;
  HHOOK m_hHook = nullptr;
  HWND m_hChooser = nullptr;
  UINT_PTR m_uTimer = 0;
  BOOL m_bOk;
  COLORREF m_cr;
};

TEST_F(ClrBoxesTest, ADoubleClickOffersAnyColourThroughTheChooser) {
  const struct {
    BOOL bOk;
    bool bReal;
  } cases[] = {{TRUE, true}, {FALSE, false}};
  // Not a colour of the table, so it can only have come from the chooser.
  const COLORREF crOther = RGB(0x33, 0x66, 0x99);
  for (const auto& c : cases) {
    Make(2, 0xFF0000);
    Events().clear();
    ChooserAnswer answer(c.bOk, crOther);
    const POINT pt = BoxPoint(3);  // yellow
    if (c.bReal) {
      ASSERT_TRUE(InForeground());
      cutest::ClickAt(hDlg, hBoxes, pt, 2);
    } else {
      // The sequence the system produces for a double click: WM_LBUTTONDBLCLK takes the place of
      // the second press.
      const LPARAM at = MAKELPARAM(pt.x, pt.y);
      PostMessageA(hBoxes, WM_LBUTTONDOWN, MK_LBUTTON, at);
      PostMessageA(hBoxes, WM_LBUTTONUP, 0, at);
      PostMessageA(hBoxes, WM_LBUTTONDBLCLK, MK_LBUTTON, at);
      PostMessageA(hBoxes, WM_LBUTTONUP, 0, at);
    }
    // bAnswered is set before the chooser closes, so it is not enough alone. The owner is disabled
    // while the chooser is up, and its being enabled again shows that the chooser is gone.
    ASSERT_TRUE(cutest::PumpUntil(hDlg, [&] { return answer.bAnswered && IsWindowEnabled(s_hTop); }));
    Pump(hDlg);
    EXPECT_EQ(answer.hSeenOwner, s_hTop) << "the chooser is owned by the top-level window";
    EXPECT_EQ(answer.crStart, 0x00FFFFu) << "it starts from the box's colour";
    // The first click picked the box; the chooser adds its colour only when chosen.
    const std::vector<Event> got = BoxMessages();
    // The second press reports no further pick of its own. OK adds a single 1124 with no 1125
    // after it, and Cancel adds nothing.
    ASSERT_EQ(got.size(), c.bOk ? 3u : 2u);
    EXPECT_EQ(got[0].uMsg, 1124u);
    EXPECT_EQ(static_cast<COLORREF>(got[0].lParam), 0x00FFFFu);
    EXPECT_EQ(got[1].uMsg, 1125u);
    if (c.bOk) {
      EXPECT_EQ(got[2].uMsg, 1124u);
      EXPECT_EQ(static_cast<COLORREF>(got[2].lParam), crOther);
    }
    EXPECT_EQ(boxes->GetColor(), c.bOk ? crOther : 0x00FFFFu);
    boxes.reset();
  }
}

TEST_F(ClrBoxesTest, AParentThatDestroysTheControlOnTheColourGetsNoMore) {
  Make();
  // onMessage runs before the dialog procedure records the message, so the control is destroyed
  // while its own send is still under way. The 1124 is recorded after that, and the 1125 must not
  // follow.
  Options().onMessage = [&](HWND, UINT uMsg) {
    if (uMsg == CLRM_COLORCHOSEN) boxes.reset();
  };
  const POINT pt = BoxPoint(0);
  SendMessageA(hBoxes, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(pt.x, pt.y));
  Pump(hDlg);
  EXPECT_EQ(boxes, nullptr);
  EXPECT_FALSE(IsWindow(hBoxes));
  const std::vector<Event> got = BoxMessages();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].uMsg, 1124u);
}

// ---- Tooltips -------------------------------------------------------------------------

RECT ToolRect(HWND hTips, HWND hWnd, UINT nId) {
  char szText[80] = "";
  TOOLINFOA ti = {};
  // The size has to be one that the loaded common controls know, and the V2 size is accepted by
  // older and newer ones alike. If the tool is not found, the zeroed structure yields an empty
  // rectangle.
  ti.cbSize = TTTOOLINFOA_V2_SIZE;
  ti.lpszText = szText;
  ti.hwnd = hWnd;
  ti.uId = nId;
  SendMessageA(hTips, TTM_GETTOOLINFOA, 0, reinterpret_cast<LPARAM>(&ti));
  return ti.rect;
}

int ToolCount(HWND hTips) { return static_cast<int>(SendMessageA(hTips, TTM_GETTOOLCOUNT, 0, 0)); }

TEST_F(ClrBoxesTest, TipsNameEachBoxAndFollowItsSize) {
  CWnd top;
  // The top-level window is shared by all tests of the program, so it is only borrowed here and
  // given up again with Detach at the end.
  top.Attach(s_hTop);
  CZobTip tips;
  ASSERT_TRUE(tips.Create(&top));
  HWND hTips = tips.GetSafeHwnd();
  // Handed over before the window exists: the tools follow its creation.
  boxes = std::make_unique<CClrBoxes>(0);
  boxes->SetUpdateTips(&tips);
  EXPECT_EQ(ToolCount(hTips), 0);
  ASSERT_TRUE(boxes->Create(IDC_CU_BOXES, BoxesRect(), &parent, 2, kPanelColors, 8, 0));
  hBoxes = boxes->GetSafeHwnd();
  EXPECT_EQ(ToolCount(hTips), 8);
  auto expectTools = [&](const char* pszWhen) {
    for (int i = 0; i < 8; ++i) {
      EXPECT_EQ(cutest::ToolText(hTips, hBoxes, static_cast<UINT>(i)), kPanelNames[i]) << pszWhen;
      RECT want = Cell(i, 2);
      // Tool rectangles are relative to the client area of the tool's window, so the cell is
      // mapped back from dialog coordinates.
      MapWindowPoints(hDlg, hBoxes, reinterpret_cast<POINT*>(&want), 2);
      const RECT got = ToolRect(hTips, hBoxes, static_cast<UINT>(i));
      EXPECT_TRUE(EqualRect(&got, &want)) << "box " << i << ", " << pszWhen;
    }
  };
  expectTools("after Create");
  // The panel resizes the boxes to 130 x 32 pixels.
  MoveWindow(hBoxes, 10, 30, 130, 32, TRUE);
  EXPECT_EQ(ToolCount(hTips), 8);
  // 130 does not divide by 4, so the cells differ in width, and the rectangles match only if the
  // control rounds its edges as Cell does. The count of 8 shows that the old tools were not left
  // beside new ones.
  expectTools("after a resize");
  boxes->SetUpdateTips(nullptr);
  EXPECT_EQ(ToolCount(hTips), 0);
  boxes->SetUpdateTips(&tips);
  EXPECT_EQ(ToolCount(hTips), 8);
  // tips is a local and boxes a member, so without this the tooltip window's object would go
  // before the control that uses it.
  boxes.reset();
  EXPECT_EQ(ToolCount(hTips), 0) << "the control took its tools along";
  top.Detach();
}

TEST_F(ClrBoxesTest, NamesOfColoursWithoutOne) {
  char szName[48];
  CClrBoxes::GetColorName(RGB(18, 52, 86), szName, sizeof szName);
  EXPECT_STREQ(szName, "Red 18, green 52, blue 86");
  // Room for 4 bytes holds three letters and the terminating zero.
  CClrBoxes::GetColorName(RGB(255, 255, 255), szName, 4);
  EXPECT_STREQ(szName, "Whi") << "cut to the room given";
}

TEST_F(ClrBoxesTest, AShownTipReachesTheParentAsANotification) {
  CWnd top;
  top.Attach(s_hTop);
  CZobTip tips;
  ASSERT_TRUE(tips.Create(&top));
  // A delay of one millisecond lets the tip come up well within the time PumpUntil allows.
  SendMessageA(tips.GetSafeHwnd(), TTM_SETDELAYTIME, TTDT_INITIAL, 1);
  Make();
  boxes->SetUpdateTips(&tips);
  ASSERT_TRUE(InForeground());
  // The mouse comes to rest on the blue box.
  POINT pt = BoxPoint(2);
  ClientToScreen(hBoxes, &pt);
  // Stopping two pixels short first makes the second call a real movement inside the box, even if
  // the pointer already lay on the target.
  support::MovePointerTo(pt.x - 2, pt.y);
  Pump(hDlg);
  support::MovePointerTo(pt.x, pt.y);
  auto shown = [&] {
    for (const Event& e : EventsOf(WM_NOTIFY))
      if (e.nCode == TTN_SHOW) return true;
    return false;
  };
  ASSERT_TRUE(cutest::PumpUntil(hDlg, shown));
  for (const Event& e : EventsOf(WM_NOTIFY)) {
    if (e.nCode != TTN_SHOW) continue;
    // A tool's id is the index of its box, and blue is kPanelColors[2].
    EXPECT_EQ(e.nId, 2u) << "the blue box's tool";
  }
  EXPECT_TRUE(IsWindowVisible(tips.GetSafeHwnd()));
  // Taken off the screen before the next test.
  support::MovePointerTo(0, 0);
  boxes.reset();
  top.Detach();
}

// ---- Lifetimes ------------------------------------------------------------------------

TEST_F(ClrBoxesTest, TheObjectOwnsItsWindowWhicheverGoesFirst) {
  Make();
  boxes.reset();
  EXPECT_FALSE(IsWindow(hBoxes)) << "the object takes its window along";
  // The parent goes first: the object forgets the window.
  Make();
  // The dialog is destroyed by hand here, so parent lets go of the handle first, and clearing hDlg
  // keeps TearDown from destroying it a second time.
  parent.Detach();
  DestroyWindow(hDlg);
  hDlg = nullptr;
  // The object has noticed that its window went with the dialog, so the reset that follows has no
  // stale handle to act on.
  EXPECT_EQ(boxes->GetSafeHwnd(), nullptr);
  boxes.reset();
}

TEST_F(ClrBoxesTest, TheObjectMayGoWhileItsParentHandlesDestroy) {
  Make();
  // A parent receives WM_DESTROY while its children still exist, so the control's window is
  // destroyed from inside the dialog's own destruction, before the system gets to the children.
  Options().onMessage = [&](HWND, UINT uMsg) {
    if (uMsg == WM_DESTROY) boxes.reset();
  };
  parent.Detach();
  DestroyWindow(hDlg);
  hDlg = nullptr;
  EXPECT_EQ(boxes, nullptr);
  EXPECT_FALSE(IsWindow(hBoxes));
}

}  // namespace
