#include "ui/dialog_core.h"

#include <algorithm>

#include "platform/guards.h"
#include "ui/controls.h"
#include "ui/numeric.h"
#include "resources/resource.h"
#include "wallpaper/wallpaper.h"

bool IsChecked(HWND hDlg, int nId) { return IsDlgButtonChecked(hDlg, nId) == BST_CHECKED; }

namespace {

// The two offset fields with their up-down controls, X first.
struct OffsetField {
  int nEditId;
  int nSpinId;
};
const OffsetField kOffsetFields[] = {{IDC_WP_XOFFSET, IDC_WP_XSPIN}, {IDC_WP_YOFFSET, IDC_WP_YSPIN}};

}  // namespace

int& OffsetOf(CWallPaper& wall, int nId) {
  return nId == IDC_WP_XOFFSET ? wall.m_nOffsetX : wall.m_nOffsetY;
}

NumericRange OffsetFieldRange(const CWallPaper& wall, int nId) {
  // "Fit in window" has no effect on the placed image: it keeps the source's size.
  int cx = 0, cy = 0;
  if (wall.m_hSource) buf32GetWHU(wall.m_hSource, &cx, &cy, nullptr);
  return nId == IDC_WP_XOFFSET ? OffsetRange(cx, wall.m_cxScreen) : OffsetRange(cy, wall.m_cyScreen);
}

void SetupOffsetFields(HWND hDlg, CWallPaper& wall) {
  // Both fields are made wide enough for the longer range, so that they stay aligned.
  NumericRange both = {0, 0};
  for (const OffsetField& f : kOffsetFields) {
    const NumericRange range = OffsetFieldRange(wall, f.nEditId);
    int& nOffset = OffsetOf(wall, f.nEditId);
    nOffset = std::clamp(nOffset, range.nLow, range.nHigh);
    SetupNumericField(hDlg, f.nEditId, 0, 0, f.nSpinId, nOffset, range.nLow, range.nHigh, TRUE);
    both = {std::min(both.nLow, range.nLow), std::max(both.nHigh, range.nHigh)};
  }
  for (const OffsetField& f : kOffsetFields)
    FitNumericFieldToRange(hDlg, f.nEditId, f.nSpinId, both.nLow, both.nHigh);
}

void ReadOffsetsAsTyped(HWND hDlg, CWallPaper& wall) {
  // Not a number the range refused while it was typed: the object keeps its last good
  // offset, whatever way leads to OK or Apply.
  for (const OffsetField& f : kOffsetFields) {
    const NumericRange range = OffsetFieldRange(wall, f.nEditId);
    ReadNumericFieldInRange(hDlg, f.nEditId, &OffsetOf(wall, f.nEditId), range.nLow, range.nHigh);
  }
}

bool ValidateOffsets(HWND hDlg, CWallPaper& wall) {
  // Strict, with the stored offset as the default; the first field refused is reported.
  for (const OffsetField& f : kOffsetFields) {
    const NumericRange range = OffsetFieldRange(wall, f.nEditId);
    int& nOffset = OffsetOf(wall, f.nEditId);
    if (!ValidateNumericField(hDlg, f.nEditId, &nOffset, range.nLow, range.nHigh, TRUE, TRUE,
                              nOffset))
      return false;
  }
  return true;
}

bool TakeTypedOffset(HWND hDlg, CWallPaper& wall, int nId) {
  const NumericRange range = OffsetFieldRange(wall, nId);
  if (!ValidateNumericField(hDlg, nId, &OffsetOf(wall, nId), range.nLow, range.nHigh, TRUE,
                            FALSE, 0))
    return false;
  wall.UpdatePreview(TRUE);
  return true;
}

void StartWithColorOnly(HWND hDlg, CWallPaper& wall) {
  // The flip and Fit boxes start unchecked here; the object agrees with them, so that
  // returning to the image previews and applies what the boxes show.
  wall.m_wFlip = 0;
  wall.m_bFit = FALSE;
  CheckRadioButton(hDlg, IDC_WP_COLORONLY, IDC_WP_USEIMAGE, IDC_WP_COLORONLY);
}

void ChooseColorOnly(CWallPaper& wall) {
  wall.m_nMode = WPMODE_COLORONLY;
  wall.UpdatePreview(TRUE);
}

void ChooseImage(CWallPaper& wall, int nLastMode) {
  wall.m_nMode = nLastMode;
  wall.UpdatePreview(TRUE);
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
