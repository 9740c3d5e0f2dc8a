// The host's configuration library: the application name, reached by ordinal 15 only.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "q32cfg.h"
#include "support/profile_setting.h"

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
  WritePrivateProfileStringA("Application", "Name", nullptr, ini.c_str());
  ASSERT_TRUE(cfgGetAppName(0, name, 0, 1));
  EXPECT_STRNE(name, "");
  WritePrivateProfileStringA("Application", "Name", "Test Studio", ini.c_str());
  ASSERT_TRUE(cfgGetAppName(0, name, 0, 1));
  EXPECT_STREQ(name, "Test Studio");
}
