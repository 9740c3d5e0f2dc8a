// A fixture base whose every case must end with the image buffers and the file library's
// FILEDATA32 blocks it began with, and without a temporary file of the library left
// behind in the Windows directory or in a directory the case names in TempDirs.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "buffer_leaks.h"
#include "q32file_testing.h"
#include "temp_files.h"
#include "testenv.h"

namespace support {

class FileLeakTest : public BufferLeakTest {
 protected:
  void SetUp() override {
    BufferLeakTest::SetUp();
    m_nOpenBlocks = q32FileTestOpenBlocks();
  }
  void TearDown() override {
    BufferLeakTest::TearDown();
    EXPECT_EQ(q32FileTestOpenBlocks(), m_nOpenBlocks) << "file blocks left behind";
    TempDirs().push_back(testenv::WindowsDir());
    for (const std::string& dir : TempDirs())
      EXPECT_EQ(TemporariesLeftBehind(dir), std::vector<std::string>()) << "temporary files left";
  }
  // Directories that the case writes into, besides the Windows directory.
  std::vector<std::string>& TempDirs() { return m_tempDirs; }

 private:
  int m_nOpenBlocks = 0;
  std::vector<std::string> m_tempDirs;
};

}  // namespace support
