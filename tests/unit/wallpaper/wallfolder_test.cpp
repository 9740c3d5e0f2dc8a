// Where the wallpaper goes: the Windows directory while this process's writes reach it,
// the module's folder under the user's local application data once they would be
// virtualized (Wine never virtualizes, so the test surface answers the token's
// question). A refused Windows directory is shown for real by the end-to-end run as an
// unprivileged user.
#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

#include <string>
#include <vector>

#include "entry/apply.h"
#include "compose/pixels.h"
#include "platform/instance.h"
#include "entry/exports.h"
#include "q32base_testing.h"
#include "q32comm.h"
#include "support/box_catcher.h"
#include "support/desktop_state.h"
#include "support/dir_listing.h"
#include "support/error_log.h"
#include "support/file_leaks.h"
#include "support/user_folder.h"
#include "testenv.h"
#include "wallpaper/wallpaper.h"
#include "wallrules/narrow_path.h"
#include "wallrules/narrow_path_testing.h"
#include "wallrules/system_answers.h"
#include "wallrules/system_answers_testing.h"

using wallrules::kUserWallPaperFolder;
using wallrules::SpellInAnsiCodePage;
using wallrules::SpellShortFormInAnsiCodePage;
using wallrules::TestAnswerFileVirtualization;
using wallrules::TestReplaceShortPathLookup;

namespace {

using support::BoxCatcher;

// The module's folder under this user's local application data, wide.
std::wstring UserFolderWide() {
  wchar_t wsz[MAX_PATH] = L"";
  SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, wsz);
  return std::wstring(wsz) + L"\\" + kUserWallPaperFolder;
}

std::string Narrow(const std::wstring& text) {
  char sz[MAX_PATH] = "";
  SpellInAnsiCodePage(text.c_str(), sz, MAX_PATH);
  return sz;
}

bool FolderExists(const std::wstring& path) {
  const DWORD dw = GetFileAttributesW(path.c_str());
  return dw != INVALID_FILE_ATTRIBUTES && (dw & FILE_ATTRIBUTE_DIRECTORY);
}

class WallFolderTest : public support::FileLeakTest {
 protected:
  void SetUp() override {
    FileLeakTest::SetUp();
    g_hInstance = GetModuleHandleA(nullptr);
    m_userFolder = Narrow(UserFolderWide());
    ASSERT_FALSE(m_userFolder.empty()) << "this user's folder is spelled in the code page";
    TempDirs().push_back(m_userFolder);
  }
  void TearDown() override {
    TestAnswerFileVirtualization(-1);
    for (const std::string& path : support::FilesMatching(m_userFolder, "wallfolder_*"))
      DeleteFileA(path.c_str());
    FileLeakTest::TearDown();
    // The probes that chose the folder went as they were closed.
    EXPECT_EQ(support::FilesMatching(testenv::WindowsDir(), "~wpd*.tmp"),
              std::vector<std::string>());
  }

  std::string m_userFolder;
};

TEST_F(WallFolderTest, TheFolderIsTheWindowsDirectoryUnlessWritesThereAreVirtualized) {
  // Made on first use, and only then.
  for (const std::string& path : support::FilesMatching(m_userFolder, "wallfolder_*"))
    DeleteFileA(path.c_str());
  RemoveDirectoryW(UserFolderWide().c_str());
  ASSERT_FALSE(FolderExists(UserFolderWide())) << "the folder holds files of others";

  char szPath[MAX_PATH];
  TestAnswerFileVirtualization(0);
  ASSERT_EQ(BuildWallPaperPath(szPath, "wallfolder_a.bmp"), 1);
  EXPECT_EQ(std::string(szPath), testenv::WindowsDir() + "\\wallfolder_a.bmp");
  EXPECT_FALSE(FolderExists(UserFolderWide()));

  TestAnswerFileVirtualization(1);
  ASSERT_EQ(BuildWallPaperPath(szPath, "wallfolder_a.bmp"), 1);
  EXPECT_EQ(std::string(szPath), m_userFolder + "\\wallfolder_a.bmp");
  EXPECT_TRUE(FolderExists(UserFolderWide()));

  // The name rules hold there as well.
  for (const char* pszName : {"..\\wallfolder_a.bmp", "COM0.bmp", "wallfolder_a.bmp."}) {
    SCOPED_TRACE(pszName);
    std::memset(szPath, 'z', sizeof szPath);
    EXPECT_EQ(BuildWallPaperPath(szPath, pszName), 0);
    EXPECT_STREQ(szPath, "");
  }
}

// The per-user folder's path is longer than the Windows directory's: a name that does
// not fit beside it goes beside its short form when that fits, and is refused otherwise.
TEST_F(WallFolderTest, ANameFitsBesideTheUserFolderOrItsShortForm) {
  TestAnswerFileVirtualization(1);
  char szPath[MAX_PATH];
  ASSERT_EQ(BuildWallPaperPath(szPath, "wallfolder_b.bmp"), 1);  // makes the folder
  char szShort[MAX_PATH];
  ASSERT_TRUE(SpellShortFormInAnsiCodePage(UserFolderWide().c_str(), szShort, MAX_PATH));
  const std::string shortForm = szShort;
  ASSERT_LT(shortForm.size(), m_userFolder.size()) << "no shorter short form: " << shortForm;

  // The longest names that fit beside each form, with the separator and the NUL.
  const size_t nLongest = MAX_PATH - 2 - m_userFolder.size();
  const size_t nLongestShort = MAX_PATH - 2 - shortForm.size();
  auto name = [](size_t n) { return "wallfolder_" + std::string(n - 15, 'n') + ".bmp"; };
  struct Case {
    size_t nName;
    const std::string* pFolder;  // null: refused
  } const cases[] = {
      {nLongest, &m_userFolder},
      {nLongest + 1, &shortForm},
      {nLongestShort, &shortForm},
      {nLongestShort + 1, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.nName << " characters");
    const std::string n = name(c.nName);
    ASSERT_EQ(n.size(), c.nName);
    EXPECT_EQ(BuildWallPaperPath(szPath, n.c_str()), c.pFolder ? 1 : 0);
    EXPECT_EQ(std::string(szPath), c.pFolder ? *c.pFolder + "\\" + n : std::string());
  }

  // What the short form names is written there, and the desktop names it.
  desktop::SavedDesktop saved;
  CWallPaper wall;
  HBUF32 hBuf = 0;
  ASSERT_TRUE(buf32Alloc(&hBuf, 24, 30, 20, 0, 0));
  const std::string n = name(nLongestShort);
  ASSERT_EQ(wall.AttachBuffer(n.c_str(), hBuf, nullptr), 1);
  WALLPAPERPARAMS params = {};
  BoxCatcher boxes;
  EXPECT_EQ(RunApplySequence(wall, params), 1);
  EXPECT_TRUE(boxes.Boxes().empty());
  EXPECT_TRUE(testenv::FileExists(shortForm + "\\" + n));
  EXPECT_EQ(desktop::ReadText("WallPaper"), shortForm + "\\" + n);
  wall.Reset();
  spyBuf32FreeRel(hBuf);
  DeleteFileA((shortForm + "\\" + n).c_str());
}

// Applied with virtualization on, every mode writes into the per-user folder exactly the
// file that the Windows directory receives otherwise, and the desktop names it.
TEST_F(WallFolderTest, EveryModeWritesTheSameFileIntoTheUserFolder) {
  struct Case {
    const char* pszCase;
    int nMode;
    BOOL bFit;
    DWORD wFlip;
    int x, y;
    const char* pszTile;
  } const cases[] = {
      {"centre", WPMODE_CENTER, FALSE, 0, 0, 0, "0"},
      {"centre, fit", WPMODE_CENTER, TRUE, 0, 0, 0, "0"},
      {"tile, fit, both flips", WPMODE_TILE, TRUE, WPFLIP_HORZ | WPFLIP_VERT, 0, 0, "1"},
      {"user-defined", WPMODE_USER, FALSE, 0, 37, 411, "0"},
  };
  desktop::SavedDesktop saved;
  HBUF32 hBuf = 0;
  ASSERT_TRUE(buf32Alloc(&hBuf, 24, 300, 200, 0, 0));
  pixels::Fill(hBuf, 11);
  const char kName[] = "wallfolder_mode.bmp";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszCase);
    std::vector<BYTE> windowsBytes;
    for (const int nVirtualized : {0, 1}) {
      SCOPED_TRACE(nVirtualized ? "virtualized" : "not virtualized");
      TestAnswerFileVirtualization(nVirtualized);
      const std::string expected =
          (nVirtualized ? m_userFolder : testenv::WindowsDir()) + "\\" + kName;
      const std::string other =
          (nVirtualized ? testenv::WindowsDir() : m_userFolder) + "\\" + kName;
      CWallPaper wall;
      wall.m_cxScreen = 1024;
      wall.m_cyScreen = 768;
      ASSERT_EQ(wall.AttachBuffer(kName, hBuf, nullptr), 1);
      EXPECT_EQ(std::string(wall.m_szWallPath), expected);
      wall.m_nMode = c.nMode;
      wall.m_bFit = c.bFit;
      wall.m_wFlip = c.wFlip;
      wall.m_nOffsetX = c.x;
      wall.m_nOffsetY = c.y;
      WALLPAPERPARAMS params = {};
      {
        BoxCatcher boxes;
        EXPECT_EQ(RunApplySequence(wall, params), 1);
        EXPECT_TRUE(boxes.Boxes().empty());
      }
      wall.Reset();
      // The file itself, apart from the desktop's read-back: the system takes a path
      // of a file that does not exist as well.
      const std::vector<BYTE> bytes = testenv::ReadBytes(expected);
      EXPECT_GT(bytes.size(), 54u);
      EXPECT_FALSE(testenv::FileExists(other));
      EXPECT_EQ(desktop::ReadText("WallPaper"), expected);
      EXPECT_EQ(desktop::ReadText("TileWallPaper"), std::string(c.pszTile));
      EXPECT_EQ(desktop::ReadText("WallpaperStyle"), std::string("0"));
      if (nVirtualized)
        EXPECT_TRUE(bytes == windowsBytes) << "the two files differ";
      else
        windowsBytes = bytes;
      DeleteFileA(expected.c_str());
    }
  }
  spyBuf32FreeRel(hBuf);
}

}  // namespace

// A per-user folder that the code page cannot spell is reached through its short form;
// on a volume without short names no narrow path names it, and the host's narrow path
// cannot reach it. The call is refused with -1, as before, and now says why: an error
// record, and a box for the user, from SetWallPaper and SetJX2WallPaper alike.
TEST_F(WallFolderTest, AUserFolderThatNoNarrowPathNamesIsToldWhenRefused) {
  ASSERT_EQ(GetACP(), 1252u);
  TestAnswerFileVirtualization(1);
  const support::ForeignLocalAppData foreign;
  ASSERT_TRUE(foreign.Set());
  char szPath[MAX_PATH];
  ASSERT_EQ(BuildWallPaperPath(szPath, "wallfolder_f.bmp"), 1);
  EXPECT_NE(std::string(szPath).find('~'), std::string::npos) << szPath;

  TestReplaceShortPathLookup(support::NoShortNames);
  c32TestLogClear();
  EXPECT_EQ(BuildWallPaperPath(szPath, "wallfolder_f.bmp"), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
  EXPECT_TRUE(support::OneRecord(ERR_WRITE, UNIT_IMAGEIO, 10, 1));

  HBUF32 hBuf = 0;
  ASSERT_TRUE(buf32Alloc(&hBuf, 24, 30, 20, 0, 0));
  HGLOBAL hLayout = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 16);
  WALLPAPERPARAMS params = {0, nullptr, 0, 0, WPMODE_CENTER, FALSE, hLayout};
  WALLPAPERPANELINFO info = {nullptr, GetModuleHandleA(nullptr)};
  const std::string kTold =
      "The wallpaper cannot be stored: the name of your wallpaper folder cannot be written in "
      "this system's character set.";
  {
    BoxCatcher boxes;
    EXPECT_EQ(SetWallPaper(nullptr, nullptr, hBuf, nullptr, WPOP_APPLY, "wallfolder_f.bmp", &params), -1);
    EXPECT_EQ(SetJX2WallPaper(GetDesktopWindow(), nullptr, hBuf, "wallfolder_f.bmp", &params, &info), -1);
    ASSERT_EQ(boxes.Boxes().size(), 2u);
    for (const support::CaughtBox& box : boxes.Boxes()) EXPECT_EQ(box.text, kTold);
  }
  // A refused name says nothing, as before.
  {
    BoxCatcher boxes;
    EXPECT_EQ(SetWallPaper(nullptr, nullptr, hBuf, nullptr, WPOP_APPLY, "CON.bmp", &params), -1);
    EXPECT_TRUE(boxes.Boxes().empty());
  }
  TestReplaceShortPathLookup(nullptr);
  EXPECT_EQ(info.hWndPanel, nullptr);
  GlobalFree(hLayout);
  spyBuf32FreeRel(hBuf);
}
