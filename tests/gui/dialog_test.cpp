// The modal "Wallpaper" dialog opened for real through SetWallPaper on the shared screen,
// driven from a watcher thread by the messages a user's clicks and keys produce, and on
// one path by real input.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <string>
#include <vector>

#include "dialog_driver.h"
#include "dialog_template.h"
#include "entry/exports.h"
#include "layout_block.h"
#include "pixels.h"
#include "platform/instance.h"
#include "platform/screen_pixels_testing.h"
#include "q32base_testing.h"
#include "q32comm_testing.h"
#include "screen_support.h"
#include "support/buffers.h"
#include "support/desktop_state.h"
#include "testenv.h"
#include "ui/dialog_state.h"
#include "resources/resource.h"
#include "wallpaper/wallpaper.h"

using gui::Checked;
using gui::Click;
using gui::Enabled;
using gui::RunWithDialog;

namespace {

// The module's code and resources are linked into this program: its templates and
// strings come from here.
const bool kModuleIsThisProgram = (g_hInstance = GetModuleHandleA(nullptr), true);

// A host record whose every field a test can recognise when it is left alone.
class HostRecord {
 public:
  HostRecord(int nMode, BOOL bFit, WORD wFlip, int nX, int nY, bool bLayout = true) {
    std::strcpy(m_szPrev, "untouched");
    if (bLayout) m_hLayout = hostcall::NewLayoutBlock({0xA5A5A5A5, wFlip, 0x5A5A, nX, nY});
    params = {0xDEADBEEF, m_szPrev, sizeof m_szPrev, 77, nMode, bFit, m_hLayout};
    m_saved = params;
    m_savedLayout = Layout();
  }
  ~HostRecord() {
    if (params.hLayout) GlobalFree(params.hLayout);
    if (m_hLayout && m_hLayout != params.hLayout) GlobalFree(m_hLayout);
  }
  HostRecord(const HostRecord&) = delete;
  HostRecord& operator=(const HostRecord&) = delete;

  WALLPAPERLAYOUT Layout() const {
    WALLPAPERLAYOUT l = {};
    hostcall::ReadLayoutBlock(params.hLayout, &l);
    return l;
  }
  bool Untouched() const {
    const WALLPAPERLAYOUT l = Layout();
    return std::memcmp(&params, &m_saved, sizeof params) == 0 &&
           std::strcmp(m_szPrev, "untouched") == 0 &&
           std::memcmp(&l, &m_savedLayout, sizeof l) == 0;
  }

  // Handed by address to SetWallPaper, which reads the starting settings from it and, after OK,
  // writes the chosen ones back.
  WALLPAPERPARAMS params;

 private:
  char m_szPrev[MAX_PATH];
  HGLOBAL m_hLayout = nullptr;
  // State at the end of the constructor, the reference for Untouched.
  WALLPAPERPARAMS m_saved;
  WALLPAPERLAYOUT m_savedLayout;
};

// WallPath joins this name to the Windows directory, and the tests look there for the file that an
// apply writes.
const char kName[] = "wpdialog_test.bmp";

// Holds the source image and checks after each test that the dialog left nothing behind: no dialog
// object, no busy flag, no extra buffer, no lock on the image. This covers the failing and
// cancelled paths too, since TearDown runs for all of them.
class ModalDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    c32TestLogClear();
    // Zero switches the forced allocation failure off; it has to come before the image is
    // allocated.
    q32TestFailAlloc(0);
    ASSERT_TRUE(buf32Alloc(m_image.out(), 24, 300, 200, 0, 0));
    pixels::Fill(m_image.get(), 11);
    // Counted after the image is made, so the image belongs to the baseline. A test that allocates
    // m_image anew must end with the same number of live buffers.
    m_nLive = q32TestLiveBuffers();
    DeleteFileA(WallPath().c_str());
  }
  void TearDown() override {
    // Repeated here because a test that stops at a failed ASSERT may not have reached its own
    // reset.
    q32TestFailAlloc(0);
    EXPECT_EQ(g_pDlgWallPaper, nullptr);
    EXPECT_FALSE(g_bDlgBusy);
    EXPECT_EQ(q32TestLiveBuffers(), m_nLive) << "buffers left behind";
    EXPECT_EQ(q32TestLockCount(m_image.get()), 0);
    DeleteFileA(WallPath().c_str());
  }

  static std::string WallPath() { return testenv::WindowsDir() + "\\" + kName; }

  // Runs SetWallPaper on the fixture's image while script drives the open dialog, and returns what
  // SetWallPaper returned. The tests expect 1 after OK, 0 after Cancel and -1 when no dialog could
  // be run. The script has to end by closing the dialog, since the call comes back only then.
  // pbShown, if given, tells whether a dialog appeared.
  int Open(HostRecord& record, int nOp, const std::function<void(HWND)>& script,
           bool* pbShown = nullptr, HWND hOwner = nullptr) {
    return RunWithDialog(
        [&] {
          return SetWallPaper(hOwner, nullptr, m_image.get(), nullptr, nOp, kName,
                              &record.params);
        },
        script, pbShown);
  }

  support::TestBuffer m_image;
  int m_nLive = 0;
};

// ---- The template -----------------------------------------------------------------------

TEST(WallpaperTemplate, DialogHundredHasEveryControlInOrder) {
  const gui::DialogTemplate t = gui::ReadDialogTemplate(g_hInstance, IDD_WALLPAPER);
  // Stops here if the template is missing, because the reader then returns zeros and every later
  // comparison would fail for the same reason.
  ASSERT_TRUE(t.bFound);
  EXPECT_EQ(t.dwStyle, static_cast<DWORD>(WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU |
                                          DS_MODALFRAME | DS_SETFONT));
  EXPECT_EQ(t.dwExStyle, 0u);
  EXPECT_EQ(t.x, 0);
  EXPECT_EQ(t.y, 0);
  EXPECT_EQ(t.cx, 245);
  EXPECT_EQ(t.cy, 237);
  EXPECT_EQ(t.caption, "Wallpaper");
  EXPECT_EQ(t.wPointSize, 8);
  EXPECT_EQ(t.font, "MS Sans Serif");
  // UDS_AUTOBUDDY ties an up-down control to the window just before it in the order, so 4543 must
  // directly follow the edit field 4541, and 4544 must follow 4542. UDS_SETBUDDYINT makes it write
  // its position into that field, and UDS_NOTHOUSANDS keeps 2000 from being written with a
  // separator.
  const DWORD kUpDown = UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_AUTOBUDDY | UDS_ARROWKEYS |
                        UDS_NOTHOUSANDS | WS_BORDER;
  const DWORD kEdit = ES_LEFT | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP;
  // The order is part of what is tested: it gives the tab order, and a radio group runs from one
  // WS_GROUP to the next. 4532 and 4534 form one group, ended by 103; then 103, 104 and 105 form
  // another, ended by 4537. Moving a WS_GROUP would let a click clear a button of the other set.
  gui::ExpectItems(t, {
      {4531, "STATIC", "", SS_BLACKFRAME, 68, 9, 108, 81},
      {4532, "BUTTON", "Desktop background color", BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP,
       6, 99, 101, 12},
      {4534, "BUTTON", "Use image as wallpaper", BS_AUTORADIOBUTTON | WS_TABSTOP, 6, 111, 100, 12},
      {4533, "STATIC", "", SS_BLACKFRAME, 118, 99, 12, 12},
      {4535, "BUTTON", "Display", BS_GROUPBOX, 16, 124, 223, 74},
      {103, "BUTTON", "Center", BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 27, 135, 39, 12},
      {104, "BUTTON", "Tile", BS_AUTORADIOBUTTON | WS_TABSTOP, 27, 147, 32, 12},
      {105, "BUTTON", "User defined", BS_AUTORADIOBUTTON, 27, 171, 53, 12},
      {4537, "BUTTON", "Flip horizontally", BS_AUTOCHECKBOX | WS_GROUP | WS_TABSTOP, 36, 159, 68, 11},
      {4538, "BUTTON", "Flip vertically", BS_AUTOCHECKBOX | WS_TABSTOP, 136, 158, 68, 11},
      {4539, "STATIC", "X offset:", SS_LEFT | WS_GROUP, 36, 183, 42, 11},
      {4541, "EDIT", "", kEdit, 82, 181, 42, 12},
      {4543, "msctls_updown32", "Spin1", kUpDown, 116, 181, 8, 12},
      {4540, "STATIC", "Y offset:", SS_LEFT | WS_GROUP, 136, 183, 42, 11},
      {4542, "EDIT", "", kEdit, 182, 181, 42, 12},
      {4544, "msctls_updown32", "Spin2", kUpDown, 216, 181, 8, 12},
      {4545, "BUTTON", "Fit in window", BS_AUTOCHECKBOX | WS_GROUP | WS_TABSTOP, 16, 203, 67, 12},
      {1, "BUTTON", "OK", BS_DEFPUSHBUTTON | WS_TABSTOP, 77, 217, 50, 14},
      {2, "BUTTON", "Cancel", BS_PUSHBUTTON | WS_TABSTOP, 133, 217, 50, 14},
      {121, "BUTTON", "Help", BS_PUSHBUTTON | WS_TABSTOP, 189, 217, 50, 14},
  });
}

// ---- States ------------------------------------------------------------------------

struct ControlState {
  // Both values are checked for each button, since a disabled box may still show a check, as Fit
  // does in user defined mode.
  bool bChecked;
  bool bEnabled;
};

// One starting record and the look the dialog must have for it before anything is clicked.
struct StartCase {
  const char* what;
  int nMode;
  BOOL bFit;
  WORD wFlip;
  // Checked / enabled for: 4532, 4534, 103, 104, 105, 4537, 4538, 4545; enabled only for
  // the Display frame, the offset fields.
  ControlState colorOnly, useImage, center, tile, user, flipH, flipV, fit;
  // bOffsets covers six controls together: the field, the up-down control and the label of each
  // axis.
  bool bFrame, bOffsets;
};

TEST_F(ModalDialog, StartsInTheStateOfEachMode) {
  const StartCase cases[] = {
      // Colour only: everything of the Display group disabled, flips and Fit unchecked
      // whatever the record says.
      {"colour only", WPMODE_COLORONLY, TRUE, WPFLIP_HORZ | WPFLIP_VERT,
       {true, true}, {false, true}, {true, false}, {false, false}, {false, false},
       {false, false}, {false, false}, {false, false}, false, false},
      {"centre with fit", WPMODE_CENTER, TRUE, 0,
       {false, true}, {true, true}, {true, true}, {false, true}, {false, true},
       {false, false}, {false, false}, {true, true}, true, false},
      // Tile: only the flips among the mode's controls.
      {"tile, both flips", WPMODE_TILE, FALSE, WPFLIP_HORZ | WPFLIP_VERT,
       {false, true}, {true, true}, {false, true}, {true, true}, {false, true},
       {true, true}, {true, true}, {false, true}, true, false},
      // User defined: the offsets, and Fit disabled but keeping its check.
      {"user defined with fit", WPMODE_USER, TRUE, WPFLIP_VERT,
       {false, true}, {true, true}, {false, true}, {false, true}, {true, true},
       {false, false}, {true, false}, {true, false}, true, true},
      // A mode beyond the four is written centred: it shows as "Center".
      {"mode 7", 7, FALSE, 0,
       {false, true}, {true, true}, {true, true}, {false, true}, {false, true},
       {false, false}, {false, false}, {false, true}, true, false},
  };
  for (const StartCase& c : cases) {
    // Each case gets the same offsets, 12 and -34, and both fields must show them even in the
    // modes where they are disabled.
    HostRecord record(c.nMode, c.bFit, c.wFlip, 12, -34);
    bool bShown = false;
    const int nResult = Open(record, WPOP_DIALOG, [&](HWND h) {
      const struct {
        int nId;
        ControlState want;
      } controls[] = {{IDC_WP_COLORONLY, c.colorOnly}, {IDC_WP_USEIMAGE, c.useImage},
                      {IDC_WP_CENTER, c.center},       {IDC_WP_TILE, c.tile},
                      {IDC_WP_USERDEF, c.user},        {IDC_WP_FLIPHORZ, c.flipH},
                      {IDC_WP_FLIPVERT, c.flipV},      {IDC_WP_FIT, c.fit}};
      for (const auto& k : controls) {
        EXPECT_EQ(Checked(h, k.nId), k.want.bChecked) << c.what << ": " << k.nId << " checked";
        EXPECT_EQ(Enabled(h, k.nId), k.want.bEnabled) << c.what << ": " << k.nId << " enabled";
      }
      EXPECT_EQ(Enabled(h, IDC_WP_DISPLAY), c.bFrame) << c.what;
      for (int nId : {IDC_WP_XOFFSET, IDC_WP_XSPIN, IDC_WP_XLABEL, IDC_WP_YOFFSET,
                      IDC_WP_YSPIN, IDC_WP_YLABEL})
        EXPECT_EQ(Enabled(h, nId), c.bOffsets) << c.what << ": " << nId;
      EXPECT_EQ(gui::Text(h, IDC_WP_XOFFSET), "12");
      EXPECT_EQ(gui::Text(h, IDC_WP_YOFFSET), "-34");
      // The placeholders are gone; the preview is there.
      EXPECT_EQ(GetDlgItem(h, IDC_WP_PREVIEW), nullptr);
      EXPECT_EQ(GetDlgItem(h, IDC_WP_COLORBOXES), nullptr);
      // The global points to the dialog's object only while the dialog is open; TearDown expects
      // it to be null again.
      ASSERT_NE(g_pDlgWallPaper, nullptr);
      EXPECT_TRUE(g_pDlgWallPaper->IsBufferLive(g_pDlgWallPaper->m_hPreview));
      Click(h, IDCANCEL);
    }, &bShown);
    EXPECT_TRUE(bShown) << c.what;
    EXPECT_EQ(nResult, 0) << c.what;
    // Cancel must leave even an unknown mode as it was: the record with mode 7 shows as "Center"
    // but still holds 7 afterwards.
    EXPECT_TRUE(record.Untouched()) << c.what;
  }
}

// Walks through the modes to show that "Use image as wallpaper" goes back to the image mode used
// last, not to a fixed one: first to tile, the mode of the record, and later to user defined.
TEST_F(ModalDialog, ModeCycleReturnsToTheLastImageMode) {
  HostRecord record(WPMODE_TILE, FALSE, WPFLIP_HORZ, 0, 0);
  const int nResult = Open(record, WPOP_DIALOG, [&](HWND h) {
    CWallPaper& wall = *g_pDlgWallPaper;
    Click(h, IDC_WP_COLORONLY);
    EXPECT_EQ(wall.m_nMode, WPMODE_COLORONLY);
    for (int nId : {IDC_WP_DISPLAY, IDC_WP_CENTER, IDC_WP_TILE, IDC_WP_USERDEF,
                    IDC_WP_FLIPHORZ, IDC_WP_FLIPVERT, IDC_WP_XOFFSET, IDC_WP_FIT})
      EXPECT_FALSE(Enabled(h, nId)) << nId;
    Click(h, IDC_WP_USEIMAGE);
    EXPECT_EQ(wall.m_nMode, WPMODE_TILE);
    EXPECT_TRUE(Enabled(h, IDC_WP_FLIPHORZ));
    EXPECT_FALSE(Enabled(h, IDC_WP_XOFFSET));
    // User defined becomes the last mode; Fit is disabled there.
    Click(h, IDC_WP_USERDEF);
    EXPECT_EQ(wall.m_nMode, WPMODE_USER);
    EXPECT_FALSE(Enabled(h, IDC_WP_FLIPHORZ));
    EXPECT_TRUE(Enabled(h, IDC_WP_XOFFSET));
    EXPECT_FALSE(Enabled(h, IDC_WP_FIT));
    Click(h, IDC_WP_COLORONLY);
    Click(h, IDC_WP_USEIMAGE);
    EXPECT_EQ(wall.m_nMode, WPMODE_USER);
    EXPECT_TRUE(Enabled(h, IDC_WP_XOFFSET));
    Click(h, IDC_WP_CENTER);
    EXPECT_EQ(wall.m_nMode, WPMODE_CENTER);
    EXPECT_FALSE(Enabled(h, IDC_WP_FLIPHORZ));
    EXPECT_FALSE(Enabled(h, IDC_WP_XOFFSET));
    EXPECT_TRUE(Enabled(h, IDC_WP_FIT));
    Click(h, IDC_WP_FIT);
    EXPECT_TRUE(wall.m_bFit);
    Click(h, IDC_WP_TILE);
    Click(h, IDC_WP_FLIPVERT);
    // The horizontal flip comes from the record and has outlived two visits to colour only as well
    // as the modes in which its box is disabled. The click adds the vertical flip to it, and the
    // next click takes the horizontal one away.
    EXPECT_EQ(wall.m_wFlip, WPFLIP_HORZ | WPFLIP_VERT);
    Click(h, IDC_WP_FLIPHORZ);
    EXPECT_EQ(wall.m_wFlip, WPFLIP_VERT);
    Click(h, IDOK);
  });
  EXPECT_EQ(nResult, 1);
  EXPECT_EQ(record.params.nMode, WPMODE_TILE);
  // Fit was checked in centre mode and is kept by the change to tile.
  EXPECT_TRUE(record.params.bFit);
  EXPECT_EQ(record.Layout().wFlip, WPFLIP_VERT);
  // The host's bytes of the block stay.
  EXPECT_EQ(record.Layout().dwReserved, 0xA5A5A5A5u);
  EXPECT_EQ(record.Layout().wReserved, 0x5A5A);
}

TEST_F(ModalDialog, ColourOnlyStartHoldsNoFlipsTheBoxesDoNotShow) {
  // The record's flips and fit are not shown in colour only; returning to the image must
  // not preview or apply them behind unchecked boxes.
  HostRecord record(WPMODE_COLORONLY, TRUE, WPFLIP_HORZ | WPFLIP_VERT, 0, 0);
  const int nResult = Open(record, WPOP_DIALOG, [&](HWND h) {
    CWallPaper& wall = *g_pDlgWallPaper;
    Click(h, IDC_WP_USEIMAGE);
    Click(h, IDC_WP_TILE);
    EXPECT_FALSE(Checked(h, IDC_WP_FLIPHORZ));
    EXPECT_FALSE(Checked(h, IDC_WP_FIT));
    EXPECT_EQ(wall.m_wFlip, 0u);
    EXPECT_FALSE(wall.m_bFit);
    Click(h, IDC_WP_FLIPHORZ);
    EXPECT_EQ(wall.m_wFlip, WPFLIP_HORZ | 0u);
    Click(h, IDOK);
  });
  // Only the horizontal flip clicked inside the dialog is stored. The vertical flip and the fit
  // that came with the record are dropped by OK, though a cancelled dialog would have left them
  // there.
  EXPECT_EQ(nResult, 1);
  EXPECT_EQ(record.params.nMode, WPMODE_TILE);
  EXPECT_FALSE(record.params.bFit);
  EXPECT_EQ(record.Layout().wFlip, WPFLIP_HORZ);
}

// Flips and fit are cleared when colour only is confirmed, while the offsets 40 and 50 pass
// through unchanged.
TEST_F(ModalDialog, ColourOnlyOkClearsFlipsAndFitButKeepsOffsets) {
  HostRecord record(WPMODE_TILE, TRUE, WPFLIP_HORZ, 40, 50);
  const int nResult = Open(record, WPOP_DIALOG, [&](HWND h) {
    Click(h, IDC_WP_COLORONLY);
    Click(h, IDOK);
  });
  EXPECT_EQ(nResult, 1);
  EXPECT_EQ(record.params.nMode, WPMODE_COLORONLY);
  EXPECT_FALSE(record.params.bFit);
  EXPECT_EQ(record.Layout().wFlip, 0);
  EXPECT_EQ(record.Layout().nOffsetX, 40);
  EXPECT_EQ(record.Layout().nOffsetY, 50);
}

// ---- Offsets -----------------------------------------------------------------------

TEST_F(ModalDialog, RefusedOffsetsWarnAndKeepTheLastGoodValue) {
  HostRecord record(WPMODE_USER, FALSE, 0, 5, 6);
  gui::WarningCatcher catcher;
  const int nResult = Open(record, WPOP_DIALOG, [&](HWND h) {
    CWallPaper& wall = *g_pDlgWallPaper;
    // A letter typed over the selected field.
    gui::SelectAll(h, IDC_WP_XOFFSET);
    gui::Type(h, IDC_WP_XOFFSET, "a");
    // An ASSERT, because the next lines index the list of warnings.
    ASSERT_EQ(catcher.Count(), 1u);
    EXPECT_EQ(catcher.Warnings()[0].text, "Please enter a whole number.");
    EXPECT_EQ(catcher.Warnings()[0].hOwner, h);
    // Field and object now differ on purpose: the field shows the refused "a", the object still
    // holds 5.
    EXPECT_EQ(wall.m_nOffsetX, 5);
    EXPECT_EQ(gui::Text(h, IDC_WP_XOFFSET), "a");
    // The refused text is left selected in the focused field.
    DWORD dwStart = 0, dwEnd = 0;
    SendDlgItemMessageA(h, IDC_WP_XOFFSET, EM_GETSEL, reinterpret_cast<WPARAM>(&dwStart),
                        reinterpret_cast<LPARAM>(&dwEnd));
    EXPECT_EQ(dwStart, 0u);
    EXPECT_EQ(dwEnd, 1u);

    // 3000 is out of range.
    SetDlgItemTextA(h, IDC_WP_YOFFSET, "3000");
    ASSERT_EQ(catcher.Count(), 2u);
    EXPECT_EQ(catcher.Warnings()[1].text, "The value must be between (-2000..2000).");
    // rfind with position 0 can only match at the very start, so this tests for a prefix and
    // leaves the rest of the caption open.
    EXPECT_EQ(catcher.Warnings()[1].caption.rfind("Quorvin ", 0), 0u);
    EXPECT_EQ(wall.m_nOffsetY, 6);

    // Typed digits reach the object one keystroke at a time.
    gui::SelectAll(h, IDC_WP_XOFFSET);
    gui::Type(h, IDC_WP_XOFFSET, "-150");
    // The text passes through "-", "-1" and "-15" on its way to "-150". The count below stays at
    // 2, so a lone minus sign must not bring up a warning while the user is still typing.
    EXPECT_EQ(wall.m_nOffsetX, -150);
    EXPECT_EQ(catcher.Count(), 2u);

    // OK with the refused Y field: the range box again, and the dialog stays open.
    Click(h, IDOK);
    // OK checks the field's text again, not the object's good value 6: "3000" is still in the Y
    // field, so the third warning comes and the focus moves there.
    EXPECT_EQ(catcher.Count(), 3u);
    EXPECT_TRUE(IsWindowVisible(h));
    EXPECT_EQ(gui::FocusOf(h), GetDlgItem(h, IDC_WP_YOFFSET));
    SetDlgItemTextA(h, IDC_WP_YOFFSET, "-2000");
    // The bounds themselves are allowed: -2000 is taken without a warning.
    EXPECT_EQ(wall.m_nOffsetY, -2000);
    Click(h, IDOK);
  });
  EXPECT_EQ(nResult, 1);
  EXPECT_EQ(record.params.nMode, WPMODE_USER);
  EXPECT_EQ(record.Layout().nOffsetX, -150);
  EXPECT_EQ(record.Layout().nOffsetY, -2000);
}

TEST_F(ModalDialog, UserDefinedKeepsTheLastGoodOffsetAndOkRefusesTheField) {
  HostRecord record(WPMODE_CENTER, FALSE, 0, 0, 0);
  gui::WarningCatcher catcher;
  const int nResult = Open(record, WPOP_DIALOG, [&](HWND h) {
    CWallPaper& wall = *g_pDlgWallPaper;
    SetDlgItemTextA(h, IDC_WP_XOFFSET, "2500");  // the field is disabled, the text stays
    EXPECT_EQ(catcher.Count(), 1u);
    EXPECT_EQ(wall.m_nOffsetX, 0);
    // A disabled field still reports its changes, so 77 is taken although the mode is centre.
    SetDlgItemTextA(h, IDC_WP_YOFFSET, "77");
    Click(h, IDC_WP_USERDEF);
    // The refused number is not taken; a field's good number is.
    EXPECT_EQ(wall.m_nOffsetX, 0);
    EXPECT_EQ(wall.m_nOffsetY, 77);
    Click(h, IDOK);
    // One warning for the text and one for OK: switching to user defined while the bad number
    // stands in the field adds none.
    EXPECT_EQ(catcher.Count(), 2u);
    EXPECT_EQ(catcher.Warnings()[1].text, "The value must be between (-2000..2000).");
    EXPECT_TRUE(IsWindowVisible(h));
    Click(h, IDCANCEL);
  });
  EXPECT_EQ(nResult, 0);
  EXPECT_TRUE(record.Untouched());
}

// The counterpart of the test above: once the mode no longer uses the offsets, OK accepts the
// dialog despite the "3000" left in the field, and the record must get the last good value.
TEST_F(ModalDialog, ARefusedOffsetNeverReachesTheRecord) {
  const struct {
    const char* what;
    int nStart;
    std::vector<int> clicks;  // after 3000 was typed into the X field and refused
    int nWantMode;
  } paths[] = {
      {"user defined, then tile", WPMODE_CENTER, {IDC_WP_USERDEF, IDC_WP_TILE}, WPMODE_TILE},
      {"user defined, then colour only", WPMODE_TILE, {IDC_WP_USERDEF, IDC_WP_COLORONLY},
       WPMODE_COLORONLY},
      {"typed in user defined, then centre", WPMODE_USER, {IDC_WP_CENTER}, WPMODE_CENTER},
  };
  for (const auto& path : paths) {
    HostRecord record(path.nStart, FALSE, 0, 40, 50);
    // Created anew for each path, so the count starts from zero.
    gui::WarningCatcher catcher;
    const int nResult = Open(record, WPOP_DIALOG, [&](HWND h) {
      CWallPaper& wall = *g_pDlgWallPaper;
      SetDlgItemTextA(h, IDC_WP_XOFFSET, "3000");
      EXPECT_EQ(catcher.Count(), 1u) << path.what;
      for (int nId : path.clicks) {
        Click(h, nId);
        // Checked after each click, since a change of mode is where the field might be read again.
        EXPECT_EQ(wall.m_nOffsetX, 40) << path.what << ": " << nId;
      }
      Click(h, IDOK);
    });
    EXPECT_EQ(nResult, 1) << path.what;
    EXPECT_EQ(record.params.nMode, path.nWantMode) << path.what;
    EXPECT_EQ(record.Layout().nOffsetX, 40) << path.what;
    EXPECT_EQ(record.Layout().nOffsetY, 50) << path.what;
  }
}

// One rule for an offset on every path: the fields take every offset at which some of
// the image lies on the screen (never less than -2000 to 2000), so a host's offset in
// that range reaches the record after OK untouched and gives the file WPOP_APPLY gives.
// One that shows nothing of the image is brought to the nearest bound.
TEST_F(ModalDialog, AnOffsetThatShowsPartOfTheImageReachesTheRecordAndFileAsGiven) {
  desktop::SavedDesktop saved;
  ASSERT_TRUE(buf32Alloc(m_image.out(), 24, 3000, 200, 0, 0));
  pixels::Fill(m_image.get(), 13);
  struct Case {
    const char* what;
    int nX, nY;          // the host's
    int nShownX, nShownY;  // in the fields, the object and the record after OK
  } const cases[] = {
      // Its right 400 columns on a 1024 x 768 screen.
      {"the image's right end on the screen", -2600, 0, -2600, 0},
      // Nothing shows: X beyond the image's width, Y below the screen within -2000..2000.
      {"nothing of the image on the screen", -3100, 5000, -2999, 2000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HostRecord record(WPMODE_USER, FALSE, 0, c.nX, c.nY);
    const int nResult = Open(record, WPOP_DIALOGAPPLY, [&](HWND h) {
      CWallPaper& wall = *g_pDlgWallPaper;
      EXPECT_EQ(gui::Text(h, IDC_WP_XOFFSET), std::to_string(c.nShownX));
      EXPECT_EQ(gui::Text(h, IDC_WP_YOFFSET), std::to_string(c.nShownY));
      EXPECT_EQ(wall.m_nOffsetX, c.nShownX);
      EXPECT_EQ(wall.m_nOffsetY, c.nShownY);
      EXPECT_TRUE(gui::ShowsItsWholeText(h, IDC_WP_XOFFSET, IDC_WP_XSPIN));
      EXPECT_TRUE(gui::ShowsItsWholeText(h, IDC_WP_YOFFSET, IDC_WP_YSPIN));
      EXPECT_TRUE(gui::ScreenShowsPreview(h, wall));
      Click(h, IDOK);
    });
    ASSERT_EQ(nResult, 1);
    EXPECT_EQ(record.Layout().nOffsetX, c.nShownX);
    EXPECT_EQ(record.Layout().nOffsetY, c.nShownY);
    const std::vector<BYTE> fromDialog = testenv::ReadBytes(WallPath());
    DeleteFileA(WallPath().c_str());
    HostRecord same(WPMODE_USER, FALSE, 0, c.nX, c.nY);
    ASSERT_EQ(SetWallPaper(nullptr, nullptr, m_image.get(), nullptr, WPOP_APPLY, kName, &same.params),
              1);
    EXPECT_EQ(testenv::ReadBytes(WallPath()), fromDialog);
    EXPECT_EQ(same.Layout().nOffsetX, c.nX) << "WPOP_APPLY writes no offset back";
    DeleteFileA(WallPath().c_str());
  }
}

// The range follows the physical screen: on a 3840 x 2160 display the X field takes
// every column of the screen, 3000 included, and refuses the first beyond it.
TEST_F(ModalDialog, TheOffsetRangeCoversTheWholePhysicalScreen) {
  const SIZE uhd = {3840, 2160};
  TestScaledPrimaryScreen(&uhd, &uhd);
  HostRecord record(WPMODE_USER, FALSE, 0, 3000, 2100);
  gui::WarningCatcher catcher;
  const int nResult = Open(record, WPOP_DIALOG, [&](HWND h) {
    CWallPaper& wall = *g_pDlgWallPaper;
    EXPECT_EQ(gui::Text(h, IDC_WP_XOFFSET), "3000");
    EXPECT_EQ(gui::Text(h, IDC_WP_YOFFSET), "2100");
    SetDlgItemTextA(h, IDC_WP_XOFFSET, "3839");
    EXPECT_EQ(wall.m_nOffsetX, 3839);
    EXPECT_EQ(catcher.Count(), 0u);
    SetDlgItemTextA(h, IDC_WP_XOFFSET, "3840");
    EXPECT_EQ(wall.m_nOffsetX, 3839);
    ASSERT_EQ(catcher.Count(), 1u);
    EXPECT_EQ(catcher.Warnings()[0].text, "The value must be between (-2000..3839).");
    SetDlgItemTextA(h, IDC_WP_XOFFSET, "3000");
    Click(h, IDOK);
  });
  TestScaledPrimaryScreen(nullptr, nullptr);
  ASSERT_EQ(nResult, 1);
  EXPECT_EQ(record.Layout().nOffsetX, 3000);
  EXPECT_EQ(record.Layout().nOffsetY, 2100);
}

TEST_F(ModalDialog, UpDownArrowsStepTheFieldAndTheObject) {
  HostRecord record(WPMODE_USER, FALSE, 0, 1999, 7);
  gui::WarningCatcher catcher;
  const int nResult = Open(record, WPOP_DIALOG, [&](HWND h) {
    CWallPaper& wall = *g_pDlgWallPaper;
    // An arrow key in the field steps it through its up-down control.
    HWND hEdit = GetDlgItem(h, IDC_WP_XOFFSET);
    // UDS_ARROWKEYS makes the up-down control handle the arrow keys of its field, so the key goes
    // to the edit window. X starts at 1999, one step below the top.
    SendMessageA(hEdit, WM_KEYDOWN, VK_UP, 0);
    // Bits 30 and 31 are set in the lParam of a real key release: the key was down before and is
    // now going up.
    SendMessageA(hEdit, WM_KEYUP, VK_UP, 0xC0000000);
    EXPECT_EQ(gui::Text(h, IDC_WP_XOFFSET), "2000");
    EXPECT_EQ(wall.m_nOffsetX, 2000);
    // At the top of the range the control stops.
    SendMessageA(hEdit, WM_KEYDOWN, VK_UP, 0);
    SendMessageA(hEdit, WM_KEYUP, VK_UP, 0xC0000000);
    EXPECT_EQ(wall.m_nOffsetX, 2000);
    HWND hYEdit = GetDlgItem(h, IDC_WP_YOFFSET);
    for (int i = 0; i < 3; ++i) {
      SendMessageA(hYEdit, WM_KEYDOWN, VK_DOWN, 0);
      SendMessageA(hYEdit, WM_KEYUP, VK_DOWN, 0xC0000000);
    }
    EXPECT_EQ(gui::Text(h, IDC_WP_YOFFSET), "4");
    EXPECT_EQ(wall.m_nOffsetY, 4);
    // The control stops at 2000 by itself. Had it written 2001 into the field, the range warning
    // would have been counted here.
    EXPECT_EQ(catcher.Count(), 0u);
    Click(h, IDOK);
  });
  EXPECT_EQ(nResult, 1);
  EXPECT_EQ(record.Layout().nOffsetX, 2000);
  EXPECT_EQ(record.Layout().nOffsetY, 4);
}

// ---- Results -----------------------------------------------------------------------

TEST_F(ModalDialog, CancelLeavesTheRecordAndTheDesktopAlone) {
  desktop::SavedDesktop saved;
  desktop::WriteText("WallPaper", "C:\\before.bmp");
  // Both operations are tried, because the one that applies after OK must not apply after Cancel
  // either.
  for (int nOp : {WPOP_DIALOG, WPOP_DIALOGAPPLY}) {
    HostRecord record(WPMODE_CENTER, FALSE, 0, 0, 0);
    const int nResult = Open(record, nOp, [&](HWND h) {
      Click(h, IDC_WP_TILE);
      Click(h, IDC_WP_FLIPHORZ);
      Click(h, IDCANCEL);
    });
    EXPECT_EQ(nResult, 0) << nOp;
    EXPECT_TRUE(record.Untouched()) << nOp;
    EXPECT_FALSE(testenv::FileExists(WallPath())) << nOp;
    // A missing entry reads as an empty string here and so fails the comparison.
    EXPECT_EQ(desktop::ReadText("WallPaper").value_or(""), "C:\\before.bmp") << nOp;
  }
}

TEST_F(ModalDialog, OkWithoutALayoutBlockMakesOne) {
  HostRecord record(WPMODE_CENTER, FALSE, 0, 0, 0, /*bLayout=*/false);
  const int nResult = Open(record, WPOP_DIALOG, [&](HWND h) {
    Click(h, IDC_WP_TILE);
    Click(h, IDC_WP_FLIPHORZ);
    Click(h, IDC_WP_FLIPVERT);
    Click(h, IDOK);
  });
  EXPECT_EQ(nResult, 1);
  // The record came without a block, so this one was made by the dialog and now belongs to the
  // host; HostRecord frees it through params.hLayout.
  ASSERT_NE(record.params.hLayout, nullptr);
  EXPECT_EQ(GlobalSize(record.params.hLayout), 16u);
  const BYTE* p = static_cast<const BYTE*>(GlobalLock(record.params.hLayout));
  // Only the flips are set: 0x11 in byte 4 is the low byte of wFlip with both flips. The reserved
  // members and both offsets must be zero, so the new block may not hold leftover memory.
  const BYTE want[16] = {0, 0, 0, 0, 0x11, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(std::memcmp(p, want, 16), 0);
  GlobalUnlock(record.params.hLayout);
  EXPECT_EQ(record.params.nMode, WPMODE_TILE);
}

TEST_F(ModalDialog, OkAndApplyWritesWhatTheSameSettingsApply) {
  desktop::SavedDesktop saved;
  desktop::WriteText("TileWallPaper", "0");
  desktop::WriteText("WallPaper", "C:\\before.bmp");
  // What the dialog writes after OK...
  HostRecord record(WPMODE_CENTER, FALSE, 0, 0, 0);
  const int nResult = Open(record, WPOP_DIALOGAPPLY, [&](HWND h) {
    Click(h, IDC_WP_TILE);
    Click(h, IDC_WP_FIT);
    Click(h, IDC_WP_FLIPVERT);
    Click(h, IDOK);
  });
  ASSERT_EQ(nResult, 1);
  // The host learns what was in force before, and the desktop now tiles the new file.
  EXPECT_EQ(record.params.nPrevTile, WPMODE_CENTER);
  EXPECT_STREQ(record.params.pszPrevPaper, "C:\\before.bmp");
  // "0" was written before the dialog opened and is reported to the host as centre; choosing Tile
  // turns the entry into "1".
  EXPECT_EQ(desktop::ReadText("TileWallPaper").value_or(""), "1");
  EXPECT_EQ(desktop::ReadText("WallPaper").value_or(""), WallPath());
  const std::vector<BYTE> fromDialog = testenv::ReadBytes(WallPath());
  ASSERT_FALSE(fromDialog.empty());
  // ... is byte for byte what applying the same settings without it writes.
  HostRecord same(WPMODE_TILE, TRUE, WPFLIP_VERT, 0, 0);
  // Removed so that the comparison cannot pass on the file the dialog wrote.
  DeleteFileA(WallPath().c_str());
  ASSERT_EQ(SetWallPaper(nullptr, nullptr, m_image.get(), nullptr, WPOP_APPLY, kName, &same.params),
            1);
  EXPECT_EQ(testenv::ReadBytes(WallPath()), fromDialog);
}

TEST_F(ModalDialog, ADialogThatCannotBeShownFails) {
  HostRecord record(WPMODE_CENTER, FALSE, 0, 0, 0);
  // An owner handle that is no window: the system refuses the dialog.
  HWND hNoWindow = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x7FFF0000));
  // Guards the premise: if a window happened to have this handle, the dialog could open and the
  // test would prove nothing.
  ASSERT_FALSE(IsWindow(hNoWindow));
  // Starts as true so that the check below shows the helper really reported false.
  bool bShown = true;
  EXPECT_EQ(Open(record, WPOP_DIALOG, [](HWND) {}, &bShown, hNoWindow), -1);
  EXPECT_FALSE(bShown);
  EXPECT_TRUE(record.Untouched());
  // Setting up fails when the working buffer cannot be made.
  q32TestFailAlloc(1);
  // Failure is -1, distinct from the 0 of a cancelled dialog, and the record must be unchanged
  // although the operation would have applied the settings.
  EXPECT_EQ(Open(record, WPOP_DIALOGAPPLY, [](HWND) {}), -1);
  q32TestFailAlloc(0);
  EXPECT_TRUE(record.Untouched());
}

TEST_F(ModalDialog, OneModalDialogAtATime) {
  HostRecord record(WPMODE_CENTER, FALSE, 0, 0, 0);
  const int nResult = Open(record, WPOP_DIALOG, [&](HWND h) {
    // A second call while the dialog is open, as a host's timer might make one.
    HostRecord second(WPMODE_TILE, FALSE, 0, 0, 0);
    // 99 is none of the results the tests expect from SetWallPaper, so -1 below can only come from
    // the call.
    std::atomic<int> nSecond{99};
    std::thread other([&] {
      nSecond = SetWallPaper(nullptr, nullptr, m_image.get(), nullptr, WPOP_DIALOG, kName,
                             &second.params);
    });
    // The refused call has to return at once, while the first dialog is still open; if it waited
    // or opened a dialog of its own, this join would hold up the script. After the join, second
    // and nSecond can be read without a race.
    other.join();
    EXPECT_EQ(nSecond, -1);
    EXPECT_TRUE(second.Untouched());
    Click(h, IDOK);
  });
  // The first dialog is not disturbed by the refused call and still ends with OK.
  EXPECT_EQ(nResult, 1);
}

// ---- Help --------------------------------------------------------------------------

struct HelpRequest {
  bool bReceived = false;
  int nCommand = 0;
  DWORD dwData = 0;
  std::string file;
};
// Global because the window procedure gets no pointer to the test; the test clears it before
// opening the dialog.
HelpRequest g_help;

// Stands in for the help viewer: WinHelp sends its request as WM_COPYDATA, and this keeps the
// command, topic and file name in g_help for the test to check.
LRESULT CALLBACK HelpWindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  if (uMsg == WM_COPYDATA) {
    // The help request: size, command, data, reserved, then the offsets of the file name
    // and of extra data, as 16-bit words.
    const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    const BYTE* p = static_cast<const BYTE*>(cds->lpData);
    WORD wCommand, wOfsFile;
    LONG lData;
    // The fields are copied out by byte offset: size at 0, command at 2, data at 4, reserved at 8,
    // file name offset at 12. memcpy makes no demand on the alignment of the received bytes.
    std::memcpy(&wCommand, p + 2, 2);
    std::memcpy(&lData, p + 4, 4);
    std::memcpy(&wOfsFile, p + 12, 2);
    // The name is copied into a string because the received data is valid only while the message
    // is being handled. An offset of 0 means that no file was named.
    g_help = {true, wCommand, static_cast<DWORD>(lData),
              wOfsFile ? std::string(reinterpret_cast<const char*>(p + wOfsFile)) : ""};
    return TRUE;
  }
  return DefWindowProcA(hWnd, uMsg, wParam, lParam);
}

TEST_F(ModalDialog, HelpOpensTheModulesHelpFileAtItsTopic) {
  // A help viewer of our own: the system hands a window of this class the request.
  WNDCLASSA wc = {};
  wc.lpfnWndProc = HelpWindowProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "MS_WINHELP";
  ASSERT_TRUE(RegisterClassA(&wc));
  // Never made visible; it only has to exist so that WinHelp finds a window of this class and
  // needs no viewer started.
  HWND hViewer = CreateWindowA("MS_WINHELP", "help", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                               wc.hInstance, nullptr);
  ASSERT_NE(hViewer, nullptr);
  g_help = {};
  HostRecord record(WPMODE_CENTER, FALSE, 0, 0, 0);
  Open(record, WPOP_DIALOG, [&](HWND h) {
    Click(h, IDC_WP_HELP);
    Click(h, IDCANCEL);
  });
  // The window goes first, since a class cannot be unregistered while it has windows. Both calls
  // come before the assertions, so a failed ASSERT leaves neither behind.
  DestroyWindow(hViewer);
  UnregisterClassA("MS_WINHELP", wc.hInstance);
  ASSERT_TRUE(g_help.bReceived);
  EXPECT_EQ(g_help.nCommand, HELP_CONTEXT);
  EXPECT_EQ(g_help.dwData, 1000u);
  char szModule[MAX_PATH];
  GetModuleFileNameA(nullptr, szModule, MAX_PATH);
  // Cutting after the last backslash keeps the backslash: a program at C:\\t\\a.exe gives C:\\t\\.
  // The program's own path serves because the module is linked into it.
  std::string dir(szModule);
  dir.resize(dir.rfind('\\') + 1);
  // In a WinHelp file argument, the part after ">" names the window in which the topic opens.
  EXPECT_EQ(g_help.file, dir + "db.hlp >d");
}

}  // namespace
