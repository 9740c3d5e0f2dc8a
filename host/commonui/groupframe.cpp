// The group-frame window class "QVGBOXCTRL": an etched frame with the window text as its
// title. It lies above the controls it surrounds in a dialog's z-order, so it paints its
// frame and title only, never its inside, and lets every click through.
#include "commonui_internal.h"

namespace commonui {
namespace {

const char kGroupFrameClass[] = "QVGBOXCTRL";
// Window extra bytes: the font set with WM_SETFONT.
constexpr int kFontSlot = 0;
// The title starts this far from the frame's left edge, with this much room either side.
constexpr int kTitleIndent = 8;
constexpr int kTitlePad = 2;

// The font set with WM_SETFONT, or the stock one: either way not the frame's to delete.
CLentGdi<HFONT> FrameFont(HWND hWnd) {
  auto hFont = reinterpret_cast<HFONT>(GetWindowLongPtrA(hWnd, kFontSlot));
  return CLentGdi<HFONT>(hFont ? hFont : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)));
}

// Where the title goes, in the frame's client coordinates; empty without a title.
RECT TitleRect(HWND hWnd, HDC hdc, char* pszText, int cchText, int* pnText) {
  *pnText = GetWindowTextA(hWnd, pszText, cchText);
  SIZE size = {0, 0};
  const CScopedSelect font(hdc, FrameFont(hWnd).Get());
  GetTextExtentPoint32A(hdc, *pnText ? pszText : "M", *pnText ? *pnText : 1, &size);
  if (*pnText == 0) return {kTitleIndent, 0, kTitleIndent, size.cy};
  return {kTitleIndent, 0, kTitleIndent + size.cx + 2 * kTitlePad, size.cy};
}

void DrawGroupFrame(HWND hWnd, HDC hdc) {
  RECT rc;
  GetClientRect(hWnd, &rc);
  char szText[256];
  int nText = 0;
  const RECT rcTitle = TitleRect(hWnd, hdc, szText, sizeof szText, &nText);
  const CScopedSelect font(hdc, FrameFont(hWnd).Get());
  // The parent picks the title's colours and background as for a static control.
  BOOL bHollow = FALSE;
  const HBRUSH hBrush = ParentBrush(hWnd, hdc, WM_CTLCOLORSTATIC, &bHollow).Get();
  if (!IsWindowEnabled(hWnd)) SetTextColor(hdc, GetSysColor(COLOR_GRAYTEXT));
  const int nSavedDc = SaveDC(hdc);
  if (nText > 0) {
    if (!bHollow) FillRect(hdc, &rcTitle, hBrush);
    ExcludeClipRect(hdc, rcTitle.left, rcTitle.top, rcTitle.right, rcTitle.bottom);
  }
  // The frame runs through the middle of the title, as a group box's does.
  RECT rcFrame = rc;
  rcFrame.top += (rcTitle.bottom - rcTitle.top) / 2;
  DrawEdge(hdc, &rcFrame, EDGE_ETCHED, BF_RECT);
  RestoreDC(hdc, nSavedDc);
  if (nText > 0) {
    if (bHollow) SetBkMode(hdc, TRANSPARENT);
    TextOutA(hdc, rcTitle.left + kTitlePad, rcTitle.top, szText, nText);
  }
}

// Where the frame lies, in its parent, redrawn from behind: the frame never erases.
void RedrawBehind(HWND hWnd) {
  HWND hParent = GetParent(hWnd);
  if (!hParent) return;
  RECT rc;
  GetWindowRect(hWnd, &rc);
  MapWindowPoints(nullptr, hParent, reinterpret_cast<POINT*>(&rc), 2);
  RedrawWindow(hParent, &rc, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

// The title's old pixels belong to whatever lies behind the frame: that redraws them.
void RedrawTitleArea(HWND hWnd) {
  HWND hParent = GetParent(hWnd);
  RECT rc;
  {
    const CScopedDC dc(hWnd);
    if (!dc.Get()) return;
    char szText[256];
    int nText = 0;
    rc = TitleRect(hWnd, dc.Get(), szText, sizeof szText, &nText);
  }
  RECT rcClient;
  GetClientRect(hWnd, &rcClient);
  rc.right = rcClient.right;
  if (hParent) {
    MapWindowPoints(hWnd, hParent, reinterpret_cast<POINT*>(&rc), 2);
    RedrawWindow(hParent, &rc, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
  } else {
    InvalidateRect(hWnd, &rc, FALSE);
  }
}

LRESULT HandleGroupFrame(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  switch (uMsg) {
    case WM_PAINT: {
      const CPaintScope paint(hWnd);
      if (paint.Dc()) DrawGroupFrame(hWnd, paint.Dc());
      return 0;
    }
    case WM_PRINTCLIENT:
      DrawGroupFrame(hWnd, reinterpret_cast<HDC>(wParam));
      return 0;
    case WM_ERASEBKGND:
      // The inside shows what lies behind the frame.
      return 1;
    case WM_SETFONT:
      SetWindowLongPtrA(hWnd, kFontSlot, static_cast<LONG_PTR>(wParam));
      if (LOWORD(lParam)) RedrawTitleArea(hWnd);
      return 0;
    case WM_GETFONT:
      return GetWindowLongPtrA(hWnd, kFontSlot);
    case WM_SETTEXT: {
      RedrawTitleArea(hWnd);  // the old title's extent
      const LRESULT lr = DefWindowProcA(hWnd, uMsg, wParam, lParam);
      RedrawTitleArea(hWnd);
      return lr;
    }
    case WM_ENABLE:
      RedrawTitleArea(hWnd);
      return 0;
    case WM_WINDOWPOSCHANGED: {
      // The system redraws what the frame uncovered; what it now covers still holds the
      // old lines, which only what lies behind can paint over.
      const auto* pPos = reinterpret_cast<const WINDOWPOS*>(lParam);
      if (pPos && (pPos->flags & (SWP_NOMOVE | SWP_NOSIZE)) != (SWP_NOMOVE | SWP_NOSIZE))
        RedrawBehind(hWnd);
      return DefWindowProcA(hWnd, uMsg, wParam, lParam);
    }
    case WM_NCHITTEST:
      // Clicks go to the controls inside the frame.
      return HTTRANSPARENT;
    case WM_GETDLGCODE:
      return DLGC_STATIC;
    default:
      return DefWindowProcA(hWnd, uMsg, wParam, lParam);
  }
}

LRESULT CALLBACK GroupFrameProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  try {
    return HandleGroupFrame(hWnd, uMsg, wParam, lParam);
  } catch (...) {
    return 0;
  }
}

}  // namespace

void RegisterGroupFrame(HINSTANCE hInstance) {
  WNDCLASSA wc = {};
  // Global, so that dialogs of other modules find it by name.
  wc.style = CS_GLOBALCLASS;
  wc.lpfnWndProc = GroupFrameProc;
  wc.cbWndExtra = sizeof(LONG_PTR);
  wc.hInstance = hInstance;
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  wc.lpszClassName = kGroupFrameClass;
  RegisterClassA(&wc);
}

void UnregisterGroupFrame(HINSTANCE hInstance) { UnregisterClassA(kGroupFrameClass, hInstance); }

}  // namespace commonui
