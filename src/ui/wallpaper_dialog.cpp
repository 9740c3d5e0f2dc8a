// The modal "Wallpaper" dialog: the user picks colour only or the image, and for the
// image centred, tiled (with flips) or at an offset, with "Fit in window"; the preview
// follows every change. The dialog edits the object it was given in place.
#include <algorithm>
#include <cstring>

#include "compose/preview_geometry.h"
#include "platform/guards.h"
#include "platform/instance.h"
#include "q32comm.h"
#include "ui/controls.h"
#include "ui/dialog_state.h"
#include "ui/dialogs.h"
#include "ui/resource.h"
#include "wallpaper/wallpaper.h"

namespace {

// Both offset fields take -2000 to 2000 pixels.
constexpr int kOffsetLow = -2000;
constexpr int kOffsetHigh = 2000;

// The help file beside the module, opened at the dialog's topic.
const char kHelpFile[] = "db.hlp >d";
constexpr DWORD kHelpContext = 1000;

// Dialog results.
constexpr INT_PTR kResultOk = 1;
constexpr INT_PTR kResultCancel = 0;
constexpr INT_PTR kResultFailed = -1;

bool IsChecked(HWND hDlg, int nId) { return IsDlgButtonChecked(hDlg, nId) == BST_CHECKED; }

// Ends the dialog and forgets its object; the preview buffers go first, the source
// stays with the caller.
void EndWith(HWND hDlg, CWallPaper& wall, INT_PTR nResult) {
  wall.ReleasePreview();
  g_pDlgWallPaper = nullptr;
  EndDialog(hDlg, nResult);
}

// ---- Set-up --------------------------------------------------------------------------

void ShowSettings(HWND hDlg, CWallPaper& wall) {
  // A mode beyond the four is written as a centred image, so it shows as one.
  const int nShown = PreviewMode(wall.m_nMode);
  if (nShown == WPMODE_COLORONLY) {
    // The flip and Fit boxes start unchecked here; the object agrees with them, so that
    // returning to the image previews and applies what the boxes show.
    wall.m_wFlip = 0;
    wall.m_bFit = FALSE;
    CheckRadioButton(hDlg, IDC_WP_COLORONLY, IDC_WP_USEIMAGE, IDC_WP_COLORONLY);
    CheckRadioButton(hDlg, IDC_WP_CENTER, IDC_WP_USERDEF, IDC_WP_CENTER);
    EnableDisplayControls(hDlg, FALSE, TRUE, FALSE);
    g_nDlgLastMode = WPMODE_CENTER;
    return;
  }
  CheckRadioButton(hDlg, IDC_WP_COLORONLY, IDC_WP_USEIMAGE, IDC_WP_USEIMAGE);
  EnableDisplayControls(hDlg, TRUE, nShown == WPMODE_CENTER, nShown == WPMODE_USER);
  CheckRadioButton(hDlg, IDC_WP_CENTER, IDC_WP_USERDEF, IDC_WP_CENTER - 1 + nShown);
  if (wall.m_wFlip & WPFLIP_HORZ) CheckDlgButton(hDlg, IDC_WP_FLIPHORZ, BST_CHECKED);
  if (wall.m_wFlip & WPFLIP_VERT) CheckDlgButton(hDlg, IDC_WP_FLIPVERT, BST_CHECKED);
  if (wall.m_bFit) CheckDlgButton(hDlg, IDC_WP_FIT, BST_CHECKED);
}

BOOL OnInitDialog(HWND hDlg, CWallPaper* pWall) {
  NoteModalDialogStarted();
  if (!pWall) {
    EndDialog(hDlg, kResultFailed);
    return TRUE;
  }
  const CDlgBusy busy;
  g_pDlgWallPaper = pWall;
  g_nDlgLastMode = pWall->m_nMode;
  // A host's offset beyond what the fields hold takes the nearest bound, so that the
  // fields, the preview and the record after OK all show the same number.
  pWall->m_nOffsetX = std::clamp(pWall->m_nOffsetX, kOffsetLow, kOffsetHigh);
  pWall->m_nOffsetY = std::clamp(pWall->m_nOffsetY, kOffsetLow, kOffsetHigh);
  SetupNumericField(hDlg, IDC_WP_XOFFSET, 0, 0, IDC_WP_XSPIN, pWall->m_nOffsetX, kOffsetLow,
                    kOffsetHigh, TRUE);
  SetupNumericField(hDlg, IDC_WP_YOFFSET, 0, 0, IDC_WP_YSPIN, pWall->m_nOffsetY, kOffsetLow,
                    kOffsetHigh, TRUE);
  FitNumericFieldToRange(hDlg, IDC_WP_XOFFSET, IDC_WP_XSPIN, kOffsetLow, kOffsetHigh);
  FitNumericFieldToRange(hDlg, IDC_WP_YOFFSET, IDC_WP_YSPIN, kOffsetLow, kOffsetHigh);
  ShowSettings(hDlg, *pWall);
  try {
    pWall->InitDialogGeometry(hDlg);
    pWall->PrepareWork(FALSE);
  } catch (...) {
    g_pDlgWallPaper = nullptr;
    EndDialog(hDlg, kResultFailed);
  }
  return TRUE;
}

// ---- Commands ------------------------------------------------------------------------

void OnOk(HWND hDlg, CWallPaper& wall) {
  if (wall.m_nMode == WPMODE_COLORONLY) {
    wall.m_wFlip = 0;
    wall.m_bFit = FALSE;
  } else if (wall.m_nMode == WPMODE_USER) {
    // The values reached the object while they were typed; a field that holds none
    // keeps the dialog open.
    if (!ValidateNumericField(hDlg, IDC_WP_XOFFSET, &wall.m_nOffsetX, kOffsetLow, kOffsetHigh,
                              TRUE, TRUE, wall.m_nOffsetX) ||
        !ValidateNumericField(hDlg, IDC_WP_YOFFSET, &wall.m_nOffsetY, kOffsetLow, kOffsetHigh,
                              TRUE, TRUE, wall.m_nOffsetY))
      return;
  }
  EndWith(hDlg, wall, kResultOk);
}

void OnCenter(HWND hDlg, CWallPaper& wall) {
  g_nDlgLastMode = wall.m_nMode = WPMODE_CENTER;
  EnableFlipControls(hDlg, !IsChecked(hDlg, IDC_WP_CENTER));
  EnableOffsetControls(hDlg, !IsChecked(hDlg, IDC_WP_CENTER));
  wall.UpdatePreview(TRUE);
}

void OnTile(HWND hDlg, CWallPaper& wall) {
  g_nDlgLastMode = wall.m_nMode = WPMODE_TILE;
  EnableFlipControls(hDlg, IsChecked(hDlg, IDC_WP_TILE));
  EnableOffsetControls(hDlg, !IsChecked(hDlg, IDC_WP_TILE));
  wall.UpdatePreview(TRUE);
}

void OnUserDefined(HWND hDlg, CWallPaper& wall) {
  // The fields' numbers as they stand, but not one the range refused while it was typed:
  // the object keeps its last good offset, whatever way leads to OK.
  ReadNumericFieldInRange(hDlg, IDC_WP_XOFFSET, &wall.m_nOffsetX, kOffsetLow, kOffsetHigh);
  ReadNumericFieldInRange(hDlg, IDC_WP_YOFFSET, &wall.m_nOffsetY, kOffsetLow, kOffsetHigh);
  g_nDlgLastMode = wall.m_nMode = WPMODE_USER;
  EnableFlipControls(hDlg, !IsChecked(hDlg, IDC_WP_USERDEF));
  EnableOffsetControls(hDlg, IsChecked(hDlg, IDC_WP_USERDEF));
  wall.UpdatePreview(TRUE);
}

void OnColorOnly(HWND hDlg, CWallPaper& wall) {
  wall.m_nMode = WPMODE_COLORONLY;
  EnableDisplayControls(hDlg, IsChecked(hDlg, IDC_WP_USEIMAGE), TRUE, FALSE);
  wall.UpdatePreview(TRUE);
}

void OnUseImage(HWND hDlg, CWallPaper& wall) {
  if (!IsChecked(hDlg, IDC_WP_USEIMAGE)) return;
  wall.m_nMode = g_nDlgLastMode;
  const int nShown = PreviewMode(g_nDlgLastMode);
  EnableDisplayControls(hDlg, TRUE, nShown == WPMODE_CENTER, nShown == WPMODE_USER);
  wall.UpdatePreview(TRUE);
}

void OnFlip(CWallPaper& wall, WORD wFlag) {
  wall.m_wFlip ^= wFlag;
  wall.UpdatePreview(TRUE);
}

void OnFit(HWND hDlg, CWallPaper& wall) {
  wall.m_bFit = IsChecked(hDlg, IDC_WP_FIT) ? TRUE : FALSE;
  wall.UpdatePreview(TRUE);
}

// Every keystroke is checked at once; a refused text keeps the last good offset.
void OnOffsetChanged(HWND hDlg, int nId, int nCode) {
  if (g_bDlgBusy || nCode != EN_CHANGE) return;
  const CDlgBusy busy;
  CWallPaper* pWall = g_pDlgWallPaper;
  if (!pWall) return;
  int* pnOffset = nId == IDC_WP_XOFFSET ? &pWall->m_nOffsetX : &pWall->m_nOffsetY;
  if (ValidateNumericField(hDlg, nId, pnOffset, kOffsetLow, kOffsetHigh, TRUE, FALSE, 0))
    pWall->UpdatePreview(TRUE);
}

void OnHelp(HWND hDlg) {
  char szPath[MAX_PATH];
  const DWORD n = GetModuleFileNameA(g_hInstance, szPath, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return;
  qfdSplitPathname(szPath, nullptr, szPath);
  // A module folder too long for the help file's name beside it opens nothing.
  if (std::strlen(szPath) + sizeof kHelpFile > MAX_PATH) return;
  std::strcat(szPath, kHelpFile);
  WinHelpA(hDlg, szPath, HELP_CONTEXT, kHelpContext);
}

void OnCommand(HWND hDlg, int nId, int nCode) {
  // Commands that need the dialog's object find it; after OK or Cancel there is none.
  if (nId == IDC_WP_HELP) {
    OnHelp(hDlg);
    return;
  }
  if (nId == IDC_WP_XOFFSET || nId == IDC_WP_YOFFSET) {
    OnOffsetChanged(hDlg, nId, nCode);
    return;
  }
  CWallPaper* pWall = g_pDlgWallPaper;
  if (!pWall) return;
  CWallPaper& wall = *pWall;
  switch (nId) {
    case IDOK: OnOk(hDlg, wall); break;
    case IDCANCEL: EndWith(hDlg, wall, kResultCancel); break;
    case IDC_WP_CENTER: OnCenter(hDlg, wall); break;
    case IDC_WP_TILE: OnTile(hDlg, wall); break;
    case IDC_WP_USERDEF: OnUserDefined(hDlg, wall); break;
    case IDC_WP_COLORONLY: OnColorOnly(hDlg, wall); break;
    case IDC_WP_USEIMAGE: OnUseImage(hDlg, wall); break;
    case IDC_WP_FLIPHORZ: OnFlip(wall, WPFLIP_HORZ); break;
    case IDC_WP_FLIPVERT: OnFlip(wall, WPFLIP_VERT); break;
    case IDC_WP_FIT: OnFit(hDlg, wall); break;
    default: break;
  }
}

// ---- Other messages ------------------------------------------------------------------

void OnPaint(HWND hDlg) {
  const CPaintScope paint(hDlg);
  if (g_pDlgWallPaper && paint.Dc()) g_pDlgWallPaper->Paint(paint.Dc());
}

void OnActivate(HWND hDlg, WPARAM wParam) {
  const WORD wState = LOWORD(wParam);
  if (wState == WA_ACTIVE || wState == WA_CLICKACTIVE) InvalidateRect(hDlg, nullptr, TRUE);
}

void OnSysColorChange() {
  if (!g_pDlgWallPaper) return;
  g_pDlgWallPaper->RefreshSysColors();
  g_pDlgWallPaper->UpdatePreview(TRUE);
}

void OnWinIniChange() {
  if (!g_pDlgWallPaper) return;
  g_pDlgWallPaper->RefreshPattern();
  g_pDlgWallPaper->UpdatePreview(TRUE);
}

INT_PTR Route(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  switch (uMsg) {
    case WM_INITDIALOG:
      return OnInitDialog(hDlg, reinterpret_cast<CWallPaper*>(lParam));
    case WM_COMMAND:
      OnCommand(hDlg, LOWORD(wParam), HIWORD(wParam));
      return TRUE;
    case WM_PAINT:
      OnPaint(hDlg);
      return FALSE;
    case WM_ACTIVATE:
      OnActivate(hDlg, wParam);
      return FALSE;
    case WM_SYSCOLORCHANGE:
      OnSysColorChange();
      return FALSE;
    case WM_WININICHANGE:
      OnWinIniChange();
      return FALSE;
    default:
      return FALSE;
  }
}

}  // namespace

INT_PTR CALLBACK WallPaperDlgProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  // No exception may leave a window procedure: it would end the host's process. The
  // dialog stays open; the busy flag has been put back by its scope.
  try {
    return Route(hDlg, uMsg, wParam, lParam);
  } catch (...) {
    return FALSE;
  }
}
