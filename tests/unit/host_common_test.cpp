// The host's common services and configuration library.
#include <gtest/gtest.h>

#include "q32cfg.h"
#include "q32comm.h"
#include "q32comm_testing.h"
#include "support/profile_setting.h"
#include "testenv.h"

#include <windows.h>

#include <string>

// Checks the error log, the common strings, the path splitter and the application-name lookup by
// calling each one directly and comparing what it hands back. The log outlives a single call, so
// its test clears it at both ends and expects both counters to be back at zero. The two
// configuration tests read an application name, and the second changes the .ini setting behind it
// between calls.
TEST(ErrorLog, KeepsRecordsInOrderAndCountsResets) {
  c32TestLogClear();
  c32SetDLLErrInfo(0, ERR_NOMEMORY, 0, UNIT_COMPOSE, 23, 1);
  c32SetDLLErrInfo(0, ERR_WRITE, 0, UNIT_IMAGEIO, 1, 2);
  c32ResetDLLErrInfo();
  ASSERT_EQ(c32TestLogCount(), 2);
  C32ERRRECORD r{};
  ASSERT_TRUE(c32TestLogGet(1, &r));
  EXPECT_EQ(r.nCode, ERR_WRITE);
  EXPECT_EQ(r.nUnit, UNIT_IMAGEIO);
  EXPECT_EQ(r.nRoutine, 1);
  EXPECT_EQ(r.nPlace, 2);
  EXPECT_FALSE(c32TestLogGet(2, &r));
  EXPECT_EQ(c32TestResetCount(), 1);
  c32TestLogClear();
  EXPECT_EQ(c32TestLogCount(), 0);
  EXPECT_EQ(c32TestResetCount(), 0);
}

TEST(CommonStrings, NotANumberTextIsCutToTheLimit) {
  char buf[256];
  // The limit leaves out the terminating zero: 255 goes with a buffer of 256, and 5 with small[6]
  // gives five characters and still a terminated string.
  const int n = c32GetString(COMMSTR_NOTANUMBER, buf, 255);
  ASSERT_GT(n, 0);
  EXPECT_EQ(static_cast<int>(strlen(buf)), n);
  char small[6];
  EXPECT_EQ(c32GetString(COMMSTR_NOTANUMBER, small, 5), 5);
  EXPECT_EQ(std::string(small), std::string(buf, 5));
  EXPECT_EQ(c32GetString(12345, buf, 255), 0);
  EXPECT_STREQ(buf, "");
}

TEST(SplitPathname, LeavesDriveAndDirectoryInPlace) {
  struct Case {
    const char* path;
    const char* dir;
  } cases[] = {
      {"C:\\Program Files\\Host\\wallpaper.dll", "C:\\Program Files\\Host\\"},
      {"C:\\wallpaper.dll", "C:\\"},
      {"C:wallpaper.dll", "C:"},
      {"wallpaper.dll", ""},
      {"\\\\server\\share\\x.dll", "\\\\server\\share\\"},
  };
  for (const Case& c : cases) {
    char buf[MAX_PATH];
    lstrcpyA(buf, c.path);
    // Input and directory output are the same buffer, so the name has to be cut off in place, and
    // a null name argument has to be accepted.
    ASSERT_TRUE(qfdSplitPathname(buf, nullptr, buf));
    EXPECT_STREQ(buf, c.dir) << c.path;
  }
  char name[MAX_PATH];
  char dir[MAX_PATH];
  qfdSplitPathname("D:\\a\\b.txt", name, dir);
  EXPECT_STREQ(name, "b.txt");
  EXPECT_STREQ(dir, "D:\\a\\");
}

// The application-name function is reached only by ordinal 15.
TEST(Config, AppNameIsExportedByOrdinalOnly) {
  HMODULE h = GetModuleHandleA("Q32cfg.dll");
  ASSERT_NE(h, nullptr);  // loaded through this program's import by ordinal
  EXPECT_EQ(GetProcAddress(h, "cfgGetAppName"), nullptr);
  auto byOrdinal = reinterpret_cast<decltype(&cfgGetAppName)>(
      reinterpret_cast<void*>(GetProcAddress(h, MAKEINTRESOURCEA(15))));
  ASSERT_NE(byOrdinal, nullptr);
  char viaOrdinal[CFG_APPNAME_BYTES] = "";
  char viaImport[CFG_APPNAME_BYTES] = "";
  ASSERT_TRUE(byOrdinal(0, viaOrdinal, 0, 1));
  ASSERT_TRUE(cfgGetAppName(0, viaImport, 0, 1));
  EXPECT_STREQ(viaOrdinal, viaImport);
}

TEST(Config, AppNameFollowsTheHostSetting) {
  const std::string ini = "quorvin32.ini";
  const support::SavedProfileString saved("Application", "Name", ini.c_str());

  char name[CFG_APPNAME_BYTES];
  // A null value deletes the key, so the next call finds no Name there and must still supply some
  // text.
  WritePrivateProfileStringA("Application", "Name", nullptr, ini.c_str());
  ASSERT_TRUE(cfgGetAppName(0, name, 0, 1));
  EXPECT_STRNE(name, "");
  WritePrivateProfileStringA("Application", "Name", "Test Studio", ini.c_str());
  // The new value must show at once; a name kept from the call above would fail here.
  ASSERT_TRUE(cfgGetAppName(0, name, 0, 1));
  EXPECT_STREQ(name, "Test Studio");
}
