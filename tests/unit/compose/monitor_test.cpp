// The monitor picture copied out of a module's bitmap resource 560.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "testenv.h"
#include "wallpaper/wallpaper.h"

namespace {

// This program carries the picture as its own resource 560; the file it was made from
// is the expectation (a BITMAP resource is the file without its 14-byte file header).
std::vector<BYTE> PictureFileDib() {
  std::vector<BYTE> data;
  // The name wp_monitor_picture_rc gives it in CMakeLists.txt: NAME.bmp.
  const std::string path = testenv::BinaryDir() + "\\tests\\unit\\compose\\monitor_test.bmp";
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return data;
  BYTE chunk[4096];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) data.insert(data.end(), chunk, chunk + n);
  std::fclose(f);
  return data.size() > 14 ? std::vector<BYTE>(data.begin() + 14, data.end()) : std::vector<BYTE>();
}

class MonitorBitmap : public testing::Test {
 protected:
  void TearDown() override { wp.Reset(); }
  CWallPaper wp;
};

TEST_F(MonitorBitmap, CopiesTheHostResourceIntoMovableMemory) {
  const std::vector<BYTE> dib = PictureFileDib();
  ASSERT_GT(dib.size(), 40u);
  wp.m_hHostInst = GetModuleHandleA(nullptr);
  ASSERT_EQ(wp.LoadMonitorBitmap(), 1);
  ASSERT_NE(wp.m_hMonitorDib, nullptr);
  EXPECT_GE(GlobalSize(wp.m_hMonitorDib), dib.size());
  const BYTE* p = static_cast<const BYTE*>(GlobalLock(wp.m_hMonitorDib));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(std::memcmp(p, dib.data(), dib.size()), 0);
  // A copy, not the module's read-only resource memory: the colour table can be
  // repainted.
  EXPECT_NE(static_cast<const void*>(p), static_cast<const void*>(wp.m_hMonitorDib));
  const_cast<BYTE*>(p)[40] = 0x12;
  GlobalUnlock(wp.m_hMonitorDib);

  // A second load keeps the picture held, with its change.
  const HGLOBAL hFirst = wp.m_hMonitorDib;
  EXPECT_EQ(wp.LoadMonitorBitmap(), 1);
  EXPECT_EQ(wp.m_hMonitorDib, hFirst);
  p = static_cast<const BYTE*>(GlobalLock(wp.m_hMonitorDib));
  EXPECT_EQ(p[40], 0x12);
  GlobalUnlock(wp.m_hMonitorDib);
}

TEST_F(MonitorBitmap, AModuleWithoutThePictureGivesNone) {
  wp.m_hHostInst = GetModuleHandleA("kernel32.dll");
  ASSERT_NE(wp.m_hHostInst, nullptr);
  EXPECT_EQ(wp.LoadMonitorBitmap(), 0);
  EXPECT_EQ(wp.m_hMonitorDib, nullptr);
}

}  // namespace
