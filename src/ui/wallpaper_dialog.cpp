// The modal "Wallpaper" dialog: the user picks colour only or the image, and for the
// image centred, tiled (with flips) or at an offset, with "Fit in window"; the preview
// follows every change. The dialog edits the object it was given in place.
#include <cstring>

#include "compose/preview_geometry.h"
#include "platform/instance.h"
#include "q32comm.h"
#include "ui/controls.h"
#include "ui/dialog_core.h"
#include "ui/dialog_state.h"
#include "ui/dialogs.h"
#include "ui/image_modes.h"
#include "ui/placeholder.h"
#include "resources/resource.h"
#include "wallpaper/wallpaper.h"

namespace {

// The help file beside the module, opened at the dialog's topic.
const char kHelpFile[] = "db.hlp >d";
constexpr DWORD kHelpContext = 1000;

// Dialog results.
constexpr INT_PTR kResultOk = 1;
constexpr INT_PTR kResultCancel = 0;
constexpr INT_PTR kResultFailed = -1;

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
    StartWithColorOnly(hDlg, wall);
    CheckRadioButton(hDlg, IDC_WP_CENTER, IDC_WP_USERDEF, IDC_WP_CENTER);
    EnableDisplayControls(hDlg, FALSE, TRUE, FALSE);
    g_nDlgLastMode = WPMODE_CENTER;
    return;
  }
  const ImageMode& mode = ImageModeOf(nShown);
  CheckRadioButton(hDlg, IDC_WP_COLORONLY, IDC_WP_USEIMAGE, IDC_WP_USEIMAGE);
  EnableDisplayControls(hDlg, TRUE, mode.nMode == WPMODE_CENTER, mode.nMode == WPMODE_USER);
  CheckRadioButton(hDlg, IDC_WP_CENTER, IDC_WP_USERDEF, mode.nRadioId);
  CheckFlipAndFit(hDlg, wall);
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
  SetupOffsetFields(hDlg, *pWall);
  ShowSettings(hDlg, *pWall);
  try {
    RECT rcPreview = {};
    RECT rcColorBox = {};
    TakePlaceholderRect(hDlg, IDC_WP_PREVIEW, &rcPreview);
    TakePlaceholderRect(hDlg, IDC_WP_COLORBOXES, &rcColorBox);
    pWall->InitDialogGeometry(hDlg, rcPreview, rcColorBox);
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
    if (!ValidateOffsets(hDlg, wall)) return;
  }
  EndWith(hDlg, wall, kResultOk);
}

// Center, Tile or User defined: the button is checked as its click arrives, and what the
// mode needs of the flips and offsets is enabled.
void OnImageMode(HWND hDlg, CWallPaper& wall, const ImageMode& mode) {
  // A placed image starts where the fields say, each one the range accepts.
  if (mode.bOffsets) ReadOffsetsAsTyped(hDlg, wall);
  g_nDlgLastMode = wall.m_nMode = mode.nMode;
  const bool bChecked = IsChecked(hDlg, mode.nRadioId);
  EnableFlipControls(hDlg, bChecked == mode.bFlips);
  EnableOffsetControls(hDlg, bChecked == mode.bOffsets);
  wall.UpdatePreview(TRUE);
}

void OnColorOnly(HWND hDlg, CWallPaper& wall) {
  EnableDisplayControls(hDlg, IsChecked(hDlg, IDC_WP_USEIMAGE), TRUE, FALSE);
  ChooseColorOnly(wall);
}

void OnUseImage(HWND hDlg, CWallPaper& wall) {
  if (!IsChecked(hDlg, IDC_WP_USEIMAGE)) return;
  const ImageMode& mode = ImageModeOf(g_nDlgLastMode);
  EnableDisplayControls(hDlg, TRUE, mode.nMode == WPMODE_CENTER, mode.nMode == WPMODE_USER);
  ChooseImage(wall, g_nDlgLastMode);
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
void OnOffsetChanged(HWND hDlg, CWallPaper& wall, int nId, int nCode) {
  if (g_bDlgBusy || nCode != EN_CHANGE) return;
  const CDlgBusy busy;
  TakeTypedOffset(hDlg, wall, nId);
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

void OnCommand(HWND hDlg, CWallPaper* pWall, int nId, int nCode) {
  // Help needs no object; the other commands act on it, and after OK or Cancel there is
  // none.
  if (nId == IDC_WP_HELP) {
    OnHelp(hDlg);
    return;
  }
  if (!pWall) return;
  CWallPaper& wall = *pWall;
  switch (nId) {
    case IDC_WP_XOFFSET:
    case IDC_WP_YOFFSET: OnOffsetChanged(hDlg, wall, nId, nCode); break;
    case IDOK: OnOk(hDlg, wall); break;
    case IDCANCEL: EndWith(hDlg, wall, kResultCancel); break;
    case IDC_WP_CENTER:
    case IDC_WP_TILE:
    case IDC_WP_USERDEF: OnImageMode(hDlg, wall, *ImageModeOfButton(nId)); break;
    case IDC_WP_COLORONLY: OnColorOnly(hDlg, wall); break;
    case IDC_WP_USEIMAGE: OnUseImage(hDlg, wall); break;
    case IDC_WP_FLIPHORZ: OnFlip(wall, WPFLIP_HORZ); break;
    case IDC_WP_FLIPVERT: OnFlip(wall, WPFLIP_VERT); break;
    case IDC_WP_FIT: OnFit(hDlg, wall); break;
    default: break;
  }
}

// ---- Routing -------------------------------------------------------------------------

INT_PTR Route(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  if (uMsg == WM_INITDIALOG) return OnInitDialog(hDlg, reinterpret_cast<CWallPaper*>(lParam));
  // Before WM_INITDIALOG, and after OK, Cancel or a failed one, the dialog has no object.
  CWallPaper* pWall = g_pDlgWallPaper;
  switch (uMsg) {
    case WM_COMMAND:
      OnCommand(hDlg, pWall, LOWORD(wParam), HIWORD(wParam));
      return TRUE;
    case WM_PAINT:
      PaintPreview(hDlg, pWall);
      return FALSE;
    case WM_ACTIVATE:
      RepaintOnActivation(hDlg, wParam);
      return FALSE;
    case WM_SYSCOLORCHANGE:
      if (pWall) FollowSysColors(*pWall);
      return FALSE;
    case WM_WININICHANGE:
      if (pWall) FollowPattern(*pWall);
      return FALSE;
    default:
      return FALSE;
  }
}

}  // namespace

INT_PTR CALLBACK WallPaperDlgProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  return RouteGuarded(Route, hDlg, uMsg, wParam, lParam);
}
