#include "ui/dialog_core.h"

#include <algorithm>

#include "platform/guards.h"
#include "ui/controls.h"
#include "ui/resource.h"
#include "wallpaper/wallpaper.h"

bool IsChecked(HWND hDlg, int nId) { return IsDlgButtonChecked(hDlg, nId) == BST_CHECKED; }

int& OffsetOf(CWallPaper& wall, int nId) {
  return nId == IDC_WP_XOFFSET ? wall.m_nOffsetX : wall.m_nOffsetY;
}

void SetupOffsetFields(HWND hDlg, CWallPaper& wall) {
  // A host's offset beyond what the fields hold takes the nearest bound, so that the
  // fields, the preview and what OK or Apply hands on all use the same number.
  wall.m_nOffsetX = std::clamp(wall.m_nOffsetX, kOffsetLow, kOffsetHigh);
  wall.m_nOffsetY = std::clamp(wall.m_nOffsetY, kOffsetLow, kOffsetHigh);
  SetupNumericField(hDlg, IDC_WP_XOFFSET, 0, 0, IDC_WP_XSPIN, wall.m_nOffsetX, kOffsetLow,
                    kOffsetHigh, TRUE);
  SetupNumericField(hDlg, IDC_WP_YOFFSET, 0, 0, IDC_WP_YSPIN, wall.m_nOffsetY, kOffsetLow,
                    kOffsetHigh, TRUE);
  FitNumericFieldToRange(hDlg, IDC_WP_XOFFSET, IDC_WP_XSPIN, kOffsetLow, kOffsetHigh);
  FitNumericFieldToRange(hDlg, IDC_WP_YOFFSET, IDC_WP_YSPIN, kOffsetLow, kOffsetHigh);
}

void ReadOffsetsAsTyped(HWND hDlg, CWallPaper& wall) {
  // Not a number the range refused while it was typed: the object keeps its last good
  // offset, whatever way leads to OK or Apply.
  ReadNumericFieldInRange(hDlg, IDC_WP_XOFFSET, &wall.m_nOffsetX, kOffsetLow, kOffsetHigh);
  ReadNumericFieldInRange(hDlg, IDC_WP_YOFFSET, &wall.m_nOffsetY, kOffsetLow, kOffsetHigh);
}

BOOL ValidateOffsets(HWND hDlg, CWallPaper& wall) {
  // Strict, with the stored offset as the default.
  return ValidateNumericField(hDlg, IDC_WP_XOFFSET, &wall.m_nOffsetX, kOffsetLow, kOffsetHigh,
                              TRUE, TRUE, wall.m_nOffsetX) &&
         ValidateNumericField(hDlg, IDC_WP_YOFFSET, &wall.m_nOffsetY, kOffsetLow, kOffsetHigh,
                              TRUE, TRUE, wall.m_nOffsetY);
}

BOOL TakeTypedOffset(HWND hDlg, CWallPaper& wall, int nId) {
  if (!ValidateNumericField(hDlg, nId, &OffsetOf(wall, nId), kOffsetLow, kOffsetHigh, TRUE,
                            FALSE, 0))
    return FALSE;
  wall.UpdatePreview(TRUE);
  return TRUE;
}

void StartWithColorOnly(HWND hDlg, CWallPaper& wall) {
  // The flip and Fit boxes start unchecked here; the object agrees with them, so that
  // returning to the image previews and applies what the boxes show.
  wall.m_wFlip = 0;
  wall.m_bFit = FALSE;
  CheckRadioButton(hDlg, IDC_WP_COLORONLY, IDC_WP_USEIMAGE, IDC_WP_COLORONLY);
}

void CheckFlipAndFit(HWND hDlg, const CWallPaper& wall) {
  if (wall.m_wFlip & WPFLIP_HORZ) CheckDlgButton(hDlg, IDC_WP_FLIPHORZ, BST_CHECKED);
  if (wall.m_wFlip & WPFLIP_VERT) CheckDlgButton(hDlg, IDC_WP_FLIPVERT, BST_CHECKED);
  if (wall.m_bFit) CheckDlgButton(hDlg, IDC_WP_FIT, BST_CHECKED);
}

void PaintPreview(HWND hDlg, CWallPaper* pWall) {
  const CPaintScope paint(hDlg);
  if (pWall && paint.Dc()) pWall->Paint(paint.Dc());
}

void RepaintOnActivation(HWND hDlg, WPARAM wParam) {
  const WORD wState = LOWORD(wParam);
  if (wState == WA_ACTIVE || wState == WA_CLICKACTIVE) InvalidateRect(hDlg, nullptr, TRUE);
}

void FollowSysColors(CWallPaper& wall) {
  wall.RefreshSysColors();
  wall.UpdatePreview(TRUE);
}

void FollowPattern(CWallPaper& wall) {
  wall.RefreshPattern();
  wall.UpdatePreview(TRUE);
}

INT_PTR RouteGuarded(DialogRouter route, HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  try {
    return route(hDlg, uMsg, wParam, lParam);
  } catch (...) {
    return FALSE;
  }
}
