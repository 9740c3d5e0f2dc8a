// Image files handed to the exported SetWallPaper of the built module, loaded the way a
// host loads it: a PNG path applied end to end, a path beside a buffer (the path wins),
// an object file, and broken files of every format refused with -1, the right record and
// nothing left behind.
#include <cstring>

#include "imageio/readers.h"
#include "objwriter.h"
#include "readertest.h"
#include "support/desktop_state.h"
#include "support/module_test.h"
#include "support/profile_setting.h"
#include "wallpaper/wallpaper.h"
#include "wallpaper_plugin.h"

namespace {

using readertest::Fixture;
using readertest::Pixels;
using readertest::ReadPixels;
using readertest::ReadResult;

constexpr char kName[] = "wp-readers-entry.bmp";

class EntryFileTest : public support::ModuleTest<readertest::ReaderTest> {
 protected:
  void SetUp() override {
    ModuleTest::SetUp();
    if (HasFatalFailure()) return;
    m_wallPath = testenv::WindowsDir() + "\\" + kName;
    DeleteFileA(m_wallPath.c_str());
  }
  void TearDown() override {
    DeleteFileA(m_wallPath.c_str());
    readertest::ReaderTest::TearDown();
  }
  int Apply(const std::string& file, HBUF32 hBuf = 0) {
    WALLPAPERPARAMS params{};
    params.nMode = WPMODE_CENTER;
    return s_module.pSetWallPaper(nullptr, file.c_str(), hBuf, nullptr, WPOP_APPLY, kName, &params);
  }
  // The wallpaper file the module wrote, read back.
  Pixels Written() {
    ReadResult read;
    read.hBuf = LoadImageFile(m_wallPath.c_str(), &read.hPal);
    return read.hBuf ? ReadPixels(read.hBuf) : Pixels();
  }

  desktop::SavedDesktop m_desktop;
  // Icon names change the host's icon setting.
  support::SavedProfileString m_iconSetting{"ICON", "Entry", "quorvin32.ini"};
  std::string m_wallPath;
};

TEST_F(EntryFileTest, APngPathIsReadAndAppliedEndToEnd) {
  ASSERT_EQ(Apply(Fixture("rgb24.png")), 1) << readertest::DescribeRecords();
  EXPECT_EQ(desktop::ReadText("WallPaper"), m_wallPath);
  const Pixels px = Written();
  ASSERT_EQ(px.nBits, 24);
  ASSERT_EQ(px.cx, 61);
  ASSERT_EQ(px.cy, 37);
  const std::vector<BYTE> ref = readertest::ReadBytes(Fixture("rgb24.png.rgb"));
  EXPECT_EQ(px.data, ref);
  EXPECT_EQ(c32TestLogCount(), 0) << readertest::DescribeRecords();
}

TEST_F(EntryFileTest, APathBesideABufferWinsAndTheBufferStaysTheHosts) {
  HBUF32 hBuf = 0;
  ASSERT_TRUE(buf32Alloc(&hBuf, 24, 50, 50, 0, 0));
  ASSERT_EQ(Apply(Fixture("rgb24.png"), hBuf), 1) << readertest::DescribeRecords();
  const Pixels px = Written();
  EXPECT_EQ(px.cx, 61);
  EXPECT_EQ(px.cy, 37);
  EXPECT_TRUE(buf32GetInfo(hBuf, nullptr)) << "the host's buffer was released";
  spyBuf32FreeRel(hBuf);
}

TEST_F(EntryFileTest, AnObjectPathIsReadReduced) {
  HBUF32 hMain = 0;
  ASSERT_TRUE(buf32Alloc(&hMain, 24, 1000, 500, 0, 0));
  readertest::ObjectSpec spec;
  spec.hMain = hMain;
  spec.nTile = 64;
  const std::string path = readertest::ScratchFile("entry.qfo");
  ASSERT_GT(readertest::WriteObject(path, spec), 0);
  spyBuf32FreeRel(hMain);
  ASSERT_EQ(Apply(path), 1) << readertest::DescribeRecords();
  const Pixels px = Written();
  EXPECT_EQ(px.cx, 125);
  EXPECT_EQ(px.cy, 63);
}

// Broken copies of small files of every format. The library refuses to describe a file
// it cannot read whole (no record from the readers); a file it does not recognise gets
// 4019, place 1.
TEST_F(EntryFileTest, BrokenFilesOfEveryFormatAreRefusedWithTheirRecord) {
  HBUF32 hMain = 0;
  ASSERT_TRUE(buf32Alloc(&hMain, 24, 300, 200, 0, 0));
  readertest::ObjectSpec spec;
  spec.hMain = hMain;
  const std::string qfo = readertest::ScratchFile("broken-seed.qfo");
  ASSERT_GT(readertest::WriteObject(qfo, spec), 0);
  spec.pszFormat = "tpl";
  spec.nTile = 64;
  const std::string tpl = readertest::ScratchFile("broken-seed.tpl");
  ASSERT_GT(readertest::WriteObject(tpl, spec), 0);
  spyBuf32FreeRel(hMain);

  struct Seed {
    std::string path;
    const char* pszExt;
  } const seeds[] = {
      {Fixture("rgb24.png"), "png"},  {Fixture("rgb24.jpeg"), "jpg"}, {Fixture("pal8.gif"), "gif"},
      {Fixture("pal8.bmp"), "bmp"},   {Fixture("cmyk.tif"), "tif"},   {Fixture("tiled.tif"), "tif"},
      {Fixture("logo.ico"), "ico"},   {qfo, "qfo"},                   {tpl, "tpl"},
  };
  enum Damage { Half, Header, FirstBytes };
  for (const Seed& seed : seeds) {
    const std::vector<BYTE> bytes = readertest::ReadBytes(seed.path);
    ASSERT_GT(bytes.size(), 64u) << seed.path;
    for (Damage damage : {Half, Header, FirstBytes}) {
      std::vector<BYTE> broken = bytes;
      int nCode = 0;
      switch (damage) {
        case Half:
          broken.resize(bytes.size() / 2);
          break;
        case Header:
          broken.resize(40);
          break;
        case FirstBytes:
          memcpy(broken.data(), "XXXX", 4);
          nCode = 4019;
          break;
      }
      const std::string path = readertest::ScratchFile(std::string("broken.") + seed.pszExt);
      readertest::WriteBytes(path, broken);
      SCOPED_TRACE(testing::Message() << seed.path << ", damage " << damage);
      c32TestLogClear();
      EXPECT_EQ(Apply(path), -1);
      // An unknown format is the module's to record; a file cut short the stand-in file
      // library's alone, as damaged, when it opens or when it reads the file.
      const std::vector<C32ERRRECORD> library = support::FileLibraryRecords();
      if (nCode) {
        EXPECT_EQ(c32TestLogCount(), 1) << readertest::DescribeRecords();
        EXPECT_TRUE(readertest::HasRecord(nCode, 4, 1)) << readertest::DescribeRecords();
      } else {
        EXPECT_EQ(support::ModuleRecords().size(), 0u) << readertest::DescribeRecords();
        ASSERT_EQ(library.size(), 1u) << readertest::DescribeRecords();
        EXPECT_EQ(library[0].nCode, Q32FILE_ERR_DAMAGED) << readertest::DescribeRecords();
      }
      EXPECT_EQ(GetFileAttributesA(m_wallPath.c_str()), INVALID_FILE_ATTRIBUTES);
      EXPECT_EQ(q32TestLiveBuffers(), 0);
      EXPECT_EQ(q32FileTestOpenBlocks(), 0);
    }
  }
}

TEST_F(EntryFileTest, ThePanelRefusesAFileThatCannotBeRead) {
  HWND hHost = CreateWindowExA(0, "STATIC", "host", WS_POPUP, 0, 0, 400, 300, nullptr, nullptr,
                               nullptr, nullptr);
  ASSERT_NE(hHost, nullptr);
  WALLPAPERPARAMS params{};
  params.nMode = WPMODE_CENTER;
  WALLPAPERPANELINFO info{};
  info.hWndPanel = reinterpret_cast<HWND>(0x1234);
  EXPECT_EQ(s_module.pSetJX2WallPaper(hHost, Fixture("unknown.dat").c_str(), 0, kName, &params, &info),
            -1);
  EXPECT_EQ(info.hWndPanel, reinterpret_cast<HWND>(0x1234)) << "the panel info was touched";
  EXPECT_TRUE(readertest::HasRecord(4019, 4, 1)) << readertest::DescribeRecords();
  DestroyWindow(hHost);
}

}  // namespace
