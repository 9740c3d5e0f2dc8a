// A fixture base whose every case must end holding as many image buffers as it began
// with. Derived fixtures that override SetUp or TearDown call these too.
#pragma once
#include <gtest/gtest.h>

#include "q32base_testing.h"

namespace support {

class BufferLeakTest : public ::testing::Test {
 protected:
  void SetUp() override { m_nLiveBuffers = q32TestLiveBuffers(); }
  void TearDown() override {
    EXPECT_EQ(q32TestLiveBuffers(), m_nLiveBuffers) << "buffers left behind";
  }

 private:
  int m_nLiveBuffers = 0;
};

}  // namespace support
