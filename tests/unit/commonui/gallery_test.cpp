// The test dialog with every control of the library in it, as a person sees it: the
// capture is saved for people to look at (build/test-output/commonui_dialog.bmp).
#include "cutest.h"

namespace {

using cutest::Capture;

class Gallery : public cutest::DialogTest {};

const COLORREF kPanelColors[8] = {0x0000FF, 0x00FF00, 0xFF0000, 0x00FFFF,
                                  0xFF00FF, 0xFFFF00, 0x000000, 0xFFFFFF};

TEST_F(Gallery, EveryControlDrawnInOneDialog) {
  CClrBoxes boxes(0x00FF00);
  ASSERT_TRUE(boxes.Create(IDC_CU_BOXES, DialogRect(CU_BOXES_X, CU_BOXES_Y, CU_BOXES_W, CU_BOXES_H),
                           &parent, 2, kPanelColors, 8, 0));
  struct {
    int nId;
    COkButton::BITMAPDEFAULT nDefault;
  } const buttons[] = {
      {IDC_CU_APPLY, COkButton::BMD_TEXT}, {IDC_CU_CLOSE, COkButton::BMD_CLOSE},
      {IDC_CU_HELP, COkButton::BMD_HELP},  {IDC_CU_RADIO1, COkButton::BMD_TEXT},
      {IDC_CU_RADIO2, COkButton::BMD_TEXT}, {IDC_CU_FLIPH, COkButton::BMD_TEXT},
      {IDC_CU_FLIPV, COkButton::BMD_TEXT}, {IDC_CU_FIT, COkButton::BMD_TEXT},
      {IDC_CU_THREE, COkButton::BMD_TEXT}, {IDC_CU_MANUAL, COkButton::BMD_TEXT},
      {IDOK, COkButton::BMD_TEXT},
  };
  COkButton okButtons[sizeof buttons / sizeof buttons[0]];
  for (size_t i = 0; i < sizeof buttons / sizeof buttons[0]; ++i)
    ASSERT_TRUE(okButtons[i].Create(&parent, buttons[i].nId, buttons[i].nDefault, 0, nullptr));
  // The size the panel gives its boxes.
  const RECT rcBoxes = cutest::RectIn(boxes.GetSafeHwnd(), hDlg);
  boxes.MoveWindow(rcBoxes.left, rcBoxes.top, 130, 32);
  CheckRadioButton(hDlg, IDC_CU_RADIO1, IDC_CU_RADIO3, IDC_CU_RADIO2);
  CheckDlgButton(hDlg, IDC_CU_FLIPH, BST_CHECKED);
  CheckDlgButton(hDlg, IDC_CU_THREE, BST_INDETERMINATE);
  EnableWindow(Item(IDC_CU_MANUAL), FALSE);
  SendMessageA(hDlg, WM_CHANGEUISTATE, MAKEWPARAM(UIS_CLEAR, UISF_HIDEFOCUS | UISF_HIDEACCEL), 0);
  SetFocus(boxes.GetSafeHwnd());
  Capture shot(hDlg, hDlg);
  EXPECT_TRUE(shot.SaveBmp(testenv::BinaryDir() + "\\commonui_dialog.bmp"));
  // All at once, each control still shows: the frame above the flip boxes in the z-order
  // covers none of them, and each look drew more than a plain face.
  const COLORREF crFace = GetSysColor(COLOR_BTNFACE);
  auto drawn = [&](HWND hWnd) {
    const RECT rc = cutest::RectIn(hWnd, hDlg);
    const int nPixels = (rc.right - rc.left) * (rc.bottom - rc.top);
    return nPixels - shot.Count(rc, crFace);
  };
  EXPECT_GT(drawn(boxes.GetSafeHwnd()), 130 * 32 / 2);
  for (const auto& b : buttons) EXPECT_GT(drawn(Item(b.nId)), 40) << "control " << b.nId;
  EXPECT_GT(drawn(Item(IDC_CU_FRAME)), 200) << "the frame's lines and title";
}

}  // namespace
