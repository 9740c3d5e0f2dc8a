// CZobTip: its tooltip window and the tools on it.
#include <cstring>

#include "cutest.h"

namespace {

// Attaches the fixture's top window to a CWnd, since Create takes its owner in that form.
class ZobTipTest : public cutest::DialogTest {
 protected:
  void SetUp() override {
    cutest::DialogTest::SetUp();
    top.Attach(s_hTop);
  }
  void TearDown() override {
    // Lets go of the handle first, so top no longer holds it while the base fixture cleans up.
    top.Detach();
    cutest::DialogTest::TearDown();
  }
  // Asks the tooltip control itself, so the count doesn't rest on the object's own bookkeeping.
  static int Count(HWND hTips) { return static_cast<int>(SendMessageA(hTips, TTM_GETTOOLCOUNT, 0, 0)); }

  CWnd top;
};

TEST_F(ZobTipTest, CreateMakesOneTooltipWindowOwnedByTheOwner) {
  CZobTip tips;
  EXPECT_EQ(tips.GetSafeHwnd(), nullptr);
  EXPECT_FALSE(tips.AddTool(hDlg, 1, {0, 0, 10, 10}, "early")) << "no window yet";
  ASSERT_TRUE(tips.Create(&top));
  HWND hTips = tips.GetSafeHwnd();
  char szClass[32] = "";
  GetClassNameA(hTips, szClass, sizeof szClass);
  EXPECT_STREQ(szClass, TOOLTIPS_CLASSA);
  EXPECT_EQ(GetWindow(hTips, GW_OWNER), s_hTop);
  EXPECT_FALSE(tips.Create(&top)) << "one window per object";
  EXPECT_EQ(tips.GetSafeHwnd(), hTips);
  CZobTip ownerless;
  EXPECT_TRUE(ownerless.Create(nullptr));
}

TEST_F(ZobTipTest, ToolsAreAddedReplacedAndRemoved) {
  CZobTip tips;
  ASSERT_TRUE(tips.Create(&top));
  HWND hTips = tips.GetSafeHwnd();
  // One buffer is reused on purpose: had only the pointer been kept, the tool would now read
  // "Changed".
  char szText[16];
  std::strcpy(szText, "One");
  ASSERT_TRUE(tips.AddTool(hDlg, 1, {0, 0, 20, 20}, szText));
  std::strcpy(szText, "Changed");
  EXPECT_EQ(cutest::ToolText(hTips, hDlg, 1), "One") << "the text was copied";
  ASSERT_TRUE(tips.AddTool(hDlg, 2, {20, 0, 40, 20}, "Two"));
  EXPECT_EQ(Count(hTips), 2);
  // The same tool again replaces its text and rectangle.
  ASSERT_TRUE(tips.AddTool(hDlg, 1, {0, 20, 20, 40}, "Uno"));
  EXPECT_EQ(Count(hTips), 2);
  EXPECT_EQ(cutest::ToolText(hTips, hDlg, 1), "Uno");
  char szBuf[16] = "";
  // The message writes the text through lpszText, so a real buffer must be supplied even though
  // only the rectangle is checked. Its top went from 0 to 20.
  TOOLINFOA ti = {};
  ti.cbSize = TTTOOLINFOA_V2_SIZE;
  ti.hwnd = hDlg;
  ti.uId = 1;
  ti.lpszText = szBuf;
  ASSERT_TRUE(SendMessageA(hTips, TTM_GETTOOLINFOA, 0, reinterpret_cast<LPARAM>(&ti)));
  EXPECT_EQ(ti.rect.top, 20);
  EXPECT_EQ(ti.rect.bottom, 40);
  tips.DelTool(hDlg, 1);
  EXPECT_EQ(Count(hTips), 1);
  EXPECT_EQ(cutest::ToolText(hTips, hDlg, 2), "Two");
  tips.DelTool(hDlg, 7);  // none such: nothing happens
  EXPECT_EQ(Count(hTips), 1);
}

TEST_F(ZobTipTest, TheWindowGoesWithTheObjectOrWithItsOwner) {
  // Declared outside the block so the handle can still be tested after the destructor has run.
  HWND hTips = nullptr;
  {
    CZobTip tips;
    ASSERT_TRUE(tips.Create(&top));
    hTips = tips.GetSafeHwnd();
  }
  EXPECT_FALSE(IsWindow(hTips));
  // An owner that goes first takes the window along; the object then has none.
  CWnd owner;
  // A throwaway popup, because this owner gets destroyed and the fixture's top window must
  // survive. The system destroys owned windows along with their owner.
  owner.Attach(CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                               nullptr, nullptr));
  CZobTip tips;
  ASSERT_TRUE(tips.Create(&owner));
  hTips = tips.GetSafeHwnd();
  DestroyWindow(owner.Detach());
  EXPECT_FALSE(IsWindow(hTips));
  EXPECT_EQ(tips.GetSafeHwnd(), nullptr);
  // This can succeed only if the object dropped the dead handle, as Create refuses while a window
  // is held.
  EXPECT_TRUE(tips.Create(&top)) << "and may make another";
}

}  // namespace
