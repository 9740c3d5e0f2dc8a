// The exported functions of wallpaper.dll, loaded the way a host loads them, and every
// result a host can receive from them.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "layout_block.h"
#include "q32base.h"
#include "q32base_testing.h"
#include "q32file_testing.h"
#include "support/bmpfile.h"
#include "support/box_catcher.h"
#include "support/dir_listing.h"
#include "support/desktop_state.h"
#include "support/module.h"
#include "support/palette.h"
#include "support/temp_files.h"
#include "testenv.h"
#include "wallpaper_plugin.h"

namespace {

using support::BoxCatcher;
using support::CaughtBox;
using support::MakePalette;
using support::PaletteAlive;
using testenv::FileExists;

HMODULE g_hModule = nullptr;
support::SetWallPaperFn g_pSetWallPaper = nullptr;
support::SetJX2WallPaperFn g_pSetJX2WallPaper = nullptr;

// Refuses every window this thread tries to create while it exists, so that a dialog
// cannot be shown (and a message box cannot block the test).
class RefuseWindows {
 public:
  RefuseWindows()
      : m_hHook(SetWindowsHookExA(WH_CBT, Proc, nullptr, GetCurrentThreadId())) {}
  ~RefuseWindows() {
    if (m_hHook) UnhookWindowsHookEx(m_hHook);
  }
  RefuseWindows(const RefuseWindows&) = delete;
  RefuseWindows& operator=(const RefuseWindows&) = delete;

  bool Active() const { return m_hHook != nullptr; }

 private:
  static LRESULT CALLBACK Proc(int nCode, WPARAM wParam, LPARAM lParam) {
    if (nCode == HCBT_CREATEWND) return 1;
    return CallNextHookEx(nullptr, nCode, wParam, lParam);
  }
  HHOOK m_hHook;
};

// A small 24-bit BMP file, for the image-file paths.
void WriteSmallBmp(const std::string& path, int w, int h) {
  ASSERT_TRUE(support::WriteBmp(path, 24, w, h, {},
                                [](DWORD i) { return static_cast<BYTE>(i * 5); }));
}

// A host record with a layout block and a buffer for the previous wallpaper, filled with
// values that the tests recognise when they are left alone.
class HostRecord {
 public:
  HostRecord() {
    std::memset(m_szPrev, 0, sizeof m_szPrev);
    std::strcpy(m_szPrev, "untouched");
    WALLPAPERLAYOUT pattern;
    auto* pb = reinterpret_cast<BYTE*>(&pattern);
    for (size_t i = 0; i < sizeof pattern; ++i) pb[i] = static_cast<BYTE>(0x40 + i);
    m_hLayout = hostcall::NewLayoutBlock(pattern);
    params = {0xDEADBEEF, m_szPrev, sizeof m_szPrev, 77, WPMODE_CENTER, 0, m_hLayout};
    m_saved = params;
    m_savedLayout = Layout();
  }
  ~HostRecord() { GlobalFree(m_hLayout); }
  HostRecord(const HostRecord&) = delete;
  HostRecord& operator=(const HostRecord&) = delete;

  // Takes the current contents as the ones to compare with.
  void Remember() { m_saved = params; }
  bool Untouched() const {
    const WALLPAPERLAYOUT l = Layout();
    return std::memcmp(&params, &m_saved, sizeof params) == 0 &&
           std::strcmp(m_szPrev, "untouched") == 0 &&
           std::memcmp(&m_savedLayout, &l, sizeof l) == 0;
  }
  const char* Prev() const { return m_szPrev; }

  WALLPAPERPARAMS params;

 private:
  WALLPAPERLAYOUT Layout() const {
    WALLPAPERLAYOUT l = {};
    hostcall::ReadLayoutBlock(m_hLayout, &l);
    return l;
  }

  char m_szPrev[MAX_PATH];
  HGLOBAL m_hLayout;
  WALLPAPERLAYOUT m_savedLayout;
  WALLPAPERPARAMS m_saved;
};

// The desktop before each case: a wallpaper and tiling that the cases can tell apart
// from what the module writes.
const char kOldPaper[] = "C:\\old\\paper.bmp";

class EntryTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const support::WallPaperModule module = support::LoadWallPaperModule();
    g_hModule = module.hModule;
    ASSERT_NE(g_hModule, nullptr);
    g_pSetWallPaper = module.pSetWallPaper;
    g_pSetJX2WallPaper = module.pSetJX2WallPaper;
    ASSERT_NE(g_pSetWallPaper, nullptr);
    ASSERT_NE(g_pSetJX2WallPaper, nullptr);
  }

  void SetUp() override {
    ASSERT_NE(g_pSetWallPaper, nullptr);
    SetDesktop("1", kOldPaper);
    ASSERT_TRUE(buf32Alloc(&m_hBuf, 8, 30, 20, 0, 0));
    m_hPal = MakePalette(16);
  }

  void TearDown() override {
    // The host's buffer and palette are usable after every return.
    EXPECT_TRUE(buf32GetInfo(m_hBuf, nullptr));
    EXPECT_EQ(q32TestLockCount(m_hBuf), 0);
    EXPECT_TRUE(PaletteAlive(m_hPal));
    EXPECT_EQ(q32TestLiveBuffers(), 1) << "the module left buffers behind";
    EXPECT_EQ(q32FileTestOpenBlocks(), 0) << "the module left file blocks behind";
    EXPECT_EQ(support::TemporariesLeftBehind(testenv::WindowsDir()), std::vector<std::string>());
    spyBuf32FreeRel(m_hBuf);
    DeleteObject(m_hPal);
  }

  static void SetDesktop(const char* pszTile, const char* pszPaper) {
    char szPaper[MAX_PATH];
    lstrcpyA(szPaper, pszPaper);
    SystemParametersInfoA(SPI_SETDESKWALLPAPER, 0, szPaper, SPIF_UPDATEINIFILE);
    if (pszTile)
      desktop::WriteText("TileWallPaper", pszTile);
    else
      desktop::Remove("TileWallPaper");
  }

  static ::testing::AssertionResult DesktopUnchanged() {
    const std::string paper = desktop::ReadText("WallPaper").value_or("(missing)");
    const std::string tile = desktop::ReadText("TileWallPaper").value_or("(missing)");
    if (paper == kOldPaper && tile == "1") return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "wallpaper \"" << paper << "\", tiling \"" << tile
                                         << "\"";
  }

  desktop::SavedDesktop saved_;
  HBUF32 m_hBuf = 0;
  HPALETTE m_hPal = nullptr;
};

TEST_F(EntryTest, ExportsAreUndecoratedNames) {
  EXPECT_EQ(GetProcAddress(g_hModule, "_SetWallPaper"), nullptr);
  EXPECT_EQ(GetProcAddress(g_hModule, "SetWallPaper@28"), nullptr);
  EXPECT_EQ(GetProcAddress(g_hModule, "DllMain"), nullptr);
}

// ---- Without an image ----------------------------------------------------------------

TEST_F(EntryTest, WithoutAnImageTheDesktopIsReportedAndItsWallpaperRemoved) {
  struct Case {
    const char* pszCase;
    const char* pszTile;  // null: the value is missing
    int nPrevTile;        // -1: left as it was (77)
    bool bPathWanted;
  } cases[] = {
      {"tiled", "1", WPMODE_TILE, true},
      {"centred", "0", WPMODE_CENTER, true},
      {"other text", "yes", WPMODE_CENTER, true},
      {"tiling missing", nullptr, -1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszCase);
    SetDesktop(c.pszTile, kOldPaper);
    HostRecord record;
    // The operation code is not looked at.
    EXPECT_EQ(g_pSetWallPaper(nullptr, nullptr, 0, nullptr, 3, nullptr, &record.params), 1);
    if (c.nPrevTile < 0) {
      EXPECT_TRUE(record.Untouched());
    } else {
      EXPECT_EQ(record.params.nPrevTile, c.nPrevTile);
      EXPECT_STREQ(record.Prev(), kOldPaper);
      record.params.nPrevTile = 77;
      EXPECT_EQ(record.params.nMode, WPMODE_CENTER);
      EXPECT_EQ(record.params.bFit, 0);
    }
    EXPECT_EQ(desktop::ReadText("WallPaper"), std::string());
    EXPECT_EQ(desktop::ReadRaw("TileWallPaper").has_value(), c.pszTile != nullptr);
  }
}

TEST_F(EntryTest, WithoutAnImageOrRecordOnlyTheWallpaperIsRemoved) {
  EXPECT_EQ(g_pSetWallPaper(nullptr, nullptr, 0, nullptr, WPOP_APPLY, nullptr, nullptr), 1);
  EXPECT_EQ(desktop::ReadText("WallPaper"), std::string());
  EXPECT_EQ(desktop::ReadText("TileWallPaper"), std::string("1"));
}

TEST_F(EntryTest, WithoutAnImagePathNotWantedOnlyTheTilingIsReported) {
  for (bool bNullBuffer : {true, false}) {
    SCOPED_TRACE(bNullBuffer ? "no buffer" : "size 0");
    HostRecord record;
    if (bNullBuffer)
      record.params.pszPrevPaper = nullptr;
    else
      record.params.cbPrevPaper = 0;
    record.Remember();
    ASSERT_EQ(g_pSetWallPaper(nullptr, nullptr, 0, nullptr, WPOP_DIALOG, nullptr,
                              &record.params), 1);
    EXPECT_EQ(record.params.nPrevTile, WPMODE_TILE);
    record.params.nPrevTile = 77;
    EXPECT_TRUE(record.Untouched()) << "more than the tiling was written";
    SetDesktop("1", kOldPaper);
  }
}

// ---- With an image that is not applied -----------------------------------------------

TEST_F(EntryTest, RequestsThatEndBeforeTheDesktopIsTouched) {
  const std::string tooLong(MAX_PATH, 'n');
  const std::string missing = testenv::BinaryDir() + "\\no_such_image.bmp";
  struct Case {
    const char* pszCase;
    const char* pszFile;
    const char* pszName;
    int nOp;
    bool bRecord;
    int nResult;
  } cases[] = {
      {"operation 0", nullptr, "entry.bmp", 0, true, 0},
      {"operation 3", nullptr, "entry.bmp", 3, true, 0},
      {"operation -1", nullptr, "entry.bmp", -1, true, 0},
      // The dialog cannot be shown.
      {"dialog", nullptr, "entry.bmp", WPOP_DIALOG, true, -1},
      {"dialog and apply", nullptr, "entry.bmp", WPOP_DIALOGAPPLY, true, -1},
      {"no record", nullptr, "entry.bmp", WPOP_APPLY, false, -1},
      {"name too long", nullptr, tooLong.c_str(), WPOP_APPLY, true, -1},
      {"no name", nullptr, nullptr, WPOP_APPLY, true, -1},
      // The file comes before the buffer, and it cannot be read.
      {"unreadable file", missing.c_str(), "entry.bmp", WPOP_APPLY, true, -1},
  };
  const std::string written = testenv::WindowsDir() + "\\entry.bmp";
  DeleteFileA(written.c_str());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszCase);
    HostRecord record;
    record.params.nMode = WPMODE_TILE;
    record.Remember();
    int r;
    {
      RefuseWindows refuse;
      ASSERT_TRUE(refuse.Active());
      r = g_pSetWallPaper(nullptr, c.pszFile, m_hBuf, m_hPal, c.nOp, c.pszName,
                          c.bRecord ? &record.params : nullptr);
    }
    EXPECT_EQ(r, c.nResult);
    EXPECT_TRUE(record.Untouched());
    EXPECT_TRUE(DesktopUnchanged());
    EXPECT_FALSE(FileExists(written));
    EXPECT_EQ(q32TestLiveBuffers(), 1);
  }
}

// ---- Applied -------------------------------------------------------------------------

TEST_F(EntryTest, ApplyWritesTheFileReportsThePreviousWallpaperAndSetsTheDesktop) {
  const std::string path = testenv::WindowsDir() + "\\entry_apply.bmp";
  struct Case {
    int nMode;
    const char* pszTile;  // "TileWallPaper" after the call
    bool bFile;
  } cases[] = {
      {WPMODE_CENTER, "0", true},
      {WPMODE_TILE, "1", true},
      {WPMODE_COLORONLY, "1", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.nMode);
    SetDesktop("1", kOldPaper);
    DeleteFileA(path.c_str());
    HostRecord record;
    record.params.nMode = c.nMode;
    ASSERT_EQ(g_pSetWallPaper(nullptr, nullptr, m_hBuf, m_hPal, WPOP_APPLY, "entry_apply.bmp",
                              &record.params), 1);
    EXPECT_EQ(FileExists(path), c.bFile);
    EXPECT_EQ(desktop::ReadText("TileWallPaper"), std::string(c.pszTile));
    EXPECT_EQ(desktop::ReadText("WallPaper"), c.bFile ? path : std::string());
    // What was in force before the change.
    EXPECT_EQ(record.params.nPrevTile, WPMODE_TILE);
    EXPECT_STREQ(record.Prev(), kOldPaper);
    // Applying without the dialog copies nothing back.
    EXPECT_EQ(record.params.nMode, c.nMode);
    DeleteFileA(path.c_str());
  }
}

// The longest name that fits beside the Windows directory makes a path of 259
// characters. It is written, the desktop names it whole (the module hands the system
// wide text, which keeps it all), and the next call reports it whole.
TEST_F(EntryTest, TheLongestNameIsWrittenAndTheDesktopNamesItWhole) {
  const std::string windows = testenv::WindowsDir();
  const std::string name = "entry_" + std::string(MAX_PATH - 12 - windows.size(), 'n') + ".bmp";
  const std::string path = windows + "\\" + name;
  ASSERT_EQ(path.size(), static_cast<size_t>(MAX_PATH - 1));
  HostRecord record;
  record.params.nMode = WPMODE_TILE;
  ASSERT_EQ(g_pSetWallPaper(nullptr, nullptr, m_hBuf, m_hPal, WPOP_APPLY, name.c_str(),
                            &record.params), 1);
  EXPECT_TRUE(FileExists(path));
  EXPECT_EQ(desktop::ReadText("WallPaper"), path);
  EXPECT_EQ(g_pSetWallPaper(nullptr, nullptr, 0, nullptr, WPOP_APPLY, nullptr, &record.params), 1);
  EXPECT_EQ(std::string(record.Prev()), path);
  DeleteFileA(path.c_str());
  // One character more does not fit: refused, nothing written.
  EXPECT_EQ(g_pSetWallPaper(nullptr, nullptr, m_hBuf, m_hPal, WPOP_APPLY, ("n" + name).c_str(),
                            &record.params), -1);
}

TEST_F(EntryTest, ReleasedBufferFailsWithoutAMessage) {
  HBUF32 hReleased = 0;
  ASSERT_TRUE(buf32Alloc(&hReleased, 24, 8, 8, 0, 0));
  spyBuf32FreeRel(hReleased);
  const std::string path = testenv::WindowsDir() + "\\entry_released.bmp";
  struct Case {
    const char* name;
    int nMode;
    BOOL bFit;
  } cases[] = {
      // No pixels to write: a failure before the write, not a write error.
      {"centre", WPMODE_CENTER, FALSE},
      {"centre, fit", WPMODE_CENTER, TRUE},
      // No size: a failure, not an image off the screen that removes the wallpaper.
      {"user", WPMODE_USER, FALSE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HostRecord record;
    record.params.nMode = c.nMode;
    record.params.bFit = c.bFit;
    record.Remember();
    int r;
    std::vector<CaughtBox> boxes;
    {
      BoxCatcher answer;
      r = g_pSetWallPaper(nullptr, nullptr, hReleased, nullptr, WPOP_APPLY,
                          "entry_released.bmp", &record.params);
      boxes = answer.Boxes();
    }
    EXPECT_EQ(r, -1);
    EXPECT_TRUE(record.Untouched());
    EXPECT_TRUE(DesktopUnchanged());
    EXPECT_FALSE(FileExists(path));
    EXPECT_TRUE(boxes.empty());
  }
}

TEST_F(EntryTest, FailedWriteShowsTheModulesOwnMessage) {
  const std::string path = testenv::WindowsDir() + "\\entry_unwritten.bmp";
  HostRecord record;
  record.params.nMode = WPMODE_CENTER;
  record.Remember();
  int r;
  std::vector<CaughtBox> boxes;
  {
    BoxCatcher answer;
    q32FileTestFailNextWrite(0);
    r = g_pSetWallPaper(nullptr, nullptr, m_hBuf, m_hPal, WPOP_APPLY, "entry_unwritten.bmp", &record.params);
    q32FileTestFailNextWrite(1);
    boxes = answer.Boxes();
  }
  EXPECT_EQ(r, -1);
  EXPECT_TRUE(record.Untouched());
  EXPECT_TRUE(DesktopUnchanged());
  EXPECT_FALSE(FileExists(path));
  // The module's own string, loaded through its instance handle.
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Writing error! Please check available disk space.");
  EXPECT_EQ(boxes[0].caption.rfind("Quorvin ", 0), 0u) << boxes[0].caption;
}

TEST_F(EntryTest, ImageFileIsReadUsedBeforeTheBufferAndReleased) {
  const std::string image = testenv::BinaryDir() + "\\entry_image.bmp";
  const std::string path = testenv::WindowsDir() + "\\entry_file.bmp";
  WriteSmallBmp(image, 5, 3);
  DeleteFileA(path.c_str());

  // Another operation code: read and released, nothing else.
  HostRecord record;
  EXPECT_EQ(g_pSetWallPaper(nullptr, image.c_str(), m_hBuf, m_hPal, 3, "entry_file.bmp",
                            &record.params), 0);
  EXPECT_TRUE(record.Untouched());
  EXPECT_TRUE(DesktopUnchanged());
  EXPECT_EQ(q32TestLiveBuffers(), 1);

  // Applied: the wallpaper is the file's image, not the buffer's.
  ASSERT_EQ(g_pSetWallPaper(nullptr, image.c_str(), m_hBuf, m_hPal, WPOP_APPLY,
                            "entry_file.bmp", &record.params), 1);
  support::BmpHeaders bmp;
  EXPECT_TRUE(support::ReadBmpHeaders(path, &bmp));
  EXPECT_EQ(bmp.info.biWidth, 5);
  EXPECT_EQ(bmp.info.biHeight, 3);
  EXPECT_EQ(desktop::ReadText("WallPaper"), path);
  DeleteFileA(path.c_str());
  DeleteFileA(image.c_str());
}

// ---- The panel -----------------------------------------------------------------------

class PanelEntryTest : public EntryTest {
 protected:
  void SetUp() override {
    EntryTest::SetUp();
    m_hHost = CreateWindowExA(0, "STATIC", "host", WS_POPUP, 0, 0, 400, 300, nullptr, nullptr,
                              nullptr, nullptr);
    ASSERT_NE(m_hHost, nullptr);
  }
  void TearDown() override {
    DestroyWindow(m_hHost);
    EntryTest::TearDown();
  }
  HWND m_hHost = nullptr;
};

// ---- The wallpaper file's name --------------------------------------------------------

// A file in a format nobody knows: reading it gives record 4019, so a call that leaves no
// record did not read it.
std::string UnknownImageFile() {
  const std::string path = testenv::BinaryDir() + "\\entry_unknown.dat";
  const char text[] = "this is not an image file at all\n";
  testenv::WriteBytes(path, reinterpret_cast<const BYTE*>(text), sizeof text - 1);
  return path;
}

// Files whose name holds "wpname" in the places a name could reach from the Windows
// directory: C:\, the directory itself, system32 and the current directory.
std::vector<std::string> FilesNamedLikeCases() {
  std::vector<std::string> found;
  char szCurrent[MAX_PATH] = "";
  GetCurrentDirectoryA(MAX_PATH, szCurrent);
  const std::string windows = testenv::WindowsDir();
  for (const std::string& dir : {std::string("C:"), windows, windows + "\\system32",
                                 std::string(szCurrent)}) {
    const std::vector<std::string> here = support::FilesMatching(dir, "*wpname*");
    found.insert(found.end(), here.begin(), here.end());
  }
  return found;
}

void CountRecords(int* pnAll, int* pnUnknownFormat) {
  *pnAll = c32TestLogCount();
  *pnUnknownFormat = 0;
  for (int i = 0; i < *pnAll; ++i) {
    C32ERRRECORD r{};
    if (c32TestLogGet(i, &r) && r.nCode == 4019) ++*pnUnknownFormat;
  }
}

// Names that hosts use are written into the Windows directory. Any other name is refused
// before anything is read or written: -1 with no box, no record and the desktop as it
// was, from SetWallPaper with a buffer or a file and from SetJX2WallPaper; a call without
// an image does not look at the name.
TEST_F(PanelEntryTest, OnlyAPlainFileNameIsWrittenIntoTheWindowsDirectory) {
  struct Case {
    std::string name;
    bool bAccepted;
  } const cases[] = {
      // Names hosts give, and names that only look like devices.
      {"wallpaper.bmp", true}, {"LOGO.BMP", true}, {"my wpname wall paper.bmp", true},
      {" wpname leading blank.bmp", true}, {"wpname", true}, {"wpname.tile.bmp", true},
      {".wpname.bmp", true}, {"CONSOLE-wpname.bmp", true}, {"COM10-wpname.bmp", true},
      {"nul-wpname.bmp", true}, {"LPT-wpname.bmp", true}, {"COM0-wpname.bmp", true},
      {"LPT\xB9-wpname.bmp", true},
      // Out of the directory, onto another drive or a stream.
      {"..\\wpname.bmp", false}, {"../wpname.bmp", false}, {"system32\\wpname.bmp", false},
      {"system32/wpname.bmp", false}, {"\\wpname.bmp", false}, {"C:wpname.bmp", false},
      {"C:\\wpname.bmp", false}, {"\\\\server\\share\\wpname.bmp", false},
      {"wpname.bmp:stream", false}, {".", false}, {"..", false}, {"", false},
      // Characters Windows refuses in a name.
      {"wp<name.bmp", false}, {"wp>name.bmp", false}, {"wp\"name.bmp", false},
      {"wp|name.bmp", false}, {"wpname?.bmp", false}, {"wpname*.bmp", false},
      {"wp\tname.bmp", false}, {"wp\x1fname.bmp", false},
      // Names Windows stores without their trailing dot or blank.
      {"wpname.bmp.", false}, {"wpname.bmp ", false}, {"wpname...", false},
      // Devices, with or without an extension.
      {"CON", false}, {"con.bmp", false}, {"PRN.txt", false}, {"aux", false},
      {"NUL.bmp", false}, {"nul .bmp", false}, {"COM1", false}, {"com9.bmp", false},
      {"LPT1.bmp", false}, {"Lpt9", false}, {"lpt5.tar.gz", false},
      // Devices that Windows 10 and 11 add: number 0, and the superscript digits one to
      // three (code page 1252).
      {"COM0", false}, {"lpt0.bmp", false}, {"COM\xB9", false}, {"com\xB2.bmp", false},
      {"LPT\xB3.txt", false}, {"Lpt\xB9 .bmp", false},
  };
  const std::string unknown = UnknownImageFile();
  ASSERT_EQ(FilesNamedLikeCases(), std::vector<std::string>());
  for (const Case& c : cases) {
    SCOPED_TRACE("\"" + c.name + "\"");
    const std::string written = testenv::WindowsDir() + "\\" + c.name;
    const bool bExisted = FileExists(written);
    HostRecord record;
    record.Remember();
    WALLPAPERPANELINFO info = {reinterpret_cast<HWND>(0x1234), nullptr};
    std::vector<CaughtBox> boxes;
    int nBuffer, nFile, nPanel;
    int nRecordsFile, nUnknownFile, nRecordsPanel, nUnknownPanel;
    {
      BoxCatcher answer;
      c32TestLogClear();
      nFile = g_pSetWallPaper(nullptr, unknown.c_str(), 0, nullptr, WPOP_APPLY, c.name.c_str(),
                              &record.params);
      CountRecords(&nRecordsFile, &nUnknownFile);
      c32TestLogClear();
      {
        RefuseWindows refuse;
        nPanel = g_pSetJX2WallPaper(m_hHost, unknown.c_str(), 0, c.name.c_str(), &record.params,
                                    &info);
      }
      CountRecords(&nRecordsPanel, &nUnknownPanel);
      c32TestLogClear();
      nBuffer = g_pSetWallPaper(nullptr, nullptr, m_hBuf, m_hPal, WPOP_APPLY, c.name.c_str(),
                                &record.params);
      boxes = answer.Boxes();
    }
    EXPECT_TRUE(boxes.empty()) << boxes.size() << " boxes, the first \"" << boxes[0].text << "\"";
    EXPECT_EQ(nFile, -1);
    EXPECT_EQ(nPanel, -1);
    EXPECT_EQ(info.hWndPanel, reinterpret_cast<HWND>(0x1234));
    EXPECT_EQ(q32TestLiveBuffers(), 1);
    if (c.bAccepted) {
      // Read (and refused as an unknown format) under a good name.
      EXPECT_EQ(nUnknownFile, 1);
      EXPECT_EQ(nUnknownPanel, 1);
      EXPECT_EQ(nBuffer, 1);
      support::BmpHeaders bmp;
      EXPECT_TRUE(support::ReadBmpHeaders(written, &bmp)) << written;
      EXPECT_EQ(desktop::ReadText("WallPaper"), written);
      if (!bExisted) DeleteFileA(written.c_str());
      SetDesktop("1", kOldPaper);
    } else {
      EXPECT_EQ(nRecordsFile, 0) << "the image file was read";
      EXPECT_EQ(nRecordsPanel, 0) << "the image file was read";
      EXPECT_EQ(nBuffer, -1);
      EXPECT_TRUE(record.Untouched());
      EXPECT_TRUE(DesktopUnchanged());
      EXPECT_EQ(FilesNamedLikeCases(), std::vector<std::string>());
      // Without an image the name is not used.
      EXPECT_EQ(g_pSetWallPaper(nullptr, nullptr, 0, nullptr, WPOP_APPLY, c.name.c_str(),
                                &record.params), 1);
      SetDesktop("1", kOldPaper);
    }
  }
  for (const std::string& left : FilesNamedLikeCases()) DeleteFileA(left.c_str());
  DeleteFileA(unknown.c_str());
}

// A file under the wallpaper's name that is not a bitmap (the system's win.ini, a
// program, a host's own file, a directory) stays as it was, and the name is refused as
// above; a bitmap there is replaced.
TEST_F(PanelEntryTest, AFileThatIsNotABitmapIsNeverReplaced) {
  const std::string windows = testenv::WindowsDir();
  struct Case {
    const char* pszName;
    const char* pszMake;  // the file the test puts there; null: the system's own
    bool bAccepted;
  } const cases[] = {
      {"win.ini", nullptr, false},
      {"explorer.exe", nullptr, false},
      {"wp-entry-host.ini", "[host]\r\nsetting=1\r\n", false},
      {"wp-entry-empty.bmp", "", false},
      {"wp-entry-dir.bmp", "(dir)", false},
      {"wp-entry-old.bmp", "BM an older wallpaper", true},
  };
  const std::string unknown = UnknownImageFile();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszName);
    const std::string path = windows + "\\" + c.pszName;
    const bool bDirectory = c.pszMake && std::strcmp(c.pszMake, "(dir)") == 0;
    if (bDirectory) {
      ASSERT_TRUE(CreateDirectoryA(path.c_str(), nullptr));
    } else if (c.pszMake) {
      testenv::WriteBytes(path, reinterpret_cast<const BYTE*>(c.pszMake), std::strlen(c.pszMake));
    }
    ASSERT_TRUE(FileExists(path)) << "no such file in the Windows directory";
    const std::vector<BYTE> before = testenv::ReadBytes(path);
    HostRecord record;
    record.Remember();
    WALLPAPERPANELINFO info = {reinterpret_cast<HWND>(0x1234), nullptr};
    int nBuffer, nPanel, nRecordsPanel, nUnknownPanel;
    std::vector<CaughtBox> boxes;
    {
      BoxCatcher answer;
      c32TestLogClear();
      {
        RefuseWindows refuse;
        nPanel = g_pSetJX2WallPaper(m_hHost, unknown.c_str(), 0, c.pszName, &record.params,
                                    &info);
      }
      CountRecords(&nRecordsPanel, &nUnknownPanel);
      nBuffer = g_pSetWallPaper(nullptr, nullptr, m_hBuf, m_hPal, WPOP_APPLY, c.pszName,
                                &record.params);
      boxes = answer.Boxes();
    }
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(nPanel, -1);
    if (c.bAccepted) {
      EXPECT_EQ(nUnknownPanel, 1);
      EXPECT_EQ(nBuffer, 1);
      support::BmpHeaders bmp;
      ASSERT_TRUE(support::ReadBmpHeaders(path, &bmp));
      EXPECT_EQ(bmp.info.biWidth, 30);
      SetDesktop("1", kOldPaper);
    } else {
      EXPECT_EQ(nRecordsPanel, 0) << "the image file was read";
      EXPECT_EQ(nBuffer, -1);
      EXPECT_TRUE(record.Untouched());
      EXPECT_TRUE(DesktopUnchanged());
      if (bDirectory) {
        EXPECT_TRUE(GetFileAttributesA(path.c_str()) & FILE_ATTRIBUTE_DIRECTORY);
      } else if (testenv::ReadBytes(path) != before) {
        ADD_FAILURE() << "the file was replaced";
        testenv::WriteBytes(path, before);  // the prefix's own files are put back
      }
    }
    if (bDirectory) {
      RemoveDirectoryA(path.c_str());
    } else if (c.pszMake) {
      DeleteFileA(path.c_str());
    }
  }
  DeleteFileA(unknown.c_str());
}

TEST_F(PanelEntryTest, PanelThatCannotBeMadeLeavesNothingBehind) {
  const std::string tooLong(MAX_PATH, 'n');
  const std::string missing = testenv::BinaryDir() + "\\no_such_image.bmp";
  struct Case {
    const char* pszCase;
    bool bParent;
    const char* pszFile;
    bool bBuffer;
    const char* pszName;
    bool bParams;
    bool bInfo;
  } cases[] = {
      // The panel window cannot be created.
      {"buffer", true, nullptr, true, "panel.bmp", true, true},
      {"no image", true, nullptr, false, "panel.bmp", true, true},
      {"unreadable file", true, missing.c_str(), false, "panel.bmp", true, true},
      {"name too long", true, nullptr, true, tooLong.c_str(), true, true},
      {"no name", true, nullptr, true, nullptr, true, true},
      {"no parent", false, nullptr, true, "panel.bmp", true, true},
      {"no record", true, nullptr, true, "panel.bmp", false, true},
      {"no panel info", true, nullptr, true, "panel.bmp", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszCase);
    HostRecord record;
    WALLPAPERPANELINFO info = {reinterpret_cast<HWND>(0x1234), nullptr};
    int r;
    {
      RefuseWindows refuse;
      r = g_pSetJX2WallPaper(c.bParent ? m_hHost : nullptr, c.pszFile, c.bBuffer ? m_hBuf : 0,
                             c.pszName, c.bParams ? &record.params : nullptr,
                             c.bInfo ? &info : nullptr);
    }
    EXPECT_EQ(r, -1);
    EXPECT_EQ(info.hWndPanel, reinterpret_cast<HWND>(0x1234));
    EXPECT_TRUE(record.Untouched()) << "the panel writes nothing into the record";
    EXPECT_EQ(q32TestLiveBuffers(), 1);
    EXPECT_EQ(GetWindow(m_hHost, GW_CHILD), nullptr);
  }
  EXPECT_TRUE(DesktopUnchanged());
}

}  // namespace
