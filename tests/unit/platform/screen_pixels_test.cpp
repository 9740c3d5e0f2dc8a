// The primary screen in physical pixels, on a display scaled for processes that are not
// DPI-aware (the test surface plays the system's logical metrics, which Wine never
// gives): the size is read with the thread made per-monitor aware, and the thread's own
// awareness is put back.
#include <gtest/gtest.h>

#include <windows.h>

#include "platform/screen_pixels.h"
#include "platform/screen_pixels_testing.h"

namespace {

using SetContextFn = DPI_AWARENESS_CONTEXT(WINAPI*)(DPI_AWARENESS_CONTEXT);
using GetContextFn = DPI_AWARENESS_CONTEXT(WINAPI*)();
using AwarenessFn = DPI_AWARENESS(WINAPI*)(DPI_AWARENESS_CONTEXT);

template <typename Fn>
Fn User32(const char* pszName) {
  return reinterpret_cast<Fn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("user32.dll"), pszName)));
}

class ScreenPixelsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(pfnSet, nullptr);
    ASSERT_NE(pfnGet, nullptr);
    ASSERT_NE(pfnAwareness, nullptr);
    m_original = pfnSet(reinterpret_cast<DPI_AWARENESS_CONTEXT>(-1));
    pfnSet(m_original);
  }
  void TearDown() override {
    TestScaledPrimaryScreen(nullptr, nullptr);
    if (m_original) pfnSet(m_original);
  }
  DPI_AWARENESS Awareness() const { return pfnAwareness(pfnGet()); }

  const SetContextFn pfnSet = User32<SetContextFn>("SetThreadDpiAwarenessContext");
  const GetContextFn pfnGet = User32<GetContextFn>("GetThreadDpiAwarenessContext");
  const AwarenessFn pfnAwareness = User32<AwarenessFn>("GetAwarenessFromDpiAwarenessContext");

 private:
  DPI_AWARENESS_CONTEXT m_original = nullptr;
};

TEST_F(ScreenPixelsTest, AScaledDisplayGivesItsPhysicalSizeWhateverTheThreadsAwareness) {
  const SIZE logical = {2560, 1440};
  const SIZE physical = {3840, 2160};
  struct Case {
    const char* pszCase;
    DPI_AWARENESS_CONTEXT context;
    DPI_AWARENESS awareness;
  } const cases[] = {
      {"unaware host", reinterpret_cast<DPI_AWARENESS_CONTEXT>(-1), DPI_AWARENESS_UNAWARE},
      {"system-aware host", reinterpret_cast<DPI_AWARENESS_CONTEXT>(-2),
       DPI_AWARENESS_SYSTEM_AWARE},
      {"per-monitor aware host", reinterpret_cast<DPI_AWARENESS_CONTEXT>(-3),
       DPI_AWARENESS_PER_MONITOR_AWARE},
  };
  TestScaledPrimaryScreen(&logical, &physical);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszCase);
    ASSERT_NE(pfnSet(c.context), nullptr);
    ASSERT_EQ(Awareness(), c.awareness);
    const SIZE size = PrimaryScreenPixels();
    EXPECT_EQ(size.cx, physical.cx);
    EXPECT_EQ(size.cy, physical.cy);
    EXPECT_EQ(Awareness(), c.awareness) << "the thread's awareness was not put back";
  }
}

TEST_F(ScreenPixelsTest, WithoutScalingItIsTheScreenTheSystemReports) {
  // Wine gives every process the physical metrics; the display mode agrees.
  const SIZE size = PrimaryScreenPixels();
  EXPECT_EQ(size.cx, GetSystemMetrics(SM_CXSCREEN));
  EXPECT_EQ(size.cy, GetSystemMetrics(SM_CYSCREEN));
  DEVMODEW mode = {};
  mode.dmSize = sizeof mode;
  ASSERT_TRUE(EnumDisplaySettingsW(nullptr, ENUM_CURRENT_SETTINGS, &mode));
  EXPECT_EQ(static_cast<DWORD>(size.cx), mode.dmPelsWidth);
  EXPECT_EQ(static_cast<DWORD>(size.cy), mode.dmPelsHeight);
}

}  // namespace
