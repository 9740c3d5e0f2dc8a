// The host's control library: the group-frame class that dialog templates name is there
// as soon as the library is loaded.
#include <gtest/gtest.h>

#include <windows.h>

namespace {

TEST(ControlLibrary, GroupFrameClassIsRegisteredForEveryModule) {
  HMODULE hLib = LoadLibraryA("CommonUI.dll");
  ASSERT_NE(hLib, nullptr);
  // The class is global: any module's dialogs find it.
  WNDCLASSA wc = {};
  ASSERT_TRUE(GetClassInfoA(GetModuleHandleA(nullptr), "QVGBOXCTRL", &wc));
  EXPECT_TRUE(wc.style & CS_GLOBALCLASS);

  HWND hParent = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 200, 100, nullptr, nullptr,
                                 nullptr, nullptr);
  ASSERT_NE(hParent, nullptr);
  HWND hFrame = CreateWindowExA(0, "QVGBOXCTRL", "Display", WS_CHILD | WS_VISIBLE, 5, 5, 150,
                                80, hParent, nullptr, nullptr, nullptr);
  ASSERT_NE(hFrame, nullptr);
  auto hFont = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  SendMessageA(hFrame, WM_SETFONT, reinterpret_cast<WPARAM>(hFont), FALSE);
  EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageA(hFrame, WM_GETFONT, 0, 0)), hFont);
  // Clicks pass through the frame to the controls inside it.
  EXPECT_EQ(SendMessageA(hFrame, WM_NCHITTEST, 0, MAKELPARAM(20, 20)), HTTRANSPARENT);
  char szText[16];
  GetWindowTextA(hFrame, szText, sizeof szText);
  EXPECT_STREQ(szText, "Display");
  DestroyWindow(hParent);
  FreeLibrary(hLib);
}

}  // namespace
