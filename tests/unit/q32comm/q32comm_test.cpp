// The host's common services: error records, common strings, the path splitter.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "q32comm.h"
#include "q32comm_testing.h"

// Clearing first drops records left by earlier tests. Indexes start at 0, so record 1 is the
// second one and 2 is past the end; the reset is counted apart and removes no record.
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

// The limit and the returned count both leave out the terminator: a limit of 5 fills all six bytes
// of small. An unknown id returns 0 and empties the buffer, which still held the earlier text.
TEST(CommonStrings, NotANumberTextIsCutToTheLimit) {
  char buf[256];
  const int n = c32GetString(COMMSTR_NOTANUMBER, buf, 255);
  ASSERT_GT(n, 0);
  EXPECT_EQ(static_cast<int>(strlen(buf)), n);
  char small[6];
  EXPECT_EQ(c32GetString(COMMSTR_NOTANUMBER, small, 5), 5);
  EXPECT_EQ(std::string(small), std::string(buf, 5));
  EXPECT_EQ(c32GetString(12345, buf, 255), 0);
  EXPECT_STREQ(buf, "");
}

// buf is both the input and the directory output, so the split must work in place, here with no
// name wanted. A drive without a backslash stays as "C:".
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
    ASSERT_TRUE(qfdSplitPathname(buf, nullptr, buf));
    EXPECT_STREQ(buf, c.dir) << c.path;
  }
  char name[MAX_PATH];
  char dir[MAX_PATH];
  qfdSplitPathname("D:\\a\\b.txt", name, dir);
  EXPECT_STREQ(name, "b.txt");
  EXPECT_STREQ(dir, "D:\\a\\");
}
