#include "ui/controls.h"

#include <commctrl.h>

#include "dc_scopes.h"
#include "owned_handle.h"
#include "ui/warning.h"
#include "q32comm.h"
#include "ui/numeric.h"
#include "resources/resource.h"

namespace {

// Groups in the order their controls are acted on.
const int kFlipControls[] = {IDC_WP_FLIPHORZ, IDC_WP_FLIPVERT};
const int kOffsetControls[] = {IDC_WP_XOFFSET, IDC_WP_XSPIN, IDC_WP_XLABEL,
                               IDC_WP_YOFFSET, IDC_WP_YSPIN, IDC_WP_YLABEL};
const int kDialogDisplayControls[] = {IDC_WP_DISPLAY, IDC_WP_CENTER, IDC_WP_TILE,
                                      IDC_WP_USERDEF};
const int kPanelDisplayControls[] = {IDC_WP_DISPLAYLIST, IDC_WP_DISPLAY};
// Every panel control but Help and Close; the placeholders are gone by then and the
// colour boxes are shown on their own.
const int kPanelImageControls[] = {
    IDC_WP_COLORONLY, IDC_WP_USEIMAGE, IDC_WP_FLIPHORZ, IDC_WP_FLIPVERT,
    IDC_WP_FIT,       IDC_WP_XSPIN,    IDC_WP_YSPIN,    IDC_WP_XOFFSET,
    IDC_WP_YOFFSET,   IDC_WP_XLABEL,   IDC_WP_YLABEL,   IDC_WP_APPLY,
    IDC_WP_DISPLAY,   IDC_WP_DISPLAYLIST};

// The longest text field that ValidateNumericField reads.
constexpr int kFieldText = 128;

void EnableControl(HWND hDlg, int nId, BOOL bEnable) {
  if (HWND h = GetDlgItem(hDlg, nId)) EnableWindow(h, bEnable);
}

void ShowControl(HWND hDlg, int nId, int nCmdShow) {
  if (HWND h = GetDlgItem(hDlg, nId)) ShowWindow(h, nCmdShow);
}

template <size_t N>
void EnableGroup(HWND hDlg, const int (&ids)[N], BOOL bEnable) {
  for (int id : ids) EnableControl(hDlg, id, bEnable);
}

template <size_t N>
void ShowGroup(HWND hDlg, const int (&ids)[N], int nCmdShow) {
  for (int id : ids) ShowControl(hDlg, id, nCmdShow);
}

}  // namespace

void SetupNumericField(HWND hDlg, int nEditId, int nCompanion1, int nCompanion2,
                       int nSpinId, int nValue, int nLow, int nHigh, BOOL bEnable) {
  if (nCompanion1) EnableControl(hDlg, nCompanion1, bEnable);
  if (nCompanion2) EnableControl(hDlg, nCompanion2, bEnable);
  SendDlgItemMessageA(hDlg, nEditId, EM_LIMITTEXT, NumericFieldChars(nLow, nHigh), 0);
  SetDlgItemInt(hDlg, nEditId, static_cast<UINT>(nValue), TRUE);
  EnableControl(hDlg, nEditId, bEnable);
  if (nSpinId) {
    EnableControl(hDlg, nSpinId, bEnable);
    if (nLow >= UD_MINVAL && nHigh <= UD_MAXVAL) {
      SendDlgItemMessageA(hDlg, nSpinId, UDM_SETRANGE, 0,
                          MAKELPARAM(static_cast<WORD>(nHigh), static_cast<WORD>(nLow)));
      SendDlgItemMessageA(hDlg, nSpinId, UDM_SETPOS, 0,
                          static_cast<LPARAM>(static_cast<WORD>(nValue)));
    } else {
      // A range beyond 16 bits (an image more than 32767 pixels long) takes the
      // control's 32-bit messages.
      SendDlgItemMessageA(hDlg, nSpinId, UDM_SETRANGE32, static_cast<WPARAM>(nLow),
                          static_cast<LPARAM>(nHigh));
      SendDlgItemMessageA(hDlg, nSpinId, UDM_SETPOS32, 0, static_cast<LPARAM>(nValue));
    }
  }
}

void FitNumericFieldToRange(HWND hDlg, int nEditId, int nSpinId, int nLow, int nHigh) {
  HWND hEdit = GetDlgItem(hDlg, nEditId);
  if (!hEdit) return;
  // The longest text: the sign and as many of the widest digit as the range needs.
  int nDigits = NumericFieldChars(nLow, nHigh);
  int cxText = 0;
  {
    // Measured in the field's own font; the DC goes back before the field moves.
    const CScopedDC dc(hEdit);
    const HDC hdc = dc.Get();
    if (!hdc) return;
    const CLentGdi<HFONT> font(reinterpret_cast<HFONT>(SendMessageA(hEdit, WM_GETFONT, 0, 0)));
    const CScopedSelect selected(hdc, font.Get());
    SIZE size = {};
    if (nLow < 0) {
      --nDigits;
      if (GetTextExtentPoint32A(hdc, "-", 1, &size)) cxText += size.cx;
    }
    int cxDigit = 0;
    for (char c = '0'; c <= '9'; ++c) {
      if (GetTextExtentPoint32A(hdc, &c, 1, &size) && size.cx > cxDigit) cxDigit = size.cx;
    }
    cxText += nDigits * cxDigit;
  }

  // The text area is the client area inside the margins; the control starts the text a
  // pixel into it, and the caret after the text takes one more.
  const DWORD dwMargins = static_cast<DWORD>(SendMessageA(hEdit, EM_GETMARGINS, 0, 0));
  RECT rcClient;
  GetClientRect(hEdit, &rcClient);
  const int cxNeeded = cxText + LOWORD(dwMargins) + HIWORD(dwMargins) + 2;
  const int dx = cxNeeded - rcClient.right;
  if (dx <= 0) return;
  RECT rc;
  GetWindowRect(hEdit, &rc);
  MapWindowPoints(nullptr, hDlg, reinterpret_cast<POINT*>(&rc), 2);
  MoveWindow(hEdit, rc.left, rc.top, rc.right - rc.left + dx, rc.bottom - rc.top, TRUE);
  if (HWND hSpin = nSpinId ? GetDlgItem(hDlg, nSpinId) : nullptr) {
    GetWindowRect(hSpin, &rc);
    MapWindowPoints(nullptr, hDlg, reinterpret_cast<POINT*>(&rc), 2);
    MoveWindow(hSpin, rc.left + dx, rc.top, rc.right - rc.left, rc.bottom - rc.top, TRUE);
  }
}

BOOL ValidateNumericField(HWND hDlg, int nEditId, int* pnResult, int nLow, int nHigh,
                          BOOL bShowMessage, BOOL bStrict, int nDefault) {
  char szText[kFieldText] = "";
  GetDlgItemTextA(hDlg, nEditId, szText, kFieldText);
  int nValue = 0;
  switch (EvaluateNumericText(szText, nLow, nHigh, nDefault, bStrict != FALSE, &nValue)) {
    case NumericText::kAccepted:
      *pnResult = nValue;
      return TRUE;
    case NumericText::kOutOfRange:
      if (bShowMessage) ShowWarning(IDS_WP_RANGE, nLow, nHigh);
      break;
    case NumericText::kNotANumber:
      if (bShowMessage) ShowWarning(COMMSTR_NOTANUMBER, 0, 0);
      break;
  }
  FocusAndSelect(hDlg, nEditId);
  return FALSE;
}

void FocusAndSelect(HWND hDlg, int nId) {
  HWND hCtl = GetDlgItem(hDlg, nId);
  if (!hCtl) return;
  SetFocus(hCtl);
  SendMessageA(hCtl, EM_SETSEL, 0, -1);
}

bool ReadNumericFieldInRange(HWND hDlg, int nEditId, int* pnValue, int nLow, int nHigh) {
  char szText[kFieldText] = "";
  GetDlgItemTextA(hDlg, nEditId, szText, kFieldText);
  return EvaluateNumericText(szText, nLow, nHigh, *pnValue, true, pnValue) ==
         NumericText::kAccepted;
}

void EnableFlipControls(HWND hDlg, BOOL bEnable) { EnableGroup(hDlg, kFlipControls, bEnable); }

void EnableOffsetControls(HWND hDlg, BOOL bEnable) {
  EnableGroup(hDlg, kOffsetControls, bEnable);
  // "Fit in window" has no meaning where the user places the image.
  EnableControl(hDlg, IDC_WP_FIT, !bEnable);
}

void EnableDisplayControls(HWND hDlg, BOOL bEnable, BOOL bIsCenter, BOOL bIsUser) {
  EnableGroup(hDlg, kDialogDisplayControls, bEnable);
  if (bEnable) {
    EnableFlipControls(hDlg, !bIsCenter && !bIsUser);
    EnableOffsetControls(hDlg, bIsUser);
  } else {
    EnableFlipControls(hDlg, FALSE);
    EnableOffsetControls(hDlg, FALSE);
    EnableControl(hDlg, IDC_WP_FIT, FALSE);
  }
}

void ShowFlipControls(HWND hDlg, int nCmdShow) { ShowGroup(hDlg, kFlipControls, nCmdShow); }

void ShowOffsetControls(HWND hDlg, int nCmdShow) {
  ShowGroup(hDlg, kOffsetControls, nCmdShow);
}

void ShowDisplayControls(HWND hDlg, int nCmdShow, BOOL bIsCenter, BOOL bIsUser) {
  ShowGroup(hDlg, kPanelDisplayControls, nCmdShow);
  if (nCmdShow == SW_SHOW) {
    // The flips and the offsets share one place: only the mode's group shows.
    ShowFlipControls(hDlg, !bIsCenter && !bIsUser ? SW_SHOW : SW_HIDE);
    ShowOffsetControls(hDlg, bIsUser ? SW_SHOW : SW_HIDE);
  } else {
    ShowFlipControls(hDlg, SW_HIDE);
    ShowOffsetControls(hDlg, SW_HIDE);
  }
}

void ShowImageControls(HWND hDlg, int nCmdShow) {
  ShowGroup(hDlg, kPanelImageControls, nCmdShow);
}

void InvalidateDisplayArea(HWND hDlg, HWND hTarget) {
  HWND hFlip = GetDlgItem(hDlg, IDC_WP_FLIPHORZ);
  HWND hFrame = GetDlgItem(hDlg, IDC_WP_DISPLAY);
  if (!hFlip || !hFrame) return;
  RECT rcFlip, rcFrame;
  GetWindowRect(hFlip, &rcFlip);
  GetWindowRect(hFrame, &rcFrame);
  // Into the target's client coordinates: the same as the dialog's when the dialog lies
  // at the target's client origin, and still the right area when it does not.
  POINT corners[2] = {{rcFlip.left, rcFlip.top}, {rcFrame.right, rcFrame.bottom}};
  ScreenToClient(hTarget, &corners[0]);
  ScreenToClient(hTarget, &corners[1]);
  const RECT rc = {corners[0].x, corners[0].y, corners[1].x, corners[1].y};
  RepaintBehind(hTarget, &rc);
}

void RepaintBehind(HWND hTarget, const RECT* pRect) {
  // The children too: a target that draws over them (it does not clip them) would hide
  // them until they drew themselves again.
  RedrawWindow(hTarget, pRect, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}
