// A fixture of tests that call the built wallpaper.dll as a host does: the module is
// loaded before the suite's first test and freed after its last, and each test stops at
// once when the module or one of its exports is missing.
#pragma once
#include <gtest/gtest.h>

#include "support/module.h"

namespace support {

template <class Base = ::testing::Test>
class ModuleTest : public Base {
 protected:
  static void SetUpTestSuite() { s_module = LoadWallPaperModule(); }
  static void TearDownTestSuite() {
    if (s_module.hModule) FreeLibrary(s_module.hModule);
    s_module = {};
  }
  void SetUp() override {
    ASSERT_NE(s_module.pSetWallPaper, nullptr) << "wallpaper.dll or its SetWallPaper is missing";
    ASSERT_NE(s_module.pSetJX2WallPaper, nullptr) << "wallpaper.dll's SetJX2WallPaper is missing";
    Base::SetUp();
  }

  static inline WallPaperModule s_module;
};

}  // namespace support
