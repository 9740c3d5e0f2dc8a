// The host's control library: control objects whose windows the panel creates, and the
// group-frame window class "QVGBOXCTRL" that dialog templates name.
#include "commonui.h"

namespace {

const char kGroupFrameClass[] = "QVGBOXCTRL";
// Window extra bytes of the group frame: the font set with WM_SETFONT.
constexpr int kFontSlot = 0;

void PaintGroupFrame(HWND hWnd) {
  PAINTSTRUCT ps;
  HDC hdc = BeginPaint(hWnd, &ps);
  RECT rc;
  GetClientRect(hWnd, &rc);
  auto hFont = reinterpret_cast<HFONT>(GetWindowLongPtrA(hWnd, kFontSlot));
  HGDIOBJ hOldFont = SelectObject(hdc, hFont ? hFont : GetStockObject(DEFAULT_GUI_FONT));
  char szText[256];
  const int nText = GetWindowTextA(hWnd, szText, sizeof szText);
  SIZE size = {0, 0};
  GetTextExtentPoint32A(hdc, szText, nText, &size);
  // The frame runs through the middle of the caption, as a group box's does.
  RECT rcFrame = rc;
  rcFrame.top += size.cy / 2;
  DrawEdge(hdc, &rcFrame, EDGE_ETCHED, BF_RECT);
  if (nText > 0) {
    SetBkColor(hdc, GetSysColor(COLOR_BTNFACE));
    SetTextColor(hdc, GetSysColor(COLOR_BTNTEXT));
    RECT rcText = {rc.left + 8, rc.top, rc.left + 8 + size.cx + 4, rc.top + size.cy};
    ExtTextOutA(hdc, rcText.left + 2, rcText.top, ETO_OPAQUE, &rcText, szText, nText, nullptr);
  }
  SelectObject(hdc, hOldFont);
  EndPaint(hWnd, &ps);
}

LRESULT CALLBACK GroupFrameProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  switch (uMsg) {
    case WM_PAINT:
      PaintGroupFrame(hWnd);
      return 0;
    case WM_SETFONT:
      SetWindowLongPtrA(hWnd, kFontSlot, static_cast<LONG_PTR>(wParam));
      if (LOWORD(lParam)) InvalidateRect(hWnd, nullptr, TRUE);
      return 0;
    case WM_GETFONT:
      return GetWindowLongPtrA(hWnd, kFontSlot);
    case WM_NCHITTEST:
      // Clicks go to the controls inside the frame.
      return HTTRANSPARENT;
    default:
      return DefWindowProcA(hWnd, uMsg, wParam, lParam);
  }
}

void RegisterGroupFrame(HINSTANCE hInstance) {
  WNDCLASSA wc = {};
  // Global, so that dialogs of other modules find it by name.
  wc.style = CS_GLOBALCLASS | CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = GroupFrameProc;
  wc.cbWndExtra = sizeof(LONG_PTR);
  wc.hInstance = hInstance;
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.lpszClassName = kGroupFrameClass;
  RegisterClassA(&wc);
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID) {
  if (dwReason == DLL_PROCESS_ATTACH) RegisterGroupFrame(hInstance);
  if (dwReason == DLL_PROCESS_DETACH) UnregisterClassA(kGroupFrameClass, hInstance);
  return TRUE;
}

CZobTip::CZobTip() = default;
CZobTip::~CZobTip() = default;

CClrBoxes::CClrBoxes(COLORREF crCurrent) : m_crCurrent(crCurrent) {}
CClrBoxes::~CClrBoxes() = default;

COkButton::COkButton() = default;
COkButton::~COkButton() = default;
