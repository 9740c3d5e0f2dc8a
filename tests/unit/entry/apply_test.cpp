// The apply sequence: compose, report the wallpaper in force, point the desktop at the
// file. The desktop settings it changes are saved and put back around every case.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "entry/apply.h"
#include "entry/exports.h"
#include "support/box_catcher.h"
#include "support/desktop_calls.h"
#include "support/desktop_state.h"
#include "compose/wallfile_fixture.h"

namespace {

using desktop::ReadText;
using desktop::WriteText;
using support::BoxCatcher;

// While it lives, the desktop key can be read but not written: the system's refusal that
// ApplyToDesktop reports.
class DesktopKeyReadOnly {
 public:
  DesktopKeyReadOnly() {
    HKEY h;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, desktop::kKey, 0, READ_CONTROL | WRITE_DAC, &h) !=
        ERROR_SUCCESS)
      return;
    DWORD cb = 0;
    RegGetKeySecurity(h, DACL_SECURITY_INFORMATION, nullptr, &cb);
    m_saved.resize(cb);
    if (!cb || RegGetKeySecurity(h, DACL_SECURITY_INFORMATION, m_saved.data(), &cb) !=
                   ERROR_SUCCESS) {
      RegCloseKey(h);
      m_saved.clear();
      return;
    }
    BYTE sid[SECURITY_MAX_SID_SIZE];
    DWORD cbSid = sizeof sid;
    CreateWellKnownSid(WinWorldSid, nullptr, sid, &cbSid);
    BYTE aclBuf[256];
    ACL* acl = reinterpret_cast<ACL*>(aclBuf);
    InitializeAcl(acl, sizeof aclBuf, ACL_REVISION);
    AddAccessAllowedAce(acl, ACL_REVISION, KEY_READ | WRITE_DAC, sid);
    SECURITY_DESCRIPTOR sd;
    InitializeSecurityDescriptor(&sd, SECURITY_DESCRIPTOR_REVISION);
    SetSecurityDescriptorDacl(&sd, TRUE, acl, FALSE);
    m_bActive = RegSetKeySecurity(h, DACL_SECURITY_INFORMATION, &sd) == ERROR_SUCCESS;
    RegCloseKey(h);
  }
  ~DesktopKeyReadOnly() {
    if (!m_bActive) return;
    HKEY h;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, desktop::kKey, 0, WRITE_DAC, &h) == ERROR_SUCCESS) {
      RegSetKeySecurity(h, DACL_SECURITY_INFORMATION, m_saved.data());
      RegCloseKey(h);
    }
  }
  // True when writing is refused in fact.
  bool Refuses() const {
    HKEY h;
    if (!m_bActive) return false;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, desktop::kKey, 0, KEY_SET_VALUE, &h) == ERROR_SUCCESS) {
      RegCloseKey(h);
      return false;
    }
    return true;
  }

 private:
  std::vector<BYTE> m_saved;
  bool m_bActive = false;
};

class Apply : public WallFile {
 protected:
  void SetUp() override {
    WallFile::SetUp();
    // A known state before each case: centred, with an earlier wallpaper.
    ASSERT_TRUE(WriteText("TileWallPaper", "0"));
    ASSERT_TRUE(WriteText("WallPaper", kBefore));
    m_hCross = LoadCursor(nullptr, IDC_CROSS);
    SetCursor(m_hCross);
  }
  // A record whose previous-wallpaper fields show whether they were written.
  struct Record {
    char prev[MAX_PATH] = "untouched";
    WALLPAPERPARAMS params = {};
    Record() {
      params.pszPrevPaper = prev;
      params.cbPrevPaper = sizeof prev;
      params.nPrevTile = 77;
    }
  };
  void ExpectRecordUntouched(const Record& r) {
    EXPECT_EQ(r.params.nPrevTile, 77);
    EXPECT_STREQ(r.prev, "untouched");
  }

  static constexpr const char* kBefore = "C:\\earlier-wallpaper.bmp";
  // The tiling, the wallpaper and the desktop colour are put back after each case.
  desktop::SavedDesktop m_saved;
  HCURSOR m_hCross = nullptr;
};

TEST_F(Apply, WritesTheFileReportsTheEarlierWallpaperAndSetsTheTiling) {
  const struct {
    int mode;
    const char* tileBefore;
    int prevTile;
    const char* tileAfter;
  } cases[] = {
      {WPMODE_TILE, "0", WPMODE_CENTER, "1"},
      {WPMODE_CENTER, "1", WPMODE_TILE, "0"},
      {WPMODE_USER, "1", WPMODE_TILE, "0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    Attach(24, 300, 200);
    wp.m_nMode = c.mode;
    wp.m_wFlip = WPFLIP_HORZ;
    ASSERT_TRUE(WriteText("TileWallPaper", c.tileBefore));
    ASSERT_TRUE(WriteText("WallPaper", kBefore));
    Record r;
    BoxCatcher boxes;
    EXPECT_EQ(RunApplySequence(wp, r.params), 1);
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_TRUE(FileExists());
    EXPECT_EQ(r.params.nPrevTile, c.prevTile);
    EXPECT_STREQ(r.prev, kBefore);
    EXPECT_EQ(ReadText("TileWallPaper"), std::string(c.tileAfter));
    EXPECT_EQ(ReadText("WallPaper"), m_path);
    EXPECT_EQ(GetCursor(), m_hCross);
    Detach();
  }
}

TEST_F(Apply, FailedCompositionLeavesDesktopAndRecord) {
  const struct {
    const char* name;
    int failAlloc, failWrite;
    size_t boxes;
  } cases[] = {
      {"resampling fails", 1, 1, 0},
      {"write fails", 0, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Attach(24, 300, 200);
    wp.m_nMode = WPMODE_TILE;
    wp.m_bFit = TRUE;
    wp.m_cxTile = wp.m_cyTile = 0;
    Record r;
    q32TestFailAlloc(c.failAlloc);
    q32FileTestFailNextWrite(c.failWrite);
    {
      BoxCatcher boxes;
      EXPECT_EQ(RunApplySequence(wp, r.params), -1);
      ASSERT_EQ(boxes.Boxes().size(), c.boxes);
      // The wait cursor covers the composition and its message.
      if (c.boxes) {
        EXPECT_EQ(boxes.Boxes()[0].hCursor, LoadCursor(nullptr, IDC_WAIT));
      }
    }
    Disarm();
    ExpectRecordUntouched(r);
    EXPECT_FALSE(FileExists());
    EXPECT_EQ(ReadText("TileWallPaper"), std::string("0"));
    EXPECT_EQ(ReadText("WallPaper"), std::string(kBefore));
    EXPECT_EQ(GetCursor(), m_hCross);
    Detach();
  }
}

TEST_F(Apply, RefusedRegistryWriteFailsAfterTheFileWasWritten) {
  Attach(24, 300, 200);
  wp.m_nMode = WPMODE_TILE;
  Record r;
  {
    DesktopKeyReadOnly readOnly;
    ASSERT_TRUE(readOnly.Refuses()) << "the desktop key could not be made read-only";
    BoxCatcher boxes;
    EXPECT_EQ(RunApplySequence(wp, r.params), -1);
    EXPECT_TRUE(boxes.Boxes().empty());
  }
  EXPECT_TRUE(FileExists());
  // The composition succeeded, so the host still learns what was in force.
  EXPECT_EQ(r.params.nPrevTile, WPMODE_CENTER);
  EXPECT_STREQ(r.prev, kBefore);
  EXPECT_EQ(ReadText("TileWallPaper"), std::string("0"));
  EXPECT_EQ(ReadText("WallPaper"), std::string(kBefore));
  EXPECT_EQ(GetCursor(), m_hCross);
}

TEST_F(Apply, ColourOnlyAndOffScreenRemoveTheWallpaperWithoutAFile) {
  const struct {
    const char* name;
    int mode, x;
  } cases[] = {
      {"colour only", WPMODE_COLORONLY, 0},
      {"user-defined, off the screen", WPMODE_USER, -300},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Attach(24, 300, 200);
    wp.m_nMode = c.mode;
    wp.m_nOffsetX = c.x;
    wp.m_crDesktop = 0x00102030;
    const COLORREF before = GetSysColor(COLOR_BACKGROUND);
    ASSERT_TRUE(WriteText("TileWallPaper", "1"));
    ASSERT_TRUE(WriteText("WallPaper", kBefore));
    Record r;
    EXPECT_EQ(RunApplySequence(wp, r.params), 1);
    EXPECT_FALSE(FileExists());
    EXPECT_EQ(r.params.nPrevTile, WPMODE_TILE);
    EXPECT_STREQ(r.prev, kBefore);
    EXPECT_EQ(ReadText("WallPaper"), std::string(""));
    EXPECT_EQ(ReadText("TileWallPaper"), std::string("1"));  // the tiling stays
    EXPECT_EQ(GetSysColor(COLOR_BACKGROUND),
              c.mode == WPMODE_COLORONLY ? 0x00102030u : before);
    Detach();
  }
}

// A host that applies under one name finds that name in the desktop settings from its
// last apply: an update the system refuses would still read back as its own. The apply
// fails (-1) with the earlier tiling and style put back, also where the wallpaper was to
// be removed; the file stays written and the host still learns what was in force.
TEST_F(Apply, AnApplyUnderTheNameInForceThatTheSystemRefusesFails) {
  const struct {
    const char* name;
    int mode, x;
  } cases[] = {
      {"tile", WPMODE_TILE, 0},
      {"colour only", WPMODE_COLORONLY, 0},
      {"user-defined, off the screen", WPMODE_USER, -300},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Attach(24, 300, 200);
    ASSERT_TRUE(WriteText("WallPaper", m_path));
    ASSERT_TRUE(WriteText("TileWallPaper", "0"));
    ASSERT_TRUE(WriteText("WallpaperStyle", "10"));
    const COLORREF before = GetSysColor(COLOR_BACKGROUND);
    wp.m_nMode = c.mode;
    wp.m_nOffsetX = c.x;
    wp.m_crDesktop = before ^ 0x00FFFFFF;
    Record r;
    {
      const support::ReplacedDesktopCalls calls({support::RefusingSystemParametersInfo, nullptr, nullptr});
      BoxCatcher boxes;
      EXPECT_EQ(RunApplySequence(wp, r.params), -1);
      EXPECT_TRUE(boxes.Boxes().empty()) << "the host hears of it by the result";
    }
    EXPECT_EQ(r.params.nPrevTile, WPMODE_CENTER);
    EXPECT_EQ(std::string(r.prev), m_path);
    EXPECT_EQ(ReadText("WallPaper"), m_path);
    EXPECT_EQ(ReadText("TileWallPaper"), std::string("0"));
    EXPECT_EQ(ReadText("WallpaperStyle"), std::string("10"));
    EXPECT_EQ(GetSysColor(COLOR_BACKGROUND), before);
    Detach();
  }
}

// Called without an image, SetWallPaper reports the wallpaper in force and removes it:
// 1 when the desktop took that, -1 when the system refused it.
TEST_F(Apply, SetWallPaperWithoutAnImageTellsARefusedRemoval) {
  for (const bool bRefused : {true, false}) {
    SCOPED_TRACE(bRefused ? "refused" : "taken");
    ASSERT_TRUE(WriteText("WallPaper", kBefore));
    Record r;
    int nResult;
    {
      const support::ReplacedDesktopCalls calls(
          {bRefused ? support::RefusingSystemParametersInfo : nullptr, nullptr, nullptr});
      nResult = SetWallPaper(nullptr, nullptr, 0, nullptr, WPOP_APPLY, nullptr, &r.params);
    }
    EXPECT_EQ(nResult, bRefused ? -1 : 1);
    EXPECT_STREQ(r.prev, kBefore);
    EXPECT_EQ(ReadText("WallPaper"), std::string(bRefused ? kBefore : ""));
  }
}

}  // namespace
