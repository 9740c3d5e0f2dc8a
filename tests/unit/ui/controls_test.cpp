// The dialogs' control helpers, the string table and the warning box, on a real dialog
// under the test display. Boxes are caught and answered by a hook.
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <string>

#include "controls_test_ids.h"
#include "platform/instance.h"
#include "ui/placeholder.h"
#include "ui/warning.h"
#include "q32comm.h"
#include "q32comm_testing.h"
#include "support/box_catcher.h"
#include "support/profile_setting.h"
#include "ui/controls.h"
#include "resources/resource.h"

namespace {

using support::AppName;
using support::BoxCatcher;
using support::CaughtBox;

// Fetches a text of the common library at run time, so the cases compare with whatever wording it
// holds. The size passed is one less than the zeroed buffer, so a text that fills all 255
// characters still ends in a null.
std::string CommonString(int id) {
  char text[256] = "";
  c32GetString(id, text, 255);
  return text;
}

// The buffer starts empty, so a control that the dialog lacks reads as an empty text. A text
// longer than 255 characters comes back cut.
std::string Text(HWND hDlg, int id) {
  char text[256] = "";
  GetDlgItemTextA(hDlg, id, text, sizeof text);
  return text;
}

// Nonzero for WM_INITDIALOG lets the dialog manager set the first focus; zero for other messages
// leaves them to the default dialog handling.
INT_PTR CALLBACK TestDlgProc(HWND, UINT uMsg, WPARAM, LPARAM) { return uMsg == WM_INITDIALOG; }

// Counts background erasures in GWLP_USERDATA: the invalidation target.
LRESULT CALLBACK TargetProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  // The count only watches: the message still goes on to DefWindowProcA, which does the erasing
  // with the class brush.
  if (uMsg == WM_ERASEBKGND)
    SetWindowLongPtrA(hWnd, GWLP_USERDATA, GetWindowLongPtrA(hWnd, GWLP_USERDATA) + 1);
  return DefWindowProcA(hWnd, uMsg, wParam, lParam);
}

HWND MakeWindow(DWORD dwStyle, HWND hParent) {
  // The initialiser of the static runs on the first call only. Registering the same class name a
  // second time would fail, and later windows need just the name.
  static const ATOM atom = [] {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = TargetProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "WpControlsTest";
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    return RegisterClassA(&wc);
  }();
  (void)atom;
  // WS_VISIBLE is added for every caller. A child made here has 0 as its control id, because the
  // menu argument is null.
  return CreateWindowA("WpControlsTest", "controls", dwStyle | WS_VISIBLE, 0, 0, 800, 600,
                       hParent, nullptr, GetModuleHandleA(nullptr), nullptr);
}

// Handles what is queued for this thread and returns once the queue is empty; it never waits for a
// message still to come.
void Pump() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

// One top-level window for the whole program, in the foreground: it owns the boxes and
// holds each test's dialog as a child.
class Controls : public testing::Test {
 protected:
  // GoogleTest runs this once for each suite name. Controls, Warning and WarningWithAppName are
  // three suites on this one fixture, so the window is made and destroyed anew for each of them.
  static void SetUpTestSuite() {
    // The window classes of the dialog's controls must be registered before the dialog is created:
    // CreateDialogParamA gives null when the class of a control is unknown.
    INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_UPDOWN_CLASS | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&icc);
    // The dialog template and the string table are resources of the test program itself, so the
    // shared instance handle has to name this module before anything is loaded through it.
    g_hInstance = GetModuleHandleA(nullptr);
    s_hTop = MakeWindow(WS_OVERLAPPEDWINDOW, nullptr);
    SetForegroundWindow(s_hTop);
    Pump();
  }
  static void TearDownTestSuite() {
    DestroyWindow(s_hTop);
    // Cleared so that the null check in SetUp stops a case that would otherwise run with the
    // handle of a destroyed window.
    s_hTop = nullptr;
  }
  // A fatal assertion here keeps the test body from running, but TearDown still runs. The
  // foreground check comes early because the warning cases expect the foreground window to own
  // their boxes.
  void SetUp() override {
    ASSERT_NE(s_hTop, nullptr);
    ASSERT_EQ(GetForegroundWindow(), s_hTop);
    // Begins the case with an empty log, so that resets counted later do not include those of an
    // earlier case.
    c32TestLogClear();
    hDlg = CreateDialogParamA(g_hInstance, MAKEINTRESOURCEA(IDD_TEST_CONTROLS), s_hTop,
                              TestDlgProc, 0);
    ASSERT_NE(hDlg, nullptr);
    Pump();
  }
  void TearDown() override {
    // The handle is null when SetUp stopped before it made the dialog.
    if (hDlg) DestroyWindow(hDlg);
    Pump();
  }
  // A missing control gives a null handle, which IsWindowEnabled answers with FALSE, so it reads
  // as disabled. A check for "disabled" therefore does not prove that the control exists.
  bool Enabled(int id) { return IsWindowEnabled(GetDlgItem(hDlg, id)) != FALSE; }
  // Reads the control's own style bit. IsWindowVisible would also ask whether the parents are
  // visible, and so would mix the dialog's state into the answer.
  bool Visible(int id) {
    return (GetWindowLongA(GetDlgItem(hDlg, id), GWL_STYLE) & WS_VISIBLE) != 0;
  }
  // Where the dialog manager puts a control: position and size are mapped apart.
  RECT DialogUnits(int x, int y, int w, int h) {
    // Width and height travel in the right and bottom members, so that each is rounded by itself.
    // With a base width of 6 pixels, x = 1 and w = 1 map to 2 + 2 = 4, while x + w = 2 mapped at
    // once would give 3.
    RECT rc = {x, y, w, h};
    MapDialogRect(hDlg, &rc);
    return {rc.left, rc.top, rc.left + rc.right, rc.top + rc.bottom};
  }

  static inline HWND s_hTop = nullptr;
  // Made afresh by SetUp for each case, so changes that a case makes to the controls do not reach
  // the next one.
  HWND hDlg = nullptr;
};

// ---- String table ---------------------------------------------------------------------

TEST(StringTable, TextsStandAsWritten) {
  // This is a plain TEST without the fixture, so it must set the handle itself; it may run before
  // any suite that does so.
  g_hInstance = GetModuleHandleA(nullptr);
  const struct {
    UINT id;
    const char* text;
  } strings[] = {
      {IDS_WP_RANGE, "The value must be between (%d..%d)."},
      {IDS_WP_NOIMAGE, "You have to select a thumbnail before using this feature."},
      {IDS_WP_CENTER, "Center"},
      {IDS_WP_TILE, "Tile"},
      {IDS_WP_USERDEF, "User defined"},
      {IDS_WP_NOTAVAILABLE, "This option is not available in this display mode."},
      {IDS_WP_CAPTION, "Quorvin "},
      {IDS_WP_WRITEERROR, "Writing error! Please check available disk space."},
      {IDS_WP_NOMEMORY, "Insufficient memory."},
      {IDS_WP_LOWRESOURCE, "Low resource."},
      {IDS_WP_INUSE, "The wallpaper file is in use by another program. Please close it and try again."},
      {IDS_WP_TOOLARGE, "The image is too large for a wallpaper file. Please use Fit in window or a smaller image."},
      {IDS_WP_NOTTAKEN, "The desktop did not take the new wallpaper settings. It keeps the ones it had."},
      {IDS_WP_NOFOLDER, "The wallpaper cannot be stored: the name of your wallpaper folder cannot be written in this system's character set."},
  };
  // The buffer is declared inside the loop, so an id without a string compares as empty instead of
  // showing the text loaded before it.
  for (const auto& s : strings) {
    char text[256] = "";
    LoadStringA(g_hInstance, s.id, text, sizeof text);
    EXPECT_EQ(std::string(text), s.text) << s.id;
  }
  // The table ends at 313.
  char text[16] = "unchanged";
  // Strings are stored in blocks of sixteen ids. 314 lies in the same block as 313 (304 to 319),
  // where an id without a string is an entry of length 0, and LoadStringA returns 0 for it.
  EXPECT_EQ(LoadStringA(g_hInstance, 314, text, sizeof text), 0);
}

// ---- TakePlaceholderRect --------------------------------------------------------------

TEST_F(Controls, PlaceholderRectIsInClientCoordinatesAndTheControlGoes) {
  // The expected rectangle is computed from the TEST_PREVIEW constants, not from the control,
  // since the control no longer exists after the call.
  RECT rc = {};
  TakePlaceholderRect(hDlg, IDC_WP_PREVIEW, &rc);
  const RECT want = DialogUnits(TEST_PREVIEW_X, TEST_PREVIEW_Y, TEST_PREVIEW_W, TEST_PREVIEW_H);
  EXPECT_EQ(rc.left, want.left);
  EXPECT_EQ(rc.top, want.top);
  EXPECT_EQ(rc.right, want.right);
  EXPECT_EQ(rc.bottom, want.bottom);
  EXPECT_EQ(GetDlgItem(hDlg, IDC_WP_PREVIEW), nullptr);

  // Taken once: a second call finds no control and leaves the rectangle alone.
  RECT again = {1, 2, 3, 4};
  // The odd values of the rectangle serve as markers: a call that wrote zeros or the old position
  // would change them.
  TakePlaceholderRect(hDlg, IDC_WP_PREVIEW, &again);
  EXPECT_EQ(again.left, 1);
  EXPECT_EQ(again.bottom, 4);
}

// ---- SetupNumericField ----------------------------------------------------------------

TEST_F(Controls, NumericFieldSetup) {
  // The expected limit is the number of digits in the longer bound, plus one for a minus sign when
  // low is negative: -2000..2000 gives 4 + 1 = 5, 0..99 gives 2, and -5..300 gives 3 + 1 = 4.
  struct Case {
    int value, low, high;
    BOOL enable;
    int limit;
  } cases[] = {
      {-35, -2000, 2000, TRUE, 5},
      {1999, -2000, 2000, FALSE, 5},
      {7, 0, 99, TRUE, 2},
      {0, -5, 300, TRUE, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.value << " in " << c.low << ".." << c.high);
    // The cases share one set of controls, so each call must replace the range, limit and state
    // left by the one before. The second case disables the four controls and the third must enable
    // them again.
    SetupNumericField(hDlg, IDC_WP_XOFFSET, IDC_WP_XLABEL, IDC_WP_FIT, IDC_WP_XSPIN, c.value,
                      c.low, c.high, c.enable);
    // Plain digits are expected: 1999 must stand without the thousands separator that an up-down
    // control puts into its buddy's text unless its style forbids it.
    EXPECT_EQ(Text(hDlg, IDC_WP_XOFFSET), std::to_string(c.value));
    EXPECT_EQ(SendDlgItemMessageA(hDlg, IDC_WP_XOFFSET, EM_GETLIMITTEXT, 0, 0), c.limit);
    int low = 0, high = 0;
    // The two bounds come back through pointers, the low one in wParam and the high one in lParam.
    SendDlgItemMessageA(hDlg, IDC_WP_XSPIN, UDM_GETRANGE32, reinterpret_cast<WPARAM>(&low),
                        reinterpret_cast<LPARAM>(&high));
    EXPECT_EQ(low, c.low);
    EXPECT_EQ(high, c.high);
    EXPECT_EQ(SendDlgItemMessageA(hDlg, IDC_WP_XSPIN, UDM_GETPOS32, 0, 0), c.value);
    for (int id : {IDC_WP_XOFFSET, IDC_WP_XSPIN, IDC_WP_XLABEL, IDC_WP_FIT})
      EXPECT_EQ(Enabled(id), c.enable != FALSE) << id;
  }
}

TEST_F(Controls, NumericFieldAcceptsFiveTypedCharacters) {
  // The zeros stand for a label and a further companion that this field does not have.
  SetupNumericField(hDlg, IDC_WP_YOFFSET, 0, 0, IDC_WP_YSPIN, 0, -2000, 2000, TRUE);
  HWND hEdit = GetDlgItem(hDlg, IDC_WP_YOFFSET);
  // The setup wrote the value 0 into the field. It has to go first, or its one character would
  // count towards the limit.
  SetWindowTextA(hEdit, "");
  // The characters are sent as typed ones because an edit control applies its limit to typing, not
  // to text set by a program. Of the seven characters, the first five stay.
  for (char c : std::string("-123456")) SendMessageA(hEdit, WM_CHAR, c, 0);
  EXPECT_EQ(Text(hDlg, IDC_WP_YOFFSET), "-1234");
  // Without companions the other controls are not touched.
  EnableWindow(GetDlgItem(hDlg, IDC_WP_YLABEL), FALSE);
  // The call enables its own field, yet the label disabled just before must stay disabled, since
  // its id was not passed.
  SetupNumericField(hDlg, IDC_WP_YOFFSET, 0, 0, IDC_WP_YSPIN, 0, -2000, 2000, TRUE);
  EXPECT_FALSE(Enabled(IDC_WP_YLABEL));
}

// ---- ShowWarning ----------------------------------------------------------------------

// The boxes are owned by the foreground window: the program's top-level window.
using Warning = Controls;

TEST_F(Warning, BoxTextsAndCaption) {
  // n1 and n2 fill the two %d of the range text; the other two texts are expected without them.
  const struct {
    UINT id;
    int n1, n2;
    std::string text;
  } cases[] = {
      {IDS_WP_WRITEERROR, 0, 0, "Writing error! Please check available disk space."},
      {IDS_WP_RANGE, -2000, 2000, "The value must be between (-2000..2000)."},
      {COMMSTR_NOTANUMBER, 0, 0, CommonString(COMMSTR_NOTANUMBER)},
  };
  // This text comes from the library and not from a literal. Were it empty, the comparison below
  // could pass for a box without text.
  ASSERT_FALSE(cases[2].text.empty());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    // Needed in each round: the reset count checked at the end must cover this one call only.
    c32TestLogClear();
    // A catcher for each round, so that its list holds this round's box alone and index 0 is the
    // right one.
    BoxCatcher catcher;
    ASSERT_TRUE(catcher.Installed());
    EXPECT_EQ(ShowWarning(c.id, c.n1, c.n2), IDOK);
    ASSERT_EQ(catcher.Boxes().size(), 1u);
    const CaughtBox& box = catcher.Boxes()[0];
    EXPECT_EQ(box.text, c.text);
    // The space between the two parts belongs to the caption string resource, which ends in a
    // blank.
    EXPECT_EQ(box.caption, "Quorvin " + AppName());
    EXPECT_EQ(box.hOwner, s_hTop);
    // The error information is reset after the box has closed, not before.
    EXPECT_EQ(box.nResetsWhileOpen, 0);
    EXPECT_EQ(c32TestResetCount(), 1);
  }
}

// The application name comes from the host's configuration: change it and put it back.
class WarningWithAppName : public Warning {
 protected:
  static constexpr const char* kIni = "quorvin32.ini";
  // Reading the name back through AppName makes sure that the tests and the setting agree before a
  // caption is judged by it.
  void SetName(const std::string& name) {
    ASSERT_TRUE(WritePrivateProfileStringA("Application", "Name", name.c_str(), kIni));
    ASSERT_EQ(AppName(), name);
  }
  // GoogleTest makes a new fixture object for each case, so the constructor saves the key before
  // the body changes it. The destructor puts it back even when an assertion ends the case early.
  support::SavedProfileString m_savedName{"Application", "Name", kIni};
};

TEST_F(WarningWithAppName, CaptionFollowsTheHostsName) {
  // The name is written just before the call, so the caption has to follow the setting as it
  // stands when ShowWarning runs.
  SetName("Tester's Studio 7");
  BoxCatcher catcher;
  ShowWarning(IDS_WP_WRITEERROR, 0, 0);
  ASSERT_EQ(catcher.Boxes().size(), 1u);
  EXPECT_EQ(catcher.Boxes()[0].caption, "Quorvin Tester's Studio 7");
}

TEST_F(WarningWithAppName, ALongNameIsCutToTheCaptionBuffer) {
  // The prefix takes 8 characters, which leaves 255 - 8 = 247 for the name; the last 53 of the 300
  // are dropped and the box still appears.
  SetName(std::string(300, 'n'));
  BoxCatcher catcher;
  ShowWarning(IDS_WP_WRITEERROR, 0, 0);
  ASSERT_EQ(catcher.Boxes().size(), 1u);
  // 255 characters: "Quorvin " and the first 247 of the name.
  EXPECT_EQ(catcher.Boxes()[0].caption, "Quorvin " + std::string(247, 'n'));
}

// ---- ValidateNumericField and FocusAndSelect ------------------------------------------

TEST_F(Warning, ValidateNumericField) {
  // The strict flag decides only what an empty field means here: refused with the range text, or
  // accepted with the default. That default, 5000, lies outside -2000..2000 on purpose, to show
  // that it is not checked against the bounds.
  const struct {
    const char* text;
    BOOL show, strict;
    BOOL result;
    int value;           // stored value; 77 = left as it was
    std::string box;     // expected box text, empty for none
  } cases[] = {
      {"0012", TRUE, TRUE, TRUE, 12, ""},
      {" -150\t", TRUE, TRUE, TRUE, -150, ""},
      {"", TRUE, FALSE, TRUE, 5000, ""},  // empty and not strict: the default, unchecked
      {"", TRUE, TRUE, FALSE, 77, "The value must be between (-2000..2000)."},
      {"3000", TRUE, TRUE, FALSE, 77, "The value must be between (-2000..2000)."},
      {"3000", FALSE, TRUE, FALSE, 77, ""},
      {"12 34", TRUE, TRUE, FALSE, 77, CommonString(COMMSTR_NOTANUMBER)},
      {"-0", FALSE, FALSE, FALSE, 77, ""},
      {"abc", FALSE, FALSE, FALSE, 77, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << '"' << c.text << "\" show " << c.show << " strict "
                                    << c.strict);
    SetDlgItemTextA(hDlg, IDC_WP_XOFFSET, c.text);
    // The focus is put on another control first, so that finding it on the field later proves that
    // the call moved it.
    SetFocus(GetDlgItem(hDlg, IDC_WP_FIT));
    // 77 lies within the bounds but is no case's input or result, so it can only remain if the
    // value was not written.
    int value = 77;
    BoxCatcher catcher;
    EXPECT_EQ(ValidateNumericField(hDlg, IDC_WP_XOFFSET, &value, -2000, 2000, c.show, c.strict,
                                   5000),
              c.result);
    EXPECT_EQ(value, c.value);
    // Fatal, because the checks below index the first box.
    ASSERT_EQ(catcher.Boxes().size(), c.box.empty() ? 0u : 1u);
    if (!c.box.empty()) {
      EXPECT_EQ(catcher.Boxes()[0].text, c.box);
      EXPECT_EQ(catcher.Boxes()[0].caption, "Quorvin " + AppName());
    }
    // This holds for the refusals without a box too: "3000" with show off still moves the focus to
    // the field.
    if (!c.result) {
      // A refused field is focused with its whole text selected.
      Pump();
      EXPECT_EQ(GetFocus(), GetDlgItem(hDlg, IDC_WP_XOFFSET));
      // The start begins at 1, so a message that filled in nothing would fail the check for 0.
      DWORD start = 1, end = 0;
      SendDlgItemMessageA(hDlg, IDC_WP_XOFFSET, EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                          reinterpret_cast<LPARAM>(&end));
      EXPECT_EQ(start, 0u);
      EXPECT_EQ(end, strlen(c.text));
    }
  }
}

// Unlike ValidateNumericField, this one accepts an empty field and keeps the caller's value, with
// no default to fall back on. A lone minus sign counts as empty, whereas "-0" and "12a" are
// refused.
TEST_F(Controls, ReadNumericFieldInRangeTakesOnlyANumberWithinTheBounds) {
  const struct {
    const char* text;
    BOOL result;
    int value;  // 77 = left as it was
  } cases[] = {
      // The fields' own rules: bounds included, leading zeros and blanks ignored.
      {"-2000", TRUE, -2000}, {"2000", TRUE, 2000}, {" 0015 ", TRUE, 15},
      // A text without a number keeps the value; so does a refused one.
      {"", TRUE, 77},         {"-", TRUE, 77},
      {"2001", FALSE, 77},    {"-3000", FALSE, 77}, {"12a", FALSE, 77}, {"-0", FALSE, 77},
  };
  for (const auto& c : cases) {
    SetDlgItemTextA(hDlg, IDC_WP_XOFFSET, c.text);
    // The focus is parked here so that the last check of the round can tell that the call did not
    // move it.
    SetFocus(GetDlgItem(hDlg, IDC_WP_FIT));
    int value = 77;
    BoxCatcher catcher;
    EXPECT_EQ(ReadNumericFieldInRange(hDlg, IDC_WP_XOFFSET, &value, -2000, 2000), c.result)
        << c.text;
    EXPECT_EQ(value, c.value) << c.text;
    // Nothing is reported and the focus stays where it was.
    EXPECT_TRUE(catcher.Boxes().empty()) << c.text;
    EXPECT_EQ(GetFocus(), GetDlgItem(hDlg, IDC_WP_FIT)) << c.text;
  }
}

// The first call shows the normal effect, the whole five characters of "-1234" selected. The
// second passes an id that the dialog does not have, and the focus must stay on the field reached
// before.
TEST_F(Controls, FocusAndSelectIgnoresAMissingControl) {
  SetDlgItemTextA(hDlg, IDC_WP_YOFFSET, "-1234");
  FocusAndSelect(hDlg, IDC_WP_YOFFSET);
  EXPECT_EQ(GetFocus(), GetDlgItem(hDlg, IDC_WP_YOFFSET));
  DWORD start = 1, end = 0;
  SendDlgItemMessageA(hDlg, IDC_WP_YOFFSET, EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                      reinterpret_cast<LPARAM>(&end));
  EXPECT_EQ(start, 0u);
  EXPECT_EQ(end, 5u);
  FocusAndSelect(hDlg, 4999);
  EXPECT_EQ(GetFocus(), GetDlgItem(hDlg, IDC_WP_YOFFSET));
}

// ---- Enable and show groups -----------------------------------------------------------

const int kFlips[] = {IDC_WP_FLIPHORZ, IDC_WP_FLIPVERT};
// For each axis the edit field, its spin control and its label. "Fit in window" is kept out
// because it does not follow this group.
const int kOffsets[] = {IDC_WP_XOFFSET, IDC_WP_XSPIN, IDC_WP_XLABEL,
                        IDC_WP_YOFFSET, IDC_WP_YSPIN, IDC_WP_YLABEL};
// The controls that follow the enable argument alone, whichever mode is chosen.
const int kModalDisplay[] = {IDC_WP_DISPLAY, IDC_WP_CENTER, IDC_WP_TILE, IDC_WP_USERDEF};

// In the modal dialog: the flips only in tile mode, the offsets only in the user-defined
// mode, "Fit in window" in every image mode but that one, nothing in colour-only mode.
TEST_F(Controls, ModalDialogEnablesWhatTheModeAllows) {
  // Tile has no flag of its own: it is the case where center and user are both FALSE. With enable
  // TRUE, the flips need neither flag, the offsets need user, and "Fit in window" needs user to be
  // FALSE. With enable FALSE nothing is on, whatever the other flags say.
  const struct {
    const char* mode;
    BOOL enable, center, user;
    bool display, flips, offsets, fit;
  } cases[] = {
      {"center", TRUE, TRUE, FALSE, true, false, false, true},
      {"tile", TRUE, FALSE, FALSE, true, true, false, true},
      {"user", TRUE, FALSE, TRUE, true, false, true, false},
      {"colour only", FALSE, TRUE, FALSE, false, false, false, false},
      {"colour only after user", FALSE, FALSE, TRUE, false, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    // Start from the opposite of every expectation, so that each control must change.
    for (int id : kModalDisplay) EnableWindow(GetDlgItem(hDlg, id), !c.display);
    for (int id : kFlips) EnableWindow(GetDlgItem(hDlg, id), !c.flips);
    for (int id : kOffsets) EnableWindow(GetDlgItem(hDlg, id), !c.offsets);
    EnableWindow(GetDlgItem(hDlg, IDC_WP_FIT), !c.fit);
    // The last row passes user as TRUE with enable FALSE: a mode left over from before must not
    // bring the offsets back.
    EnableDisplayControls(hDlg, c.enable, c.center, c.user);
    for (int id : kModalDisplay) EXPECT_EQ(Enabled(id), c.display) << id;
    for (int id : kFlips) EXPECT_EQ(Enabled(id), c.flips) << id;
    for (int id : kOffsets) EXPECT_EQ(Enabled(id), c.offsets) << id;
    EXPECT_EQ(Enabled(IDC_WP_FIT), c.fit);
  }
  // The groups alone.
  EnableOffsetControls(hDlg, TRUE);
  // On its own, the offset group switches "Fit in window" the opposite way. In colour-only mode
  // both are off, so EnableDisplayControls cannot rely on this opposition alone.
  EXPECT_FALSE(Enabled(IDC_WP_FIT));
  EnableOffsetControls(hDlg, FALSE);
  EXPECT_TRUE(Enabled(IDC_WP_FIT));
  EnableFlipControls(hDlg, TRUE);
  for (int id : kFlips) EXPECT_TRUE(Enabled(id));
}

// In the panel the flips and the offsets share one place: only the mode's group shows.
TEST_F(Controls, PanelShowsOnlyTheModesGroup) {
  // The modes are coded as in the modal dialog, with tile as neither flag. SW_HIDE overrides them:
  // the group of the chosen mode is hidden too.
  const struct {
    const char* mode;
    int show;
    BOOL center, user;
    bool display, flips, offsets;
  } cases[] = {
      {"center", SW_SHOW, TRUE, FALSE, true, false, false},
      {"tile", SW_SHOW, FALSE, FALSE, true, true, false},
      {"user", SW_SHOW, FALSE, TRUE, true, false, true},
      {"hidden tile", SW_HIDE, FALSE, FALSE, false, false, false},
      {"hidden user", SW_HIDE, FALSE, TRUE, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    // Indexed by the expected visibility: false picks SW_SHOW and true picks SW_HIDE, so each
    // control starts in the wrong state and a call that did nothing would fail.
    const int opposite[] = {SW_SHOW, SW_HIDE};
    for (int id : {IDC_WP_DISPLAYLIST, IDC_WP_DISPLAY})
      ShowWindow(GetDlgItem(hDlg, id), opposite[c.display]);
    for (int id : kFlips) ShowWindow(GetDlgItem(hDlg, id), opposite[c.flips]);
    for (int id : kOffsets) ShowWindow(GetDlgItem(hDlg, id), opposite[c.offsets]);
    ShowDisplayControls(hDlg, c.show, c.center, c.user);
    EXPECT_EQ(Visible(IDC_WP_DISPLAYLIST), c.display);
    EXPECT_EQ(Visible(IDC_WP_DISPLAY), c.display);
    for (int id : kFlips) EXPECT_EQ(Visible(id), c.flips) << id;
    for (int id : kOffsets) EXPECT_EQ(Visible(id), c.offsets) << id;
  }
  // "Fit in window" is no offset control.
  ShowOffsetControls(hDlg, SW_HIDE);
  EXPECT_TRUE(Visible(IDC_WP_FIT));
}

TEST_F(Controls, PanelImageControlsLeaveHelpAndClose) {
  // Flips and offsets are both listed: ShowImageControls takes no mode, so showing brings back the
  // two groups together. Narrowing them to one is the work of ShowDisplayControls.
  const int image[] = {IDC_WP_COLORONLY, IDC_WP_USEIMAGE, IDC_WP_FLIPHORZ, IDC_WP_FLIPVERT,
                       IDC_WP_FIT,       IDC_WP_XSPIN,    IDC_WP_YSPIN,    IDC_WP_XOFFSET,
                       IDC_WP_YOFFSET,   IDC_WP_XLABEL,   IDC_WP_YLABEL,   IDC_WP_APPLY,
                       IDC_WP_DISPLAY,   IDC_WP_DISPLAYLIST};
  ShowImageControls(hDlg, SW_HIDE);
  for (int id : image) EXPECT_FALSE(Visible(id)) << id;
  EXPECT_TRUE(Visible(IDC_WP_CLOSE));
  EXPECT_TRUE(Visible(IDC_WP_PANELHELP));
  // The colour boxes stay as well, since they are not part of the image group.
  EXPECT_TRUE(Visible(IDC_WP_COLORBOXES));
  ShowImageControls(hDlg, SW_SHOW);
  for (int id : image) EXPECT_TRUE(Visible(id)) << id;
}

TEST_F(Controls, GroupsIgnoreIdsTheWindowLacks) {
  // One member is removed from the flips and one from the offsets. The checks then look at a
  // remaining member of each group, which must still be handled.
  DestroyWindow(GetDlgItem(hDlg, IDC_WP_FLIPVERT));
  DestroyWindow(GetDlgItem(hDlg, IDC_WP_XSPIN));
  EnableDisplayControls(hDlg, FALSE, FALSE, FALSE);
  ShowDisplayControls(hDlg, SW_SHOW, FALSE, TRUE);
  EXPECT_FALSE(Enabled(IDC_WP_FLIPHORZ));
  EXPECT_TRUE(Visible(IDC_WP_YSPIN));
}

// ---- InvalidateDisplayArea ------------------------------------------------------------

TEST_F(Controls, InvalidatesFromTheFlipsToTheFramesCorner) {
  // The target at the dialog's own origin, and placed elsewhere (a host that does not put
  // the panel at its client origin): the area is the one under the controls either way.
  const POINT targetAt[] = {{0, 0}, {37, 21}};
  for (const POINT& at : targetAt) {
    // The target is a child of the top-level window, as the dialog is, so the two are siblings and
    // their positions can be compared in the parent's client coordinates.
    HWND hTarget = MakeWindow(WS_CHILD, s_hTop);
    ASSERT_NE(hTarget, nullptr);
    MoveWindow(hTarget, at.x, at.y, 800, 600, FALSE);
    // Painting, pumping and validating empty the update region, and the erase count is set to zero
    // after that. What is found later can then come only from InvalidateDisplayArea.
    UpdateWindow(hTarget);
    Pump();
    ValidateRect(hTarget, nullptr);
    SetWindowLongPtrA(hTarget, GWLP_USERDATA, 0);

    InvalidateDisplayArea(hDlg, hTarget);
    RECT rc = {};
    // FALSE keeps this query from erasing the background itself, which would use up the pending
    // erase that the last check waits for.
    ASSERT_TRUE(GetUpdateRect(hTarget, &rc, FALSE));
    // Only the upper left corner of this control matters, so its size is given as zero.
    RECT flip = DialogUnits(TEST_FLIPHORZ_X, TEST_FLIPHORZ_Y, 0, 0);
    RECT frame = DialogUnits(TEST_DISPLAY_X, TEST_DISPLAY_Y, TEST_DISPLAY_W, TEST_DISPLAY_H);
    POINT dialogAt = {0, 0};
    MapWindowPoints(hDlg, s_hTop, &dialogAt, 1);
    // Shifts from dialog to target coordinates. With the dialog at (0, 0) and the target at (37,
    // 21), dx is -37 and dy is -21. The update region is clipped to the target's client area, so a
    // target placed right of or below the flip's corner would not match these sums.
    const int dx = dialogAt.x - at.x, dy = dialogAt.y - at.y;
    EXPECT_EQ(rc.left, flip.left + dx) << at.x;
    EXPECT_EQ(rc.top, flip.top + dy) << at.x;
    EXPECT_EQ(rc.right, frame.right + dx) << at.x;
    EXPECT_EQ(rc.bottom, frame.bottom + dy) << at.x;
    // With erasing: painting the area erases its background first.
    UpdateWindow(hTarget);
    // UpdateWindow paints at once, and BeginPaint sends WM_ERASEBKGND only when the area was
    // invalidated with erasing asked for. TargetProc counted that message.
    EXPECT_GE(GetWindowLongPtrA(hTarget, GWLP_USERDATA), 1);
    // Removed before the next round, so that two targets never lie over each other in the
    // top-level window.
    DestroyWindow(hTarget);
  }
}

}  // namespace
