// The desktop settings store on the real registry and SystemParametersInfo, and the
// wallpaper object's pattern buffer that follows the desktop pattern.
#include <gtest/gtest.h>

#include <cstring>
#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "q32base_testing.h"
#include "q32comm.h"
#include "q32comm_testing.h"
#include "support/buffers.h"
#include "support/desktop_calls.h"
#include "support/desktop_state.h"
#include "support/error_log.h"
#include "testenv.h"
#include "wallpaper/wallpaper.h"

namespace {

class DesktopTest : public ::testing::Test {
 protected:
  void TearDown() override { EXPECT_EQ(q32TestLiveBuffers(), 0); }

  desktop::SavedDesktop saved_;
};

COLORREF DesktopColor() { return GetSysColor(COLOR_BACKGROUND); }

void SetDesktopColor(COLORREF cr) {
  const INT nElement = COLOR_BACKGROUND;
  SetSysColors(1, &nElement, &cr);
}

// ---- ApplyToDesktop -------------------------------------------------------------------

// An object set up for one desktop update.
void PrepareUpdate(CWallPaper& wall, int nMode, BOOL bOnScreen, COLORREF crDesktop,
                   const std::string& path) {
  wall.m_nMode = nMode;
  wall.m_bOnScreen = bOnScreen;
  wall.m_crDesktop = crDesktop;
  lstrcpyA(wall.m_szWallPath, path.c_str());
}

TEST_F(DesktopTest, ApplyToDesktopWritesTilingWallpaperAndColourByMode) {
  const COLORREF crBefore = 0x010203;
  const COLORREF crChosen = 0x405060;
  const std::string path = testenv::WindowsDir() + "\\apply_case.bmp";
  struct Case {
    int nMode;
    BOOL bOnScreen;
    const char* pszTile;  // expected "TileWallPaper"; "keep" = left as it was
    bool bPaperSet;       // the wallpaper is the file, else it is removed
    bool bColorSet;       // the desktop colour becomes m_crDesktop
  } cases[] = {
      {WPMODE_COLORONLY, 1, "keep", false, true},
      {WPMODE_CENTER, 1, "0", true, false},
      {WPMODE_TILE, 1, "1", true, false},
      {WPMODE_USER, 1, "0", true, false},
      {WPMODE_USER, 0, "keep", false, false},
      // Off-screen matters only to the user-defined mode.
      {WPMODE_TILE, 0, "1", true, false},
      {7, 1, "0", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.nMode << " on screen " << c.bOnScreen);
    desktop::WriteText("TileWallPaper", "keep");
    char szOld[] = "C:\\old_wallpaper.bmp";
    SystemParametersInfoA(SPI_SETDESKWALLPAPER, 0, szOld, SPIF_UPDATEINIFILE);
    SetDesktopColor(crBefore);

    CWallPaper wall;
    PrepareUpdate(wall, c.nMode, c.bOnScreen, crChosen, path);
    EXPECT_EQ(wall.ApplyToDesktop(), 1);

    EXPECT_EQ(desktop::ReadText("TileWallPaper"), std::string(c.pszTile));
    if (std::string(c.pszTile) != "keep") {
      // "1" or "0" with its NUL: two bytes.
      EXPECT_EQ(desktop::ReadRaw("TileWallPaper")->data.size(), 2u);
    }
    EXPECT_EQ(desktop::ReadText("WallPaper"), c.bPaperSet ? path : std::string());
    EXPECT_EQ(DesktopColor(), c.bColorSet ? crChosen : crBefore);
  }
}

// The first update of two waits between writing its tiling and setting its wallpaper
// until the second is over: the first wallpaper handed to the system waits, once.
HANDLE g_hFirstWaits = nullptr;
HANDLE g_hSecondDone = nullptr;
std::atomic<bool> g_bFirstToWait{false};
BOOL WINAPI SystemParametersInfoAfterTheSecond(UINT uAction, UINT uParam, PVOID pv, UINT fWinIni) {
  if (g_bFirstToWait.exchange(false)) {
    SetEvent(g_hFirstWaits);
    WaitForSingleObject(g_hSecondDone, 10000);
  }
  return SystemParametersInfoW(uAction, uParam, pv, fWinIni);
}

// Two updates on two threads, the first overtaken by the second between its tiling and
// its wallpaper: the settings end with the tiling and the wallpaper of the call that
// came second, never with one call's tiling beside the other's wallpaper. Removing the
// wallpaper writes no tiling, so the first call's stays beside no wallpaper.
TEST_F(DesktopTest, AnOvertakenUpdateLeavesTheTilingAndWallpaperOfOneCall) {
  const std::string first = testenv::WindowsDir() + "\\overtaken_first.bmp";
  const std::string second = testenv::WindowsDir() + "\\overtaken_second.bmp";
  struct Case {
    const char* pszCase;
    int nSecondMode;  // WPMODE_COLORONLY: the second removes the wallpaper
    const char* pszTile;
    std::string paper;
  } const cases[] = {
      {"a centred wallpaper overtakes a tiled one", WPMODE_CENTER, "0", second},
      {"the wallpaper removed overtakes a tiled one", WPMODE_COLORONLY, "1", ""},
  };
  g_hFirstWaits = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  g_hSecondDone = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  const support::ReplacedDesktopCalls calls({SystemParametersInfoAfterTheSecond, nullptr, nullptr});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszCase);
    g_bFirstToWait = true;
    std::thread firstCall([&first] {
      CWallPaper wall;
      wall.m_nMode = WPMODE_TILE;
      lstrcpyA(wall.m_szWallPath, first.c_str());
      EXPECT_EQ(wall.ApplyToDesktop(), 1);
    });
    ASSERT_EQ(WaitForSingleObject(g_hFirstWaits, 10000), WAIT_OBJECT_0);
    {
      CWallPaper wall;
      if (c.nSecondMode == WPMODE_COLORONLY) {
        wall.ClearDesktopWallPaper();
      } else {
        wall.m_nMode = c.nSecondMode;
        lstrcpyA(wall.m_szWallPath, second.c_str());
        EXPECT_EQ(wall.ApplyToDesktop(), 1);
      }
    }
    EXPECT_EQ(desktop::ReadText("WallPaper"), c.paper) << "before the first call went on";
    SetEvent(g_hSecondDone);
    firstCall.join();
    EXPECT_EQ(desktop::ReadText("TileWallPaper"), std::string(c.pszTile));
    EXPECT_EQ(desktop::ReadText("WallPaper"), c.paper);
  }
  CloseHandle(g_hFirstWaits);
  CloseHandle(g_hSecondDone);
}

// The desktop shows the wallpaper by WallpaperStyle together with the tiling: every
// update that sets a wallpaper stores "0", whatever style the system's settings left
// (which would stretch, fit, fill or span it), so that the file shows as composed.
// Removing the wallpaper leaves the style alone.
TEST_F(DesktopTest, ApplyStoresTheStyleThatShowsTheFileAsComposed) {
  const std::optional<std::string> styles[] = {"10", "2", "6", "22", std::nullopt, "garbage"};
  struct Mode {
    int nMode;
    BOOL bOnScreen;
    const char* pszTile;  // "keep": left as it was, with the style
  } const modes[] = {
      {WPMODE_CENTER, 1, "0"},     {WPMODE_TILE, 1, "1"},         {WPMODE_USER, 1, "0"},
      {WPMODE_COLORONLY, 1, "keep"}, {WPMODE_USER, 0, "keep"},
  };
  const std::string path = testenv::WindowsDir() + "\\style_case.bmp";
  for (const std::optional<std::string>& style : styles) {
    for (const Mode& m : modes) {
      SCOPED_TRACE(testing::Message() << "style " << style.value_or("(missing)") << ", mode "
                                      << m.nMode << " on screen " << m.bOnScreen);
      desktop::WriteText("TileWallPaper", "keep");
      if (style)
        desktop::WriteText("WallpaperStyle", *style);
      else
        desktop::Remove("WallpaperStyle");
      CWallPaper wall;
      wall.m_nMode = m.nMode;
      wall.m_bOnScreen = m.bOnScreen;
      wall.m_crDesktop = DesktopColor();
      lstrcpyA(wall.m_szWallPath, path.c_str());
      EXPECT_EQ(wall.ApplyToDesktop(), 1);
      EXPECT_EQ(desktop::ReadText("TileWallPaper"), std::string(m.pszTile));
      if (std::string(m.pszTile) == "keep") {
        EXPECT_EQ(desktop::ReadText("WallpaperStyle"), style);
        EXPECT_EQ(desktop::ReadText("WallPaper"), std::string());
      } else {
        const std::optional<desktop::RawValue> v = desktop::ReadRaw("WallpaperStyle");
        ASSERT_TRUE(v.has_value());
        EXPECT_EQ(v->dwType, static_cast<DWORD>(REG_SZ));
        EXPECT_EQ(v->data, std::vector<BYTE>({'0', '\0'}));
        EXPECT_EQ(desktop::ReadText("WallPaper"), path);
      }
    }
  }
}

// What the system keeps of every wallpaper path it is handed: nCut characters (0: all).
std::atomic<int> g_nKeptChars{0};
BOOL WINAPI SystemParametersInfoCut(UINT uAction, UINT uParam, PVOID pv, UINT fWinIni) {
  wchar_t wszPath[MAX_PATH];
  lstrcpynW(wszPath, static_cast<const wchar_t*>(pv), MAX_PATH);
  const int nCut = g_nKeptChars;
  if (nCut > 0 && nCut < MAX_PATH) wszPath[nCut] = L'\0';
  return SystemParametersInfoW(uAction, uParam, wszPath, fWinIni);
}

// The desktop must name the file written, whole: a path the system stores cut short
// names another file or none, while SystemParametersInfo still returns 1 (as Wine's
// SystemParametersInfoA does past 255 bytes). Such an update is no success, and the
// earlier wallpaper, tiling and style come back. The module hands the system the path in
// wide text, which holds all 259 characters.
TEST_F(DesktopTest, AnUpdateWhoseWallpaperTheDesktopDoesNotNameWholeFails) {
  const std::string windows = testenv::WindowsDir();
  const std::string longest =
      windows + "\\" + std::string(MAX_PATH - 6 - windows.size(), 'w') + ".bmp";
  ASSERT_EQ(longest.size(), static_cast<size_t>(MAX_PATH - 1));
  const std::string shorter = windows + "\\readback_short.bmp";
  struct Case {
    const char* pszCase;
    const std::string* pPath;
    int nCut;  // what the system keeps of a path; 0: all of it
    int nResult;
  } const cases[] = {
      {"the longest path, whole", &longest, 0, 1},
      {"the longest path cut at 255", &longest, 255, 0},
      {"the next update is not cut", &longest, 0, 1},
      {"a cut beyond the path", &longest, MAX_PATH - 1, 1},
      {"a shorter path under the same cut", &shorter, 255, 1},
  };
  const char kOld[] = "C:\\old_wallpaper.bmp";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszCase);
    char szOld[sizeof kOld];
    lstrcpyA(szOld, kOld);
    SystemParametersInfoA(SPI_SETDESKWALLPAPER, 0, szOld, SPIF_UPDATEINIFILE);
    desktop::WriteText("TileWallPaper", "keep");
    desktop::WriteText("WallpaperStyle", "10");
    CWallPaper wall;
    wall.m_nMode = WPMODE_TILE;
    lstrcpyA(wall.m_szWallPath, c.pPath->c_str());
    g_nKeptChars = c.nCut;
    {
      const support::ReplacedDesktopCalls calls({SystemParametersInfoCut, nullptr, nullptr});
      EXPECT_EQ(wall.ApplyToDesktop(), c.nResult);
    }
    if (c.nResult) {
      EXPECT_EQ(desktop::ReadText("WallPaper"), *c.pPath);
      EXPECT_EQ(desktop::ReadText("TileWallPaper"), std::string("1"));
      EXPECT_EQ(desktop::ReadText("WallpaperStyle"), std::string("0"));
    } else {
      EXPECT_EQ(desktop::ReadText("WallPaper"), std::string(kOld));
      EXPECT_EQ(desktop::ReadText("TileWallPaper"), std::string("keep"));
      EXPECT_EQ(desktop::ReadText("WallpaperStyle"), std::string("10"));
    }
  }
}

// ---- The system's answer and the read-back ------------------------------------------

// A registry that refuses "WallpaperStyle" alone.
LSTATUS WINAPI RegSetValueRefusingStyle(HKEY hKey, LPCSTR pszName, DWORD dwReserved, DWORD dwType,
                                        const BYTE* pData, DWORD cb) {
  if (pszName && lstrcmpiA(pszName, "WallpaperStyle") == 0) return ERROR_ACCESS_DENIED;
  return RegSetValueExA(hKey, pszName, dwReserved, dwType, pData, cb);
}

// The system may refuse a wallpaper or its removal while the desktop settings still name
// the file, as they do after an earlier apply under the same name: every update needs
// both the system's acceptance and the read-back. A refused one fails with its record,
// and an apply puts the earlier tiling and style back; so does one whose style cannot
// be written after its tiling was.
TEST_F(DesktopTest, AnUpdateTheSystemRefusesFailsEvenWhereItsFileIsNamedAlready) {
  const std::string path = testenv::WindowsDir() + "\\refused_case.bmp";
  const COLORREF crBefore = 0x010203;
  const COLORREF crChosen = 0x405060;
  struct Case {
    const char* pszCase;
    int nMode;
    BOOL bOnScreen;
    DesktopSystemCalls calls;
    int nRoutine;  // of the record: 1 the apply, 2 the removal
    int nPlace;
    bool bPaperStays;  // else the wallpaper was removed
  } const cases[] = {
      {"a tiled wallpaper under the name in force", WPMODE_TILE, 1,
       {support::RefusingSystemParametersInfo, nullptr, nullptr}, 1, 2, true},
      {"a centred one", WPMODE_CENTER, 1,
       {support::RefusingSystemParametersInfo, nullptr, nullptr}, 1, 2, true},
      {"colour only, the removal refused", WPMODE_COLORONLY, 1,
       {support::RefusingSystemParametersInfo, nullptr, nullptr}, 2, 2, true},
      {"colour only, the colour refused", WPMODE_COLORONLY, 1,
       {nullptr, support::RefusingSetSysColors, nullptr}, 1, 4, false},
      {"an image wholly off the screen", WPMODE_USER, 0,
       {support::RefusingSystemParametersInfo, nullptr, nullptr}, 2, 2, true},
      {"the style cannot be written", WPMODE_TILE, 1, {nullptr, nullptr, RegSetValueRefusingStyle},
       1, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszCase);
    std::wstring wpath(path.begin(), path.end());
    SystemParametersInfoW(SPI_SETDESKWALLPAPER, 0, wpath.data(), SPIF_UPDATEINIFILE);
    desktop::WriteText("TileWallPaper", "keep");
    desktop::WriteText("WallpaperStyle", "10");
    SetDesktopColor(crBefore);
    CWallPaper wall;
    PrepareUpdate(wall, c.nMode, c.bOnScreen, crChosen, path);
    c32TestLogClear();
    {
      const support::ReplacedDesktopCalls calls(c.calls);
      EXPECT_EQ(wall.ApplyToDesktop(), 0);
    }
    EXPECT_TRUE(support::OneRecord(ERR_WRITE, UNIT_DESKTOP, c.nRoutine, c.nPlace));
    EXPECT_EQ(desktop::ReadText("TileWallPaper"), std::string("keep"));
    EXPECT_EQ(desktop::ReadText("WallpaperStyle"), std::string("10"));
    EXPECT_EQ(desktop::ReadText("WallPaper"), c.bPaperStays ? path : std::string());
    EXPECT_EQ(DesktopColor(), crBefore);
  }
  // The same removal on its own.
  CWallPaper wall;
  c32TestLogClear();
  {
    const support::ReplacedDesktopCalls calls({support::RefusingSystemParametersInfo, nullptr, nullptr});
    EXPECT_EQ(wall.ClearDesktopWallPaper(), 0);
  }
  EXPECT_TRUE(support::OneRecord(ERR_WRITE, UNIT_DESKTOP, 2, 2));
  EXPECT_EQ(desktop::ReadText("WallPaper"), path);
  EXPECT_EQ(wall.ClearDesktopWallPaper(), 1);
  EXPECT_EQ(desktop::ReadText("WallPaper"), std::string());
}

// How the system stores the path it is handed: in another spelling of the same file, or
// (a fault) the name of another file.
enum class Stored { kShortForm, kUpperCase, kOtherFile };
std::atomic<Stored> g_stored{Stored::kShortForm};
std::wstring g_otherFile;
BOOL WINAPI SystemParametersInfoRespelled(UINT uAction, UINT uParam, PVOID pv, UINT fWinIni) {
  wchar_t wszPath[MAX_PATH];
  lstrcpynW(wszPath, static_cast<const wchar_t*>(pv), MAX_PATH);
  if (wszPath[0]) {
    switch (g_stored.load()) {
      case Stored::kShortForm: GetShortPathNameW(static_cast<const wchar_t*>(pv), wszPath, MAX_PATH); break;
      case Stored::kUpperCase: CharUpperW(wszPath); break;
      case Stored::kOtherFile: lstrcpynW(wszPath, g_otherFile.c_str(), MAX_PATH); break;
    }
  }
  return SystemParametersInfoW(uAction, uParam, wszPath, fWinIni);
}

// The desktop may keep the path in its own spelling (the long form of a short one,
// another case of the drive and folders): the read-back asks whether the value names
// the file written, not whether it is the same text. A value naming another file fails.
TEST_F(DesktopTest, TheReadBackKnowsTheWrittenFileInAnySpelling) {
  const std::string windows = testenv::WindowsDir();
  const std::string path = windows + "\\readback in another spelling.bmp";
  const std::string other = windows + "\\readback another file.bmp";
  for (const std::string* p : {&path, &other}) {
    const HANDLE h = CreateFileA(p->c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
  }
  g_otherFile.assign(other.begin(), other.end());
  char szShort[MAX_PATH];
  ASSERT_GT(GetShortPathNameA(path.c_str(), szShort, MAX_PATH), 0u);
  ASSERT_NE(std::string(szShort), path) << "the file has a short form of its own";
  struct Case {
    const char* pszCase;
    Stored stored;
    int nResult;
  } const cases[] = {
      {"its short form", Stored::kShortForm, 1},
      {"in capitals", Stored::kUpperCase, 1},
      {"another file", Stored::kOtherFile, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszCase);
    desktop::WriteText("TileWallPaper", "keep");
    desktop::WriteText("WallpaperStyle", "10");
    CWallPaper wall;
    wall.m_nMode = WPMODE_TILE;
    lstrcpyA(wall.m_szWallPath, path.c_str());
    g_stored = c.stored;
    {
      const support::ReplacedDesktopCalls calls({SystemParametersInfoRespelled, nullptr, nullptr});
      EXPECT_EQ(wall.ApplyToDesktop(), c.nResult);
    }
    EXPECT_EQ(desktop::ReadText("TileWallPaper"), std::string(c.nResult ? "1" : "keep"));
    EXPECT_EQ(desktop::ReadText("WallpaperStyle"), std::string(c.nResult ? "0" : "10"));
  }
  DeleteFileA(path.c_str());
  DeleteFileA(other.c_str());
}

// Points this process's HKEY_CURRENT_USER at an empty key of its own while it exists, so
// that "Control Panel\desktop" cannot be opened.
class UserKeyWithoutDesktop {
 public:
  UserKeyWithoutDesktop() {
    if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\WallpaperTests\\EmptyUser", 0, nullptr, 0,
                        KEY_ALL_ACCESS, nullptr, &m_hKey, nullptr) != ERROR_SUCCESS)
      m_hKey = nullptr;
    m_bActive = m_hKey && RegOverridePredefKey(HKEY_CURRENT_USER, m_hKey) == ERROR_SUCCESS;
  }
  ~UserKeyWithoutDesktop() {
    if (m_bActive) RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
    if (m_hKey) RegCloseKey(m_hKey);
    RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\WallpaperTests\\EmptyUser");
    RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\WallpaperTests");
  }
  UserKeyWithoutDesktop(const UserKeyWithoutDesktop&) = delete;
  UserKeyWithoutDesktop& operator=(const UserKeyWithoutDesktop&) = delete;

  bool Active() const { return m_bActive; }

 private:
  HKEY m_hKey = nullptr;
  bool m_bActive = false;
};

TEST_F(DesktopTest, WithoutTheDesktopKeyNothingIsReadAndTheWallpaperStays) {
  desktop::WriteText("TileWallPaper", "keep");
  desktop::WriteText("Pattern", "1 2 3 4 5 6 7 8");
  char szOld[] = "C:\\old_wallpaper.bmp";
  SystemParametersInfoA(SPI_SETDESKWALLPAPER, 0, szOld, SPIF_UPDATEINIFILE);
  {
    UserKeyWithoutDesktop noDesktop;
    ASSERT_TRUE(noDesktop.Active());
    for (int nMode : {WPMODE_CENTER, WPMODE_TILE, WPMODE_USER}) {
      CWallPaper wall;
      wall.m_nMode = nMode;
      lstrcpyA(wall.m_szWallPath, "C:\\new_wallpaper.bmp");
      EXPECT_EQ(wall.ApplyToDesktop(), 0) << "mode " << nMode;
    }
    int nTile = -1;
    char szPath[16] = "untouched";
    EXPECT_EQ(ReadDesktopWallPaper(&nTile, szPath, sizeof szPath), 0);
    EXPECT_EQ(nTile, -1);
    EXPECT_STREQ(szPath, "untouched");
    BYTE abPattern[8] = {9, 9, 9, 9, 9, 9, 9, 9};
    EXPECT_EQ(ReadDesktopPattern(abPattern), 0);
    EXPECT_EQ(abPattern[0], 9);
  }
  EXPECT_EQ(desktop::ReadText("TileWallPaper"), std::string("keep"));
  EXPECT_EQ(desktop::ReadText("WallPaper"), std::string(szOld));
}

// ---- ReadDesktopWallPaper -------------------------------------------------------------

TEST_F(DesktopTest, TilingTextGivesTileOnlyForOne) {
  struct Case {
    const char* pszName;
    const void* pData;  // null: the value is missing
    DWORD dwType;
    DWORD cb;
    int nResult;
    int nTile;  // -1: left as it was
  } cases[] = {
      {"one", "1", REG_SZ, 2, 1, WPMODE_TILE},
      {"zero", "0", REG_SZ, 2, 1, WPMODE_CENTER},
      {"other digit", "2", REG_SZ, 2, 1, WPMODE_CENTER},
      {"empty", "", REG_SZ, 1, 1, WPMODE_CENTER},
      {"one followed by more", "10", REG_SZ, 3, 1, WPMODE_CENTER},
      // The length returned ends the text when the value has no NUL; the type is not
      // looked at.
      {"one without NUL, binary", "1", REG_BINARY, 1, 1, WPMODE_TILE},
      {"15 characters fit", "000000000000001", REG_SZ, 16, 1, WPMODE_CENTER},
      {"16 characters do not", "0000000000000001", REG_SZ, 17, 0, -1},
      {"missing", nullptr, REG_SZ, 0, 0, -1},
  };
  desktop::WriteText("WallPaper", "C:\\paper.bmp");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszName);
    if (c.pData)
      desktop::WriteRaw("TileWallPaper", c.dwType, c.pData, c.cb);
    else
      desktop::Remove("TileWallPaper");
    int nTile = -1;
    char szPath[64];
    std::memset(szPath, 'z', sizeof szPath);
    EXPECT_EQ(ReadDesktopWallPaper(&nTile, szPath, sizeof szPath), c.nResult);
    EXPECT_EQ(nTile, c.nTile);
    if (c.nResult)
      EXPECT_STREQ(szPath, "C:\\paper.bmp");
    else
      EXPECT_EQ(szPath[0], 'z');
  }
}

TEST_F(DesktopTest, WallpaperPathIsCutToTheBufferAndLeftAloneWhenNotWanted) {
  const std::string path50 = "C:\\" + std::string(41, 'p') + "\\w.bmp";
  ASSERT_EQ(path50.size(), 50u);
  desktop::WriteText("TileWallPaper", "1");
  desktop::WriteText("WallPaper", path50);

  char szPath[30];
  std::memset(szPath, 'z', sizeof szPath);
  int nTile = 0;
  ASSERT_EQ(ReadDesktopWallPaper(&nTile, szPath, 20), 1);
  EXPECT_EQ(std::string(szPath), path50.substr(0, 19));
  EXPECT_EQ(szPath[20], 'z') << "wrote past the size given";

  // Without a buffer or with size 0 only the tiling is stored.
  for (int cb : {0, 20}) {
    std::memset(szPath, 'z', sizeof szPath);
    nTile = 0;
    ASSERT_EQ(ReadDesktopWallPaper(&nTile, cb ? nullptr : szPath, cb), 1);
    EXPECT_EQ(nTile, WPMODE_TILE);
    EXPECT_EQ(szPath[0], 'z');
  }
}

TEST_F(DesktopTest, WallpaperValueMissingOrTooLongReadsAsNothing) {
  desktop::WriteText("TileWallPaper", "1");
  const std::string longest(MAX_PATH - 1, 'a');
  struct Case {
    const char* pszName;
    std::optional<std::string> value;
    int nResult;
  } cases[] = {
      {"259 characters fit", longest, 1},
      {"260 characters do not", longest + "a", 0},
      {"missing", std::nullopt, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszName);
    if (c.value)
      desktop::WriteText("WallPaper", *c.value);
    else
      desktop::Remove("WallPaper");
    int nTile = -1;
    char szPath[MAX_PATH + 8] = "untouched";
    EXPECT_EQ(ReadDesktopWallPaper(&nTile, szPath, sizeof szPath), c.nResult);
    if (c.nResult) {
      EXPECT_EQ(nTile, WPMODE_TILE);
      EXPECT_EQ(std::string(szPath), *c.value);
    } else {
      EXPECT_EQ(nTile, -1);
      EXPECT_STREQ(szPath, "untouched");
    }
  }
}

// Stores the wallpaper path in wide text, as the system does for a path in any script.
void WriteWidePaper(const std::wstring& path) {
  HKEY hKey;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Control Panel\\desktop", 0, KEY_SET_VALUE, &hKey),
            ERROR_SUCCESS);
  RegSetValueExW(hKey, L"WallPaper", 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                 static_cast<DWORD>((path.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(hKey);
}

// A wallpaper path that the host's code page (1252) cannot spell reaches the host by its
// short form, which names the same file; through the A functions it would come back
// with "?" for those characters. Without the file there is no short form: empty text.
TEST_F(DesktopTest, AWallpaperPathOutsideTheCodePageIsReportedByItsShortForm) {
  ASSERT_EQ(GetACP(), 1252u);
  wchar_t wszBase[MAX_PATH];
  MultiByteToWideChar(CP_ACP, 0, testenv::BinaryDir().c_str(), -1, wszBase, MAX_PATH);
  const std::wstring folder = std::wstring(wszBase) + L"\\\u041e\u0431\u043e\u0438 desktop_test";
  const std::wstring file = folder + L"\\\u0441\u0442\u0435\u043d\u0430.bmp";
  CreateDirectoryW(folder.c_str(), nullptr);
  const HANDLE h = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE) << "Wine needs a UTF-8 locale (LANG=C.UTF-8) for such a name";
  CloseHandle(h);
  desktop::WriteText("TileWallPaper", "1");

  char szPath[MAX_PATH];
  WriteWidePaper(file);
  ASSERT_EQ(ReadDesktopWallPaper(nullptr, szPath, sizeof szPath), 1);
  EXPECT_NE(std::string(szPath).find('~'), std::string::npos) << szPath;
  wchar_t wszShort[MAX_PATH];
  wchar_t wszLong[MAX_PATH];
  MultiByteToWideChar(CP_ACP, 0, szPath, -1, wszShort, MAX_PATH);
  ASSERT_GT(GetLongPathNameW(wszShort, wszLong, MAX_PATH), 0u) << szPath;
  EXPECT_EQ(lstrcmpiW(wszLong, file.c_str()), 0);

  struct Case {
    const char* pszCase;
    std::wstring paper;
    const char* pszReported;
  } const cases[] = {
      {"spelled in the code page, no file needed", L"C:\\caf\u00e9\\w.bmp", "C:\\caf\xe9\\w.bmp"},
      {"outside the code page, no file", folder + L"\\\u043d\u0435\u0442.bmp", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszCase);
    WriteWidePaper(c.paper);
    int nTile = 0;
    std::memset(szPath, 'z', sizeof szPath);
    ASSERT_EQ(ReadDesktopWallPaper(&nTile, szPath, sizeof szPath), 1);
    EXPECT_EQ(nTile, WPMODE_TILE);
    EXPECT_STREQ(szPath, c.pszReported);
  }
  DeleteFileW(file.c_str());
  RemoveDirectoryW(folder.c_str());
}

// ---- ReadDesktopPattern ---------------------------------------------------------------

TEST_F(DesktopTest, PatternTextRules) {
  constexpr BYTE kOld = 0xEE;
  struct Case {
    const char* pszText;  // null: the value is missing
    int nResult;
    BYTE abExpected[8];   // with 0, the bytes must all still be kOld
  } cases[] = {
      {"170 85 170 85 170 85 170 85", 1, {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55}},
      {"255 255 255 255 255 255 255 255", 1, {255, 255, 255, 255, 255, 255, 255, 255}},
      {"1 2 3 4 5 6 7 8", 1, {1, 2, 3, 4, 5, 6, 7, 8}},
      {"0 0 0 0 0 0 0", 0, {}},                    // 13 characters
      {"100 100 100 100 100 100 100 1000", 0, {}},  // 32 characters
      {"1 2 3 4 5 6 7 8 9", 0, {}},                // 8 blanks
      {"1 2 3  4 5 6 7 8", 0, {}},                 // 8 blanks with one double
      {"  1 2 3 4 5 6 7 8", 0, {}},                // 9 blanks
      {"(None)", 0, {}},
      {"", 0, {}},
      {nullptr, 0, {}},
      // 7 blanks, one of them doubled: 7 pieces, the eighth byte keeps its contents.
      {"10 2 3 4 5  6 7", 1, {10, 2, 3, 4, 5, 6, 7, kOld}},
      // Low 8 bits of each number; a piece without digits gives 0.
      {"300 -1 x 4 +5 6 7 8", 1, {44, 255, 0, 4, 5, 6, 7, 8}},
      {"7x 08 9 1 1 1 1 1", 1, {7, 8, 9, 1, 1, 1, 1, 1}},
      // A piece of other white space has no digits: its number is 0, not the next one's.
      {"1 2 3 4 5 6 \t 8", 1, {1, 2, 3, 4, 5, 6, 0, 8}},
      {"1 2 3 4 5 6 \t8 9", 1, {1, 2, 3, 4, 5, 6, 8, 9}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszText ? c.pszText : "(missing)");
    if (c.pszText)
      desktop::WriteText("Pattern", c.pszText);
    else
      desktop::Remove("Pattern");
    BYTE abPattern[8];
    std::memset(abPattern, kOld, sizeof abPattern);
    EXPECT_EQ(ReadDesktopPattern(abPattern), c.nResult);
    for (int i = 0; i < 8; ++i)
      EXPECT_EQ(abPattern[i], c.nResult ? c.abExpected[i] : kOld) << "byte " << i;
  }
}

TEST_F(DesktopTest, PatternLongerThanItsBufferIsUnreadable) {
  // A valid pattern, a NUL and filler up to a final NUL: 100 bytes fit, 101 do not.
  for (size_t cb : {100u, 101u}) {
    SCOPED_TRACE(cb);
    std::string value = "1 2 3 4 5 6 7 8";
    value += '\0';
    value.resize(cb - 1, 'f');
    value += '\0';
    desktop::WriteRaw("Pattern", REG_SZ, value.data(), static_cast<DWORD>(value.size()));
    BYTE abPattern[8] = {};
    EXPECT_EQ(ReadDesktopPattern(abPattern), cb == 100 ? 1 : 0);
    EXPECT_EQ(abPattern[7], cb == 100 ? 8 : 0);
  }
}

// ---- The pattern buffer of the wallpaper object ---------------------------------------

TEST_F(DesktopTest, PatternBufferFollowsTheDesktopPattern) {
  desktop::Remove("Pattern");
  CWallPaper wall;
  EXPECT_EQ(wall.InitPattern(), 1);
  EXPECT_EQ(wall.m_hPattern, 0u);
  EXPECT_EQ(q32TestLiveBuffers(), 0);

  desktop::WriteText("Pattern", "170 85 170 85 170 85 170 85");
  wall.RefreshPattern();
  ASSERT_NE(wall.m_hPattern, 0u);
  const support::Shape shape = support::ShapeOf(wall.m_hPattern);
  EXPECT_EQ(shape.nBits, 24);
  EXPECT_EQ(shape.cx, 8);
  EXPECT_EQ(shape.cy, 8);
  EXPECT_EQ(wall.m_abPattern[0], 0xAA);

  // A held buffer stays, whichever operation reads the pattern again.
  const HBUF32 hHeld = wall.m_hPattern;
  desktop::WriteText("Pattern", "1 2 3 4 5 6 7 8");
  EXPECT_EQ(wall.InitPattern(), 1);
  wall.RefreshPattern();
  EXPECT_EQ(wall.m_hPattern, hHeld);
  EXPECT_EQ(wall.m_abPattern[7], 8);
  EXPECT_EQ(q32TestLiveBuffers(), 1);

  desktop::WriteText("Pattern", "(None)");
  wall.RefreshPattern();
  EXPECT_EQ(wall.m_hPattern, 0u);
  EXPECT_EQ(q32TestLiveBuffers(), 0);
  // The bytes of the last valid pattern stay.
  EXPECT_EQ(wall.m_abPattern[7], 8);
}

TEST_F(DesktopTest, PatternBufferThatCannotBeAllocatedIsLeftOut) {
  desktop::WriteText("Pattern", "1 2 3 4 5 6 7 8");
  CWallPaper wall;
  q32TestFailAlloc(1);
  EXPECT_EQ(wall.InitPattern(), 0);
  EXPECT_EQ(wall.m_hPattern, 0u);
  q32TestFailAlloc(1);
  wall.RefreshPattern();
  EXPECT_EQ(wall.m_hPattern, 0u);
  q32TestFailAlloc(0);
  EXPECT_EQ(wall.m_abPattern[0], 1);
}

TEST_F(DesktopTest, AttachMakesThePatternBufferAndResetReleasesItOnce) {
  desktop::WriteText("Pattern", "170 85 170 85 170 85 170 85");
  HBUF32 hHost = 0;
  ASSERT_TRUE(buf32Alloc(&hHost, 24, 4, 4, 0, 0));
  {
    CWallPaper wall;
    ASSERT_EQ(wall.AttachBuffer("wall.bmp", hHost, nullptr), 1);
    ASSERT_NE(wall.m_hPattern, 0u);
    EXPECT_EQ(q32TestLiveBuffers(), 2);
    wall.Reset();
    EXPECT_EQ(wall.m_hPattern, 0u);
    EXPECT_EQ(q32TestLiveBuffers(), 1);
    wall.Reset();
    EXPECT_EQ(q32TestLiveBuffers(), 1);
  }
  EXPECT_TRUE(buf32GetInfo(hHost, nullptr)) << "the host's buffer was released";
  spyBuf32FreeRel(hHost);
}

}  // namespace
