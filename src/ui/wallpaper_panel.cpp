// The panel that the host embeds beside its image browser: the same choices as the modal
// dialog, a display list instead of radio buttons, colour boxes for the desktop colour,
// and Apply, Close and Help. It lives as long as the host likes, takes new images by
// message and owns its object until its window is destroyed.
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "compose/preview_geometry.h"
#include "platform/guards.h"
#include "platform/instance.h"
#include "ui/placeholder.h"
#include "ui/warning.h"
#include "ui/controls.h"
#include "ui/dialog_core.h"
#include "ui/dialog_state.h"
#include "ui/dialogs.h"
#include "ui/failures.h"
#include "ui/image_modes.h"
#include "ui/panel_layout.h"
#include "resources/resource.h"
#include "wallpaper/wallpaper.h"

namespace {

// The desktop colours the boxes offer, in their order (0x00BBGGRR): red, green, blue,
// yellow, magenta, cyan, black, white.
const COLORREF kBoxColors[] = {0x0000FF, 0x00FF00, 0xFF0000, 0x00FFFF,
                               0xFF00FF, 0xFFFF00, 0x000000, 0xFFFFFF};
// The boxes in two rows.
constexpr int kBoxRows = 2;

// The display list: one entry per image mode, in the mode table's order (image_modes.h),
// with the texts 302 to 304.
constexpr int kListEntries = 3;
constexpr int kListTextChars = 20;

// The owner-drawn buttons, in the order they are made.
struct PanelButton {
  COkButton CWallPaper::*pMember;
  int nId;
  COkButton::BITMAPDEFAULT nLook;
};
const PanelButton kButtons[] = {
    {&CWallPaper::m_btnApply, IDC_WP_APPLY, COkButton::BMD_TEXT},
    {&CWallPaper::m_btnClose, IDC_WP_CLOSE, COkButton::BMD_CLOSE},
    {&CWallPaper::m_btnHelp, IDC_WP_PANELHELP, COkButton::BMD_HELP},
    {&CWallPaper::m_btnColorOnly, IDC_WP_COLORONLY, COkButton::BMD_TEXT},
    {&CWallPaper::m_btnUseImage, IDC_WP_USEIMAGE, COkButton::BMD_TEXT},
    {&CWallPaper::m_btnFlipH, IDC_WP_FLIPHORZ, COkButton::BMD_TEXT},
    {&CWallPaper::m_btnFlipV, IDC_WP_FLIPVERT, COkButton::BMD_TEXT},
    {&CWallPaper::m_btnFit, IDC_WP_FIT, COkButton::BMD_TEXT},
};

// Controls drawn over the host's background: no background of their own.
const int kTransparentControls[] = {IDC_WP_COLORONLY, IDC_WP_USEIMAGE, IDC_WP_FLIPHORZ,
                                    IDC_WP_FLIPVERT,  IDC_WP_FIT,      IDC_WP_XLABEL,
                                    IDC_WP_YLABEL,    IDC_WP_PREVIEW,  IDC_WP_DISPLAY};

HWND HostOf(const CWallPaper& wall) { return wall.m_hWndParent; }

// Writes the stored offset back as text; the change it makes is the panel's own.
void WriteOffset(HWND hDlg, int nId, int nValue) {
  const CDlgBusy busy;
  char szText[16];
  std::snprintf(szText, sizeof szText, "%d", nValue);
  SetDlgItemTextA(hDlg, nId, szText);
}

// Several commands first leave colour only for the image mode last used.
void ReturnToImage(HWND hDlg, CWallPaper& wall) {
  if (g_nPanelRadio != IDC_WP_COLORONLY) return;
  CheckRadioButton(hDlg, IDC_WP_COLORONLY, IDC_WP_USEIMAGE, IDC_WP_USEIMAGE);
  ChooseImage(wall, g_nPanelLastMode);
  g_nPanelRadio = IDC_WP_USEIMAGE;
}

void ShowDisplayFor(HWND hDlg, const ImageMode& mode) {
  ShowDisplayControls(hDlg, SW_SHOW, mode.nMode == WPMODE_CENTER, mode.nMode == WPMODE_USER);
}

// ---- Set-up --------------------------------------------------------------------------

void MakeControls(HWND hDlg, CWallPaper& wall) {
  wall.m_pDlgWnd = new CWnd;  // the object's destructor detaches and deletes it
  wall.m_pDlgWnd->Attach(hDlg);
  wall.m_clrBoxes.Create(IDC_WP_COLORBOXES, wall.m_rcColorBox, wall.m_pDlgWnd, kBoxRows,
                         kBoxColors, static_cast<int>(std::size(kBoxColors)), 0);
  wall.m_clrBoxes.SetColor(wall.m_crDesktop);
  for (const PanelButton& b : kButtons)
    (wall.*b.pMember).Create(wall.m_pDlgWnd, b.nId, b.nLook, 0, nullptr);
}

void FillDisplayList(HWND hDlg, const CWallPaper& wall) {
  for (int i = 0; i < kListEntries; ++i) {
    char szText[kListTextChars] = "";
    LoadStringA(g_hInstance, IDS_WP_CENTER + i, szText, kListTextChars);
    SendDlgItemMessageA(hDlg, IDC_WP_DISPLAYLIST, CB_INSERTSTRING, i,
                        reinterpret_cast<LPARAM>(szText));
  }
  g_nPanelListIndex = ImageModeOf(wall.m_nMode).nListEntry;
  SendDlgItemMessageA(hDlg, IDC_WP_DISPLAYLIST, CB_SETCURSEL, g_nPanelListIndex, 0);
}

void ShowSettings(HWND hDlg, CWallPaper& wall) {
  if (wall.m_nMode == WPMODE_COLORONLY) {
    StartWithColorOnly(hDlg, wall);
    ShowDisplayControls(hDlg, SW_SHOW, TRUE, FALSE);
    g_nPanelLastMode = WPMODE_CENTER;
    g_nPanelRadio = IDC_WP_COLORONLY;
    return;
  }
  CheckRadioButton(hDlg, IDC_WP_COLORONLY, IDC_WP_USEIMAGE, IDC_WP_USEIMAGE);
  ShowDisplayFor(hDlg, ImageModeOf(wall.m_nMode));
  CheckFlipAndFit(hDlg, wall);
  g_nPanelRadio = IDC_WP_USEIMAGE;
}

BOOL OnInitDialog(HWND hDlg, CWallPaper* pWall) {
  if (!pWall) {
    EndDialog(hDlg, -1);
    return TRUE;
  }
  const CDlgBusy busy;
  CWallPaper& wall = *pWall;
  g_pPanelWallPaper = pWall;
  g_nPanelLastMode = wall.m_nMode;
  g_nPanelRadio = IDC_WP_USEIMAGE;
  g_nPanelListIndex = ImageModeOf(WPMODE_CENTER).nListEntry;
  try {
    SetupOffsetFields(hDlg, wall);
    // The placeholder takes the monitor picture's size at its own corner.
    if (HWND hPreview = GetDlgItem(hDlg, IDC_WP_PREVIEW)) {
      RECT rc;
      GetWindowRect(hPreview, &rc);
      POINT corner = {rc.left, rc.top};
      ScreenToClient(hDlg, &corner);
      MoveWindow(hPreview, corner.x, corner.y, kPanelPreviewSide, kPanelPreviewSide, TRUE);
    }
    wall.m_hWndDlg = hDlg;
    TakePlaceholderRect(hDlg, IDC_WP_PREVIEW, &wall.m_rcPreview);
    TakePlaceholderRect(hDlg, IDC_WP_COLORBOXES, &wall.m_rcColorBox);
    MakeControls(hDlg, wall);
    FillDisplayList(hDlg, wall);
    ShowSettings(hDlg, wall);
    wall.InitPanelGeometry();
    // The monitor picture's surround takes the panel's face colour from the start.
    wall.RefreshSysColors();
    // The size the panel was created with: its WM_SIZE came before it had an object.
    RECT rcClient;
    GetClientRect(hDlg, &rcClient);
    LayOutPanel(hDlg, wall, rcClient.right, rcClient.bottom);
    // Also for a panel created disabled: it shows its image's preview, not the no-image
    // text.
    wall.PrepareWork(FALSE);
  } catch (...) {
    // The caller still owns the object and destroys the window with it.
    g_pPanelWallPaper = nullptr;
    EndDialog(hDlg, -1);
  }
  return TRUE;
}

// ---- Commands ------------------------------------------------------------------------

void OnColorOnly(HWND hDlg, CWallPaper& wall) {
  SetFocus(GetDlgItem(hDlg, IDC_WP_COLORONLY));
  if (g_nPanelRadio != IDC_WP_USEIMAGE) return;
  ChooseColorOnly(wall);
  g_nPanelRadio = IDC_WP_COLORONLY;
}

void OnUseImage(HWND hDlg, CWallPaper& wall) {
  SetFocus(GetDlgItem(hDlg, IDC_WP_USEIMAGE));
  if (g_nPanelRadio != IDC_WP_COLORONLY) return;
  ChooseImage(wall, g_nPanelLastMode);
  g_nPanelRadio = IDC_WP_USEIMAGE;
}

void OnDisplayList(HWND hDlg, CWallPaper& wall, int nCode) {
  ReturnToImage(hDlg, wall);
  // A pick arrives as CBN_SELCHANGE, also while the list is open and follows the keys; a
  // list that closes without a pick puts its earlier entry back without one. So the entry
  // shown is taken again as the list closes.
  if (nCode != CBN_SELCHANGE && nCode != CBN_SELENDCANCEL && nCode != CBN_CLOSEUP) return;
  const int nEntry = static_cast<int>(SendDlgItemMessageA(hDlg, IDC_WP_DISPLAYLIST, CB_GETCURSEL, 0, 0));
  const ImageMode* pMode = ImageModeOfEntry(nEntry);
  if (nEntry == g_nPanelListIndex || !pMode) return;
  // A placed image starts where the fields say, each one the range accepts.
  if (pMode->bOffsets) ReadOffsetsAsTyped(hDlg, wall);
  g_nPanelLastMode = wall.m_nMode = pMode->nMode;
  if (!pMode->bFit) {
    CheckDlgButton(hDlg, IDC_WP_FIT, BST_UNCHECKED);
    wall.m_bFit = FALSE;
  }
  ShowFlipControls(hDlg, pMode->bFlips ? SW_SHOW : SW_HIDE);
  ShowOffsetControls(hDlg, pMode->bOffsets ? SW_SHOW : SW_HIDE);
  // The host repaints what the hidden controls covered: the panel erases nothing.
  InvalidateDisplayArea(hDlg, HostOf(wall));
  wall.UpdatePreview(TRUE);
  g_nPanelListIndex = nEntry;
}

void OnFlip(HWND hDlg, CWallPaper& wall, WORD wFlag) {
  ReturnToImage(hDlg, wall);
  wall.m_wFlip ^= wFlag;
  wall.UpdatePreview(TRUE);
}

void OnFit(HWND hDlg, CWallPaper& wall) {
  ReturnToImage(hDlg, wall);
  const ImageMode* pMode = ImageModeOfEntry(g_nPanelListIndex);
  if (pMode && !pMode->bFit) {
    CheckDlgButton(hDlg, IDC_WP_FIT, BST_UNCHECKED);
    wall.m_bFit = FALSE;
    ShowWarning(IDS_WP_NOTAVAILABLE, 0, 0);
    return;
  }
  wall.m_bFit = IsChecked(hDlg, IDC_WP_FIT) ? TRUE : FALSE;
  wall.UpdatePreview(TRUE);
}

// A refused entry is replaced by the last accepted value; leaving a field rewrites its
// text from the stored value.
void OnOffsetField(HWND hDlg, CWallPaper& wall, int nId, int nCode) {
  // The panel's own change of a field's text is no edit of the user's.
  if (g_bDlgBusy) return;
  ReturnToImage(hDlg, wall);
  if (nCode == EN_CHANGE) {
    const CDlgBusy busy;
    if (!TakeTypedOffset(hDlg, wall, nId)) {
      WriteOffset(hDlg, nId, OffsetOf(wall, nId));
      FocusAndSelect(hDlg, nId);
    }
  } else if (nCode == EN_KILLFOCUS) {
    WriteOffset(hDlg, nId, OffsetOf(wall, nId));
  }
}

void OnApply(HWND hDlg, CWallPaper& wall) {
  SetFocus(GetDlgItem(hDlg, IDC_WP_APPLY));
  // A panel without an image hides Apply; a click that still arrives applies nothing.
  if (!wall.m_hSource) return;
  // The host may refuse, for instance while it is busy with the image.
  if (!SendMessageA(HostOf(wall), WPM_QUERYAPPLY, 0, 0)) return;
  // Colour only applies the colour alone. The flips and Fit stay as their boxes show
  // them, so that returning to the image previews and applies what the boxes say.
  if (wall.m_nMode == WPMODE_USER && !ValidateOffsets(hDlg, wall)) return;
  const CCursorSwap wait(LoadCursor(nullptr, IDC_WAIT));
  // No host hears of this Apply: its failures are told here. A desktop that did not take
  // the change has left its record.
  if (MakeWallPaperFileOrTell(wall) && !wall.ApplyToDesktop()) TellDesktopNotTaken();
}

void OnCommand(HWND hDlg, CWallPaper& wall, int nId, int nCode) {
  // The buttons act on clicks only; the list and the fields on every notification.
  switch (nId) {
    case IDC_WP_DISPLAYLIST: OnDisplayList(hDlg, wall, nCode); return;
    case IDC_WP_XOFFSET:
    case IDC_WP_YOFFSET: OnOffsetField(hDlg, wall, nId, nCode); return;
    default: break;
  }
  if (nCode != BN_CLICKED) return;
  switch (nId) {
    case IDC_WP_CLOSE: PostMessageA(HostOf(wall), WPM_CLOSE, 0, 0); break;
    case IDC_WP_PANELHELP: PostMessageA(HostOf(wall), WPM_HELP, 0, 0); break;
    case IDC_WP_COLORONLY: OnColorOnly(hDlg, wall); break;
    case IDC_WP_USEIMAGE: OnUseImage(hDlg, wall); break;
    case IDC_WP_FLIPHORZ: OnFlip(hDlg, wall, WPFLIP_HORZ); break;
    case IDC_WP_FLIPVERT: OnFlip(hDlg, wall, WPFLIP_VERT); break;
    case IDC_WP_FIT: OnFit(hDlg, wall); break;
    case IDC_WP_APPLY: OnApply(hDlg, wall); break;
    default: break;
  }
}

// ---- Messages of the host and of the colour boxes ----------------------------------

// What the host sends with WPM_SETIMAGE: wParam non-zero, lParam a buffer of the host's;
// wParam 0, lParam a file path. Attaches it and builds its preview (painted at once for a
// buffer). False when either fails; the object then holds no image.
bool TakeImage(HWND hDlg, CWallPaper& wall, WPARAM wParam, LPARAM lParam) {
  const BOOL bBuffer = wParam != 0;
  const int bAttached =
      bBuffer ? wall.AttachBuffer(wall.m_szName, static_cast<HBUF32>(lParam), nullptr)
              : wall.AttachFile(wall.m_szName, reinterpret_cast<const char*>(lParam));
  if (!bAttached) return false;
  try {
    // Also while the panel is disabled: it shows the new image, not the no-image text.
    wall.PrepareWork(bBuffer);
  } catch (...) {
    // A buffer that was released or cannot be converted, or no memory for the preview:
    // an image the panel cannot show is not taken.
    wall.Reset();
    return false;
  }
  if (!bBuffer) InvalidateRect(hDlg, nullptr, TRUE);
  return true;
}

// 0 when the image was taken, or dropped as asked (lParam 0); -1 when it could not be
// attached, after which the panel is one without an image.
LRESULT OnSetImage(HWND hDlg, CWallPaper& wall, WPARAM wParam, LPARAM lParam) {
  const CCursorSwap wait(LoadCursor(nullptr, IDC_WAIT));
  // Also while the panel is disabled: an owned source and the old fitted tile size must
  // not outlive the image they belong to.
  wall.ReleasePreview();
  wall.Reset();
  if (!lParam) {
    wall.AttachFile(wall.m_szName, nullptr);  // attaches nothing
    ShowPanelWithoutImage(hDlg, wall);
    return 0;
  }
  if (!TakeImage(hDlg, wall, wParam, lParam)) {
    ShowPanelWithoutImage(hDlg, wall);
    return -1;
  }
  {
    // The offsets' ranges follow the new image's size; the panel's own change of their
    // text is no edit of the user's.
    const CDlgBusy busy;
    SetupOffsetFields(hDlg, wall);
  }
  ShowImageControls(hDlg, SW_SHOW);
  wall.m_clrBoxes.ShowWindow(SW_SHOW);
  const ImageMode* pListed = ImageModeOfEntry(g_nPanelListIndex);
  ShowDisplayFor(hDlg, wall.m_nMode == WPMODE_COLORONLY && pListed ? *pListed
                                                                   : ImageModeOf(wall.m_nMode));
  // Attaching went back to the system's desktop colour: the boxes mark the colour that
  // the preview and a colour-only Apply now use.
  wall.m_clrBoxes.SetColor(wall.m_crDesktop);
  // The controls shown for a moment and hidden again by the mode leave their frames
  // behind: the host paints there again, as after a change of the list.
  InvalidateDisplayArea(hDlg, HostOf(wall));
  return 0;
}

void OnColorChosen(HWND hDlg, CWallPaper& wall, COLORREF cr) {
  wall.m_crDesktop = cr;
  wall.UpdatePreview(TRUE);
  SetFocus(GetDlgItem(hDlg, IDC_WP_COLORONLY));
}

void OnColorBoxClick(HWND hDlg, CWallPaper& wall) {
  if (g_nPanelRadio != IDC_WP_USEIMAGE) return;
  CheckRadioButton(hDlg, IDC_WP_COLORONLY, IDC_WP_USEIMAGE, IDC_WP_COLORONLY);
  ChooseColorOnly(wall);
  SetFocus(GetDlgItem(hDlg, IDC_WP_COLORONLY));
  g_nPanelRadio = IDC_WP_COLORONLY;
}

void OnDestroy(CWallPaper* pWall) {
  // A panel that failed to set itself up holds no object: its creator destroys it.
  if (!pWall) return;
  g_pPanelWallPaper = nullptr;
  // Also for a disabled panel: the buffers and an owned source go with the object.
  pWall->ReleasePreview();
  pWall->Reset();
  delete pWall;
  EndPanelRun();
}

// The owner-drawn buttons draw themselves when their request is passed on.
void OnDrawItem(WPARAM wParam, LPARAM lParam) {
  const auto* pItem = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
  if (!pItem) return;
  for (const PanelButton& b : kButtons)
    if (static_cast<int>(pItem->CtlID) == b.nId) SendMessageA(pItem->hwndItem, WM_DRAWITEM, wParam, lParam);
}

INT_PTR OnCtlColor(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  const int nId = GetDlgCtrlID(reinterpret_cast<HWND>(lParam));
  for (int id : kTransparentControls) {
    if (id == nId) {
      SetBkMode(reinterpret_cast<HDC>(wParam), TRANSPARENT);
      return reinterpret_cast<INT_PTR>(GetStockObject(NULL_BRUSH));
    }
  }
  return static_cast<INT_PTR>(DefWindowProcA(hDlg, uMsg, wParam, lParam));
}

// A dialog procedure hands a message's result to its sender through DWLP_MSGRESULT.
INT_PTR ReplyToSender(HWND hDlg, LRESULT lResult) {
  SetWindowLongPtrA(hDlg, DWLP_MSGRESULT, lResult);
  return TRUE;
}

INT_PTR Route(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  if (uMsg == WM_INITDIALOG) return OnInitDialog(hDlg, reinterpret_cast<CWallPaper*>(lParam));
  // Before WM_INITDIALOG, and after a failed one, the panel has no object.
  CWallPaper* pWall = g_pPanelWallPaper;
  if (uMsg == WM_DESTROY) {
    OnDestroy(pWall);
    return FALSE;
  }
  if (!pWall) return FALSE;
  CWallPaper& wall = *pWall;
  switch (uMsg) {
    case WM_SIZE:
      LayOutPanel(hDlg, wall, LOWORD(lParam), HIWORD(lParam));
      return TRUE;
    case WM_COMMAND:
      OnCommand(hDlg, wall, LOWORD(wParam), HIWORD(wParam));
      return TRUE;
    case WPM_SETIMAGE:
      return ReplyToSender(hDlg, OnSetImage(hDlg, wall, wParam, lParam));
    case WPM_SETTIPS:
      wall.m_clrBoxes.SetUpdateTips(reinterpret_cast<CZobTip*>(lParam));
      return FALSE;
    case WPM_COLORCHOSEN:
      OnColorChosen(hDlg, wall, static_cast<COLORREF>(lParam));
      return FALSE;
    case WPM_COLORBOXCLICK:
      OnColorBoxClick(hDlg, wall);
      return FALSE;
    case WM_PAINT:
      PaintPreview(hDlg, &wall);
      return FALSE;
    case WM_ERASEBKGND:
      // The host's window shows through: it paints what lies behind the panel.
      SetBkMode(reinterpret_cast<HDC>(wParam), TRANSPARENT);
      return TRUE;
    case WM_ACTIVATE:
      RepaintOnActivation(hDlg, wParam);
      return FALSE;
    case WM_SYSCOLORCHANGE:
      FollowSysColors(wall);
      InvalidateRect(hDlg, nullptr, TRUE);
      return FALSE;
    case WM_WININICHANGE:
      FollowPattern(wall);
      return FALSE;
    case WM_DRAWITEM:
      OnDrawItem(wParam, lParam);
      return FALSE;
    case WM_NOTIFY:
      if (reinterpret_cast<const NMHDR*>(lParam)->code == TTN_SHOW) {
        SendMessageA(HostOf(wall), WM_NOTIFY, wParam, lParam);
        return TRUE;
      }
      return FALSE;
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORSTATIC:
      return OnCtlColor(hDlg, uMsg, wParam, lParam);
    default:
      return FALSE;
  }
}

}  // namespace

void ShowPanelWithoutImage(HWND hPanel, CWallPaper& wall) {
  ShowImageControls(hPanel, SW_HIDE);
  wall.m_clrBoxes.ShowWindow(SW_HIDE);
  RepaintBehind(HostOf(wall), nullptr);
}

INT_PTR CALLBACK WallPaperPanelProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  return RouteGuarded(Route, hDlg, uMsg, wParam, lParam);
}
