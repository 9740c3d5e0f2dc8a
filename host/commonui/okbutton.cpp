// COkButton: a dialog's button taken over, made owner drawn and subclassed. The control
// it was keeps its own click logic (capture, pushed state, BN_CLICKED); the subclass adds
// what an owner-drawn button lacks: the check state, the automatic toggling, the dialog
// code of its kind, and the drawing.
#include "commonui.h"

#include <windowsx.h>

#include "commonui_internal.h"

namespace {

// Window properties of a taken-over control: the object, and the procedure the subclass
// passes messages on to (kept while the subclass stays in a chain without its object).
const char kObjectProp[] = "CommonUI.OkButton";
const char kProcProp[] = "CommonUI.OkButtonProc";

enum Kind { kPush = 0, kCheck = 1, kRadio = 2 };

// The check box's square and the radio button's circle, and the room between it and
// the text.
constexpr int kMarkSize = 13;
constexpr int kMarkGap = 5;

BOOL IsArrowKey(WPARAM vk) { return vk == VK_LEFT || vk == VK_RIGHT || vk == VK_UP || vk == VK_DOWN; }

WNDPROC OldProc(HWND hWnd) { return reinterpret_cast<WNDPROC>(GetPropA(hWnd, kProcProp)); }

void FillWith(HDC hdc, const RECT& rc, COLORREF cr) {
  SetBkColor(hdc, cr);
  ExtTextOutA(hdc, 0, 0, ETO_OPAQUE, &rc, nullptr, 0, nullptr);
}

void FrameWith(HDC hdc, const RECT& rc, COLORREF cr) {
  const COwnedGdi<HBRUSH> brush(CreateSolidBrush(cr));
  if (brush) FrameRect(hdc, &rc, brush.Get());
}

void Polyline(HDC hdc, const POINT* pts, int n, COLORREF cr, int nWidth) {
  const COwnedGdi<HPEN> pen(CreatePen(PS_SOLID, nWidth, cr));
  const CScopedSelect sel(hdc, pen.Get());
  ::Polyline(hdc, pts, n);
}

// Text laid out in rcArea: DT_ alignment from the button's style, vertical placement by
// hand since DrawText centres single lines only. Returns the rectangle the text covers.
RECT DrawTextBlock(HDC hdc, const char* pszText, const RECT& rcArea, LONG nStyle, UINT uHorz,
                   UINT uExtra) {
  const BOOL bMulti = (nStyle & BS_MULTILINE) != 0;
  UINT uFlags = uHorz | uExtra | (bMulti ? DT_WORDBREAK : DT_SINGLELINE);
  RECT rcText = rcArea;
  DrawTextA(hdc, pszText, -1, &rcText, uFlags | DT_CALCRECT);
  const int cy = rcText.bottom - rcText.top;
  const int cx = rcText.right - rcText.left;
  const int cyArea = rcArea.bottom - rcArea.top;
  int y = rcArea.top + (cyArea - cy) / 2;
  if ((nStyle & BS_VCENTER) == BS_TOP) y = rcArea.top;
  if ((nStyle & BS_VCENTER) == BS_BOTTOM) y = rcArea.bottom - cy;
  int x = rcArea.left;
  if (uHorz == DT_CENTER) x = rcArea.left + (rcArea.right - rcArea.left - cx) / 2;
  if (uHorz == DT_RIGHT) x = rcArea.right - cx;
  RECT rcOut = {x, y, x + cx, y + cy};
  DrawTextA(hdc, pszText, -1, &rcOut, uFlags);
  return rcOut;
}

UINT HorzAlign(LONG nStyle, UINT uDefault) {
  switch (nStyle & BS_CENTER) {
    case BS_LEFT: return DT_LEFT;
    case BS_RIGHT: return DT_RIGHT;
    case BS_CENTER: return DT_CENTER;
    default: return uDefault;
  }
}

// The picture of a look in the square that fits rc, in cr.
void DrawGlyph(HDC hdc, const RECT& rc, COkButton::BITMAPDEFAULT nDefault, COLORREF cr,
               HFONT hFont) {
  const int cx = rc.right - rc.left, cy = rc.bottom - rc.top;
  const int s = (cx < cy ? cx : cy) * 3 / 5;
  if (s < 4) return;
  const int x = rc.left + (cx - s) / 2, y = rc.top + (cy - s) / 2;
  const int w = s / 6 > 2 ? s / 6 : 2;
  switch (nDefault) {
    case COkButton::BMD_OK: {
      const POINT pts[] = {{x, y + s / 2}, {x + s / 3, y + s - w}, {x + s, y + w}};
      Polyline(hdc, pts, 3, cr, w);
      break;
    }
    case COkButton::BMD_CLOSE: {
      const POINT a[] = {{x + w / 2, y + w / 2}, {x + s - w / 2, y + s - w / 2}};
      const POINT b[] = {{x + s - w / 2, y + w / 2}, {x + w / 2, y + s - w / 2}};
      Polyline(hdc, a, 2, cr, w);
      Polyline(hdc, b, 2, cr, w);
      break;
    }
    case COkButton::BMD_HELP: {
      LOGFONTA lf = {};
      GetObjectA(hFont, sizeof lf, &lf);
      lf.lfHeight = -(s * 4 / 3);
      lf.lfWidth = 0;
      lf.lfWeight = FW_BOLD;
      const COwnedGdi<HFONT> bold(CreateFontIndirectA(&lf));
      const CScopedSelect sel(hdc, bold.Get());
      SetTextColor(hdc, cr);
      RECT r = rc;
      DrawTextA(hdc, "?", 1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
      break;
    }
    default:
      break;
  }
}

// A push button: a rounded face shaded from light at the top, flatter and darker while
// pressed; a two-pixel frame in the highlight colour marks the default button.
void DrawPushFace(HDC hdc, const RECT& rc, BOOL bPressed, BOOL bDisabled, BOOL bDefault) {
  const COLORREF crFace = GetSysColor(COLOR_BTNFACE);
  const COLORREF crWhite = RGB(255, 255, 255);
  const COLORREF crShadow = GetSysColor(COLOR_BTNSHADOW);
  COLORREF crTop = commonui::Blend(crFace, crWhite, 2, 3);
  COLORREF crBottom = crFace;
  if (bPressed) {
    crTop = commonui::Blend(crFace, crShadow, 1, 2);
    crBottom = commonui::Blend(crFace, crShadow, 1, 5);
  }
  if (bDisabled) crTop = crBottom = crFace;
  const COwnedGdi<HRGN> rgn(CreateRoundRectRgn(rc.left, rc.top, rc.right + 1, rc.bottom + 1, 5, 5));
  if (!rgn) return;
  SelectClipRgn(hdc, rgn.Get());
  const int cy = rc.bottom - rc.top;
  for (int y = 0; y < cy; ++y) {
    const RECT row = {rc.left, rc.top + y, rc.right, rc.top + y + 1};
    FillWith(hdc, row, commonui::Blend(crTop, crBottom, y, cy > 1 ? cy - 1 : 1));
  }
  SelectClipRgn(hdc, nullptr);
  const COLORREF crBorder = bDisabled ? crShadow
                            : bDefault ? GetSysColor(COLOR_HIGHLIGHT)
                                       : GetSysColor(COLOR_3DDKSHADOW);
  const COwnedGdi<HBRUSH> border(CreateSolidBrush(crBorder));
  FrameRgn(hdc, rgn.Get(), border.Get(), 1, 1);
  if (bDefault && !bDisabled) {
    const COwnedGdi<HRGN> inner(
        CreateRoundRectRgn(rc.left + 1, rc.top + 1, rc.right, rc.bottom, 4, 4));
    if (inner) FrameRgn(hdc, inner.Get(), border.Get(), 1, 1);
  }
}

// A check box's square: white, or filled with the highlight colour and a white tick when
// checked; a smaller filled square when indeterminate.
void DrawCheckMark(HDC hdc, const RECT& rcBox, int nCheck, BOOL bPressed, BOOL bDisabled) {
  const COLORREF crHighlight = bDisabled ? GetSysColor(COLOR_BTNSHADOW) : GetSysColor(COLOR_HIGHLIGHT);
  COLORREF crFill = bDisabled ? GetSysColor(COLOR_BTNFACE) : GetSysColor(COLOR_WINDOW);
  if (bPressed && !bDisabled) crFill = commonui::Blend(crFill, crHighlight, 1, 4);
  if (nCheck == BST_CHECKED) crFill = crHighlight;
  FillWith(hdc, rcBox, crFill);
  FrameWith(hdc, rcBox, nCheck == BST_CHECKED ? crHighlight
                        : bDisabled            ? GetSysColor(COLOR_BTNSHADOW)
                                               : GetSysColor(COLOR_3DDKSHADOW));
  const int x = rcBox.left, y = rcBox.top, s = rcBox.right - rcBox.left;
  if (nCheck == BST_CHECKED) {
    const POINT pts[] = {{x + s / 4, y + s / 2}, {x + s * 5 / 12, y + s * 3 / 4 - 1},
                         {x + s * 3 / 4 + 1, y + s / 4}};
    Polyline(hdc, pts, 3, GetSysColor(COLOR_HIGHLIGHTTEXT), 2);
  } else if (nCheck == BST_INDETERMINATE) {
    RECT rcInner = rcBox;
    InflateRect(&rcInner, -s / 4, -s / 4);
    FillWith(hdc, rcInner, crHighlight);
  }
}

// A radio button's circle: a highlight ring around a highlight dot when checked.
void DrawRadioMark(HDC hdc, const RECT& rcBox, BOOL bChecked, BOOL bPressed, BOOL bDisabled) {
  const COLORREF crHighlight = bDisabled ? GetSysColor(COLOR_BTNSHADOW) : GetSysColor(COLOR_HIGHLIGHT);
  COLORREF crFill = bDisabled ? GetSysColor(COLOR_BTNFACE) : GetSysColor(COLOR_WINDOW);
  if (bPressed && !bDisabled) crFill = commonui::Blend(crFill, crHighlight, 1, 4);
  const COLORREF crRing = bChecked     ? crHighlight
                          : bDisabled  ? GetSysColor(COLOR_BTNSHADOW)
                                       : GetSysColor(COLOR_3DDKSHADOW);
  {
    const COwnedGdi<HPEN> pen(CreatePen(PS_SOLID, 1, crRing));
    const COwnedGdi<HBRUSH> brush(CreateSolidBrush(crFill));
    const CScopedSelect selPen(hdc, pen.Get());
    const CScopedSelect selBrush(hdc, brush.Get());
    Ellipse(hdc, rcBox.left, rcBox.top, rcBox.right, rcBox.bottom);
  }
  if (!bChecked) return;
  const int s = rcBox.right - rcBox.left;
  RECT rcDot = rcBox;
  InflateRect(&rcDot, -(s * 3 / 13), -(s * 3 / 13));
  const COwnedGdi<HPEN> pen(CreatePen(PS_SOLID, 1, crHighlight));
  const COwnedGdi<HBRUSH> brush(CreateSolidBrush(crHighlight));
  const CScopedSelect selPen(hdc, pen.Get());
  const CScopedSelect selBrush(hdc, brush.Get());
  Ellipse(hdc, rcDot.left, rcDot.top, rcDot.right, rcDot.bottom);
}

}  // namespace

struct OkButtonAccess {
  static COkButton* FromWindow(HWND hWnd) {
    return static_cast<COkButton*>(GetPropA(hWnd, kObjectProp));
  }

  static int TypeOf(const COkButton& b) {
    switch (b.m_nKind) {
      case kCheck:
        if (b.m_bThreeState) return b.m_bAuto ? BS_AUTO3STATE : BS_3STATE;
        return b.m_bAuto ? BS_AUTOCHECKBOX : BS_CHECKBOX;
      case kRadio:
        return b.m_bAuto ? BS_AUTORADIOBUTTON : BS_RADIOBUTTON;
      default:
        if ((b.m_nOldStyle & BS_TYPEMASK) == BS_OWNERDRAW) return BS_OWNERDRAW;
        return b.m_bDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
    }
  }

  // The kind of a button type; FALSE for types the library does not take over.
  static BOOL SetType(COkButton& b, LONG nType) {
    switch (nType) {
      case BS_PUSHBUTTON:
      case BS_DEFPUSHBUTTON:
      case BS_OWNERDRAW:
        b.m_nKind = kPush;
        b.m_bDefault = nType == BS_DEFPUSHBUTTON;
        b.m_bAuto = b.m_bThreeState = FALSE;
        return TRUE;
      case BS_CHECKBOX:
      case BS_AUTOCHECKBOX:
      case BS_3STATE:
      case BS_AUTO3STATE:
        b.m_nKind = kCheck;
        b.m_bAuto = nType == BS_AUTOCHECKBOX || nType == BS_AUTO3STATE;
        b.m_bThreeState = nType == BS_3STATE || nType == BS_AUTO3STATE;
        b.m_bDefault = FALSE;
        return TRUE;
      case BS_RADIOBUTTON:
      case BS_AUTORADIOBUTTON:
        b.m_nKind = kRadio;
        b.m_bAuto = nType == BS_AUTORADIOBUTTON;
        b.m_bThreeState = b.m_bDefault = FALSE;
        return TRUE;
      default:
        return FALSE;
    }
  }

  static void Invalidate(HWND hWnd) { InvalidateRect(hWnd, nullptr, FALSE); }

  // BM_SETCHECK as the control of that kind takes it: push buttons have no check state,
  // two-state boxes clamp to checked, and a radio button is a tab stop while checked.
  static void SetCheck(COkButton& b, HWND hWnd, WPARAM wState) {
    if (b.m_nKind == kPush) return;
    const int nMax = (b.m_nKind == kCheck && b.m_bThreeState) ? BST_INDETERMINATE : BST_CHECKED;
    const int nState = static_cast<int>(wState) > nMax ? nMax : static_cast<int>(wState);
    if (b.m_nKind == kRadio) {
      const LONG nStyle = GetWindowLongA(hWnd, GWL_STYLE);
      const LONG nNew = nState ? (nStyle | WS_TABSTOP) : (nStyle & ~WS_TABSTOP);
      if (nNew != nStyle) SetWindowLongA(hWnd, GWL_STYLE, nNew);
    }
    if (nState != b.m_nCheck) {
      b.m_nCheck = nState;
      Invalidate(hWnd);
    }
  }

  // The other radio buttons of hWnd's group are cleared, ours and the system's alike.
  static void ClearRadioGroup(HWND hWnd) {
    HWND hParent = GetParent(hWnd);
    if (!hParent) return;
    HWND h = hWnd;
    for (int nGuard = 0; nGuard < 1000; ++nGuard) {
      h = GetNextDlgGroupItem(hParent, h, FALSE);
      if (!h || h == hWnd) break;
      if (SendMessageA(h, WM_GETDLGCODE, 0, 0) == (DLGC_BUTTON | DLGC_RADIOBUTTON))
        SendMessageA(h, BM_SETCHECK, BST_UNCHECKED, 0);
    }
  }

  // What a click does to an automatic button, before its parent hears of it.
  static void AutoToggle(COkButton& b, HWND hWnd) {
    if (!b.m_bAuto) return;
    if (b.m_nKind == kCheck) {
      int nNext = b.m_nCheck == BST_UNCHECKED ? BST_CHECKED : BST_UNCHECKED;
      if (b.m_bThreeState && b.m_nCheck == BST_CHECKED) nNext = BST_INDETERMINATE;
      SetCheck(b, hWnd, static_cast<WPARAM>(nNext));
    } else if (b.m_nKind == kRadio) {
      SetCheck(b, hWnd, BST_CHECKED);
      ClearRadioGroup(hWnd);
    }
  }

  static BOOL OldPushed(HWND hWnd, WNDPROC pfnOld) {
    return (CallWindowProcA(pfnOld, hWnd, BM_GETSTATE, 0, 0) & BST_PUSHED) != 0;
  }

  // The owner-draw state of the control as it is now, for drawing outside WM_DRAWITEM.
  static UINT StateNow(HWND hWnd, WNDPROC pfnOld) {
    UINT uState = 0;
    if (OldPushed(hWnd, pfnOld)) uState |= ODS_SELECTED;
    if (GetFocus() == hWnd) uState |= ODS_FOCUS;
    if (!IsWindowEnabled(hWnd)) uState |= ODS_DISABLED;
    const LRESULT ui = SendMessageA(hWnd, WM_QUERYUISTATE, 0, 0);
    if (ui & UISF_HIDEFOCUS) uState |= ODS_NOFOCUSRECT;
    if (ui & UISF_HIDEACCEL) uState |= ODS_NOACCEL;
    return uState;
  }

  static void Draw(const COkButton& b, HWND hWnd, HDC hdcTarget, const RECT& rcItem, UINT uState) {
    commonui::CBackBuffer buffer(hdcTarget, rcItem);
    HDC hdc = buffer.Dc();
    const RECT rc = buffer.Rect();
    FillRect(hdc, &rc, commonui::ParentBrush(hWnd, hdc, WM_CTLCOLORBTN).Get());
    SetBkMode(hdc, TRANSPARENT);
    auto hFont = reinterpret_cast<HFONT>(SendMessageA(hWnd, WM_GETFONT, 0, 0));
    if (!hFont) hFont = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    const CScopedSelect selFont(hdc, hFont);
    char szText[256] = "";
    GetWindowTextA(hWnd, szText, sizeof szText);
    const LONG nStyle = GetWindowLongA(hWnd, GWL_STYLE);
    const BOOL bDisabled = (uState & ODS_DISABLED) != 0;
    const BOOL bPressed = (uState & ODS_SELECTED) != 0;
    const BOOL bFocus = (uState & ODS_FOCUS) && !(uState & ODS_NOFOCUSRECT);
    const COLORREF crText = GetSysColor(bDisabled ? COLOR_GRAYTEXT : COLOR_BTNTEXT);
    SetTextColor(hdc, crText);
    const UINT uExtra = (uState & ODS_NOACCEL) ? DT_HIDEPREFIX : 0;

    if (b.m_nKind == kPush) {
      DrawPushFace(hdc, rc, bPressed, bDisabled, b.m_bDefault);
      RECT rcContent = rc;
      InflateRect(&rcContent, -4, -3);
      if (bPressed) OffsetRect(&rcContent, 1, 1);
      if (b.m_nDefault != COkButton::BMD_TEXT)
        DrawGlyph(hdc, rcContent, b.m_nDefault, crText, hFont);
      else
        DrawTextBlock(hdc, szText, rcContent, nStyle, HorzAlign(nStyle, DT_CENTER), uExtra);
      if (bFocus) {
        RECT rcFocus = rc;
        InflateRect(&rcFocus, -3, -3);
        SetTextColor(hdc, RGB(0, 0, 0));
        SetBkColor(hdc, RGB(255, 255, 255));
        DrawFocusRect(hdc, &rcFocus);
      }
      return;
    }

    // Check boxes and radio buttons: the mark beside the first line of the text.
    TEXTMETRICA tm = {};
    GetTextMetricsA(hdc, &tm);
    const int nLine = tm.tmHeight > 0 ? tm.tmHeight : kMarkSize;
    const int cyRc = rc.bottom - rc.top;
    const int nMark = kMarkSize < cyRc ? kMarkSize : cyRc;
    const BOOL bMarkRight = (nStyle & BS_LEFTTEXT) != 0;
    RECT rcTextArea = rc;
    if (bMarkRight)
      rcTextArea.right -= nMark + kMarkGap;
    else
      rcTextArea.left += nMark + kMarkGap;
    RECT rcText;
    if (b.m_nDefault != COkButton::BMD_TEXT) {
      const int y = rc.top + (cyRc - nLine) / 2;
      rcText = {rcTextArea.left, y, rcTextArea.left + nLine, y + nLine};
      DrawGlyph(hdc, rcText, b.m_nDefault, crText, hFont);
    } else {
      rcText = DrawTextBlock(hdc, szText, rcTextArea, nStyle, HorzAlign(nStyle, DT_LEFT), uExtra);
    }
    const int yMark = rcText.top + (nLine - nMark) / 2;
    const int xMark = bMarkRight ? rc.right - nMark : rc.left;
    const RECT rcMark = {xMark, yMark, xMark + nMark, yMark + nMark};
    if (b.m_nKind == kCheck)
      DrawCheckMark(hdc, rcMark, b.m_nCheck, bPressed, bDisabled);
    else
      DrawRadioMark(hdc, rcMark, b.m_nCheck == BST_CHECKED, bPressed, bDisabled);
    if (bFocus && (szText[0] || b.m_nDefault != COkButton::BMD_TEXT)) {
      RECT rcFocus = rcText;
      InflateRect(&rcFocus, 1, 1);
      IntersectRect(&rcFocus, &rcFocus, &rc);
      SetTextColor(hdc, RGB(0, 0, 0));
      SetBkColor(hdc, RGB(255, 255, 255));
      DrawFocusRect(hdc, &rcFocus);
    }
  }

  static void DrawNow(const COkButton& b, HWND hWnd, HDC hdc, WNDPROC pfnOld) {
    RECT rc;
    GetClientRect(hWnd, &rc);
    Draw(b, hWnd, hdc, rc, StateNow(hWnd, pfnOld));
  }

  static LRESULT Handle(COkButton& b, HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam,
                        WNDPROC pfnOld) {
    switch (uMsg) {
      case WM_GETDLGCODE:
        if (b.m_nKind == kRadio) {
          // The dialog manager asks the button it moves the focus to by arrow key, with
          // the key's message: an automatic radio button is then checked on arrival.
          const auto* pMsg = reinterpret_cast<const MSG*>(lParam);
          b.m_bArrowFocus = pMsg && pMsg->message == WM_KEYDOWN && IsArrowKey(pMsg->wParam) &&
                            pMsg->hwnd != hWnd && GetFocus() != hWnd;
          return DLGC_BUTTON | DLGC_RADIOBUTTON;
        }
        b.m_bArrowFocus = FALSE;
        if (b.m_nKind == kPush)
          return DLGC_BUTTON | (b.m_bDefault ? DLGC_DEFPUSHBUTTON : DLGC_UNDEFPUSHBUTTON);
        return DLGC_BUTTON;

      case BM_GETCHECK:
        return b.m_nKind == kPush ? BST_UNCHECKED : b.m_nCheck;
      case BM_SETCHECK:
        SetCheck(b, hWnd, wParam);
        return 0;
      case BM_GETSTATE:
        return (CallWindowProcA(pfnOld, hWnd, uMsg, wParam, lParam) & ~3) |
               (b.m_nKind == kPush ? 0 : b.m_nCheck);
      case BM_SETSTYLE: {
        // The dialog manager moves the default between push buttons this way; the
        // control itself stays owner drawn.
        const LONG nType = static_cast<LONG>(wParam & BS_TYPEMASK);
        if (nType != BS_OWNERDRAW) SetType(b, nType);
        const LRESULT lr = CallWindowProcA(pfnOld, hWnd, uMsg,
                                           (wParam & ~static_cast<WPARAM>(BS_TYPEMASK)) | BS_OWNERDRAW,
                                           lParam);
        Invalidate(hWnd);
        return lr;
      }

      case WM_LBUTTONDBLCLK:
        // An owner-drawn button reports a double click instead of a second click; the
        // kinds taken over count it as a click, as they did (BS_NOTIFY and manual radio
        // buttons excepted).
        if (!(GetWindowLongA(hWnd, GWL_STYLE) & BS_NOTIFY) && !(b.m_nKind == kRadio && !b.m_bAuto))
          uMsg = WM_LBUTTONDOWN;
        return CallWindowProcA(pfnOld, hWnd, uMsg, wParam, lParam);
      case WM_LBUTTONUP: {
        // The control clicks when the button is still pushed and the mouse is over it.
        RECT rc;
        GetClientRect(hWnd, &rc);
        const POINT pt = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        if (OldPushed(hWnd, pfnOld) && PtInRect(&rc, pt)) AutoToggle(b, hWnd);
        return CallWindowProcA(pfnOld, hWnd, uMsg, wParam, lParam);
      }
      case WM_KEYUP:
        if (wParam == VK_SPACE && OldPushed(hWnd, pfnOld)) AutoToggle(b, hWnd);
        return CallWindowProcA(pfnOld, hWnd, uMsg, wParam, lParam);

      case WM_SETFOCUS: {
        const BOOL bArrow = b.m_bArrowFocus;
        b.m_bArrowFocus = FALSE;
        const LRESULT lr = CallWindowProcA(pfnOld, hWnd, uMsg, wParam, lParam);
        Invalidate(hWnd);
        if (bArrow && b.m_nKind == kRadio && b.m_bAuto && b.m_nCheck != BST_CHECKED) {
          AutoToggle(b, hWnd);
          SendMessageA(GetParent(hWnd), WM_COMMAND,
                       MAKEWPARAM(GetDlgCtrlID(hWnd), BN_CLICKED), reinterpret_cast<LPARAM>(hWnd));
        }
        return lr;
      }
      case WM_KILLFOCUS:
        b.m_bArrowFocus = FALSE;
        [[fallthrough]];
      case WM_ENABLE:
      case BM_SETSTATE:
      case WM_SETTEXT:
      case WM_SETFONT:
      case WM_UPDATEUISTATE: {
        const LRESULT lr = CallWindowProcA(pfnOld, hWnd, uMsg, wParam, lParam);
        Invalidate(hWnd);
        return lr;
      }

      case WM_DRAWITEM: {
        const auto* pDis = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        if (pDis && pDis->CtlType == ODT_BUTTON && pDis->hwndItem == hWnd) {
          Draw(b, hWnd, pDis->hDC, pDis->rcItem, pDis->itemState);
          b.m_bDrawnInPaint = TRUE;
          return TRUE;
        }
        return CallWindowProcA(pfnOld, hWnd, uMsg, wParam, lParam);
      }
      case WM_PAINT:
      case WM_PRINTCLIENT: {
        // The control asks its parent to draw it; a parent that does not pass the request
        // back leaves the drawing to this fallback.
        b.m_bDrawnInPaint = FALSE;
        const LRESULT lr = CallWindowProcA(pfnOld, hWnd, uMsg, wParam, lParam);
        if (FromWindow(hWnd) != &b || b.m_bDrawnInPaint) return lr;
        if (uMsg == WM_PRINTCLIENT || wParam) {
          DrawNow(b, hWnd, reinterpret_cast<HDC>(wParam), pfnOld);
        } else {
          const CScopedDC dc(hWnd);
          if (dc.Get()) DrawNow(b, hWnd, dc.Get(), pfnOld);
        }
        return lr;
      }
      case WM_ERASEBKGND:
        return 1;  // drawing covers every pixel

      case WM_NCDESTROY: {
        const LRESULT lr = CallWindowProcA(pfnOld, hWnd, uMsg, wParam, lParam);
        RemovePropA(hWnd, kObjectProp);
        RemovePropA(hWnd, kProcProp);
        b.m_hWnd = nullptr;
        return lr;
      }
      default:
        return CallWindowProcA(pfnOld, hWnd, uMsg, wParam, lParam);
    }
  }

  static LRESULT CALLBACK SubclassProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    WNDPROC pfnOld = OldProc(hWnd);
    if (!pfnOld) return DefWindowProcA(hWnd, uMsg, wParam, lParam);
    try {
      COkButton* p = FromWindow(hWnd);
      if (!p) {
        // The object gave the control back while another subclass sat above this one.
        if (uMsg == WM_NCDESTROY) RemovePropA(hWnd, kProcProp);
        return CallWindowProcA(pfnOld, hWnd, uMsg, wParam, lParam);
      }
      return Handle(*p, hWnd, uMsg, wParam, lParam, pfnOld);
    } catch (...) {
      return 0;
    }
  }

  static void Release(COkButton& b) {
    HWND hWnd = b.m_hWnd;
    b.m_hWnd = nullptr;
    if (!hWnd || !IsWindow(hWnd) || FromWindow(hWnd) != &b) return;
    RemovePropA(hWnd, kObjectProp);
    const LONG nStyle = GetWindowLongA(hWnd, GWL_STYLE);
    SetWindowLongA(hWnd, GWL_STYLE, (nStyle & ~BS_TYPEMASK) | TypeOf(b));
    if (reinterpret_cast<WNDPROC>(GetWindowLongPtrA(hWnd, GWLP_WNDPROC)) == SubclassProc) {
      SetWindowLongPtrA(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(b.m_pfnOldProc));
      RemovePropA(hWnd, kProcProp);
    }
    if (b.m_nKind != kPush) CallWindowProcA(b.m_pfnOldProc, hWnd, BM_SETCHECK, b.m_nCheck, 0);
    InvalidateRect(hWnd, nullptr, TRUE);
  }
};

COkButton::COkButton() = default;

COkButton::~COkButton() { OkButtonAccess::Release(*this); }

BOOL COkButton::Create(CWnd* pParent, UINT nId, BITMAPDEFAULT nDefault, int /*nReserved*/,
                       HINSTANCE /*hInst*/) {
  HWND hParent = pParent ? pParent->GetSafeHwnd() : nullptr;
  if (m_hWnd || !hParent) return FALSE;
  HWND hWnd = GetDlgItem(hParent, static_cast<int>(nId));
  // A control still carrying a procedure of ours (given back while another subclass sat
  // above it) is not taken again: the two would pass messages to each other.
  if (!hWnd || OkButtonAccess::FromWindow(hWnd) || OldProc(hWnd)) return FALSE;
  char szClass[16] = "";
  GetClassNameA(hWnd, szClass, sizeof szClass);
  if (lstrcmpiA(szClass, "Button") != 0) return FALSE;
  const LONG nStyle = GetWindowLongA(hWnd, GWL_STYLE);
  if (!OkButtonAccess::SetType(*this, nStyle & BS_TYPEMASK)) return FALSE;
  m_nOldStyle = nStyle;
  m_nDefault = (nDefault >= BMD_TEXT && nDefault <= BMD_HELP) ? nDefault : BMD_TEXT;
  m_nCheck = m_nKind == kPush ? BST_UNCHECKED
                              : static_cast<int>(SendMessageA(hWnd, BM_GETCHECK, 0, 0));
  m_bArrowFocus = FALSE;
  if (!SetPropA(hWnd, kObjectProp, this)) return FALSE;
  m_pfnOldProc = reinterpret_cast<WNDPROC>(GetWindowLongPtrA(hWnd, GWLP_WNDPROC));
  if (!SetPropA(hWnd, kProcProp, reinterpret_cast<HANDLE>(m_pfnOldProc))) {
    RemovePropA(hWnd, kObjectProp);
    return FALSE;
  }
  m_hWnd = hWnd;
  SetWindowLongPtrA(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(OkButtonAccess::SubclassProc));
  SetWindowLongA(hWnd, GWL_STYLE, (nStyle & ~BS_TYPEMASK) | BS_OWNERDRAW);
  InvalidateRect(hWnd, nullptr, TRUE);
  return TRUE;
}

int COkButton::GetCheck() const { return m_nKind == kPush ? BST_UNCHECKED : m_nCheck; }
