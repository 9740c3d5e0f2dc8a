// A fixture base whose every case must end with the image buffers and the file library's
// FILEDATA32 blocks it began with.
#pragma once
#include <gtest/gtest.h>

#include "buffer_leaks.h"
#include "q32file_testing.h"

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
  }

 private:
  int m_nOpenBlocks = 0;
};

}  // namespace support
