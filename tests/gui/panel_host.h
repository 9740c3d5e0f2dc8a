// A host window of the tests' own for the embedded panel: it answers the panel's question
// before Apply as told, counts what the panel posts and sends it, paints what lies behind
// the panel and passes the system's broadcasts on, as a host does.
#pragma once
#include <windows.h>
#include <commctrl.h>

#include <string>
#include <vector>

#include "wallpaper_plugin.h"

namespace gui {

struct HostLog {
  int nClose = 0;
  int nHelp = 0;
  int nQueryApply = 0;
  int nTooltipShown = 0;
  bool bAllowApply = true;
  HWND hPanel = nullptr;
};

inline HostLog g_hostLog;

inline LRESULT CALLBACK TestHostProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  HostLog& log = g_hostLog;
  switch (uMsg) {
    case WPM_CLOSE: ++log.nClose; return 0;
    case WPM_HELP: ++log.nHelp; return 0;
    case WPM_QUERYAPPLY: ++log.nQueryApply; return log.bAllowApply ? 1 : 0;
    case WM_NOTIFY:
      if (reinterpret_cast<const NMHDR*>(lParam)->code == TTN_SHOW) ++log.nTooltipShown;
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC hdc = BeginPaint(hWnd, &ps);
      FillRect(hdc, &ps.rcPaint, GetSysColorBrush(COLOR_BTNFACE));
      EndPaint(hWnd, &ps);
      return 0;
    }
    case WM_ERASEBKGND: return 1;
    case WM_SYSCOLORCHANGE:
    case WM_SETTINGCHANGE:
      if (log.hPanel && IsWindow(log.hPanel)) SendMessageA(log.hPanel, uMsg, wParam, lParam);
      return 0;
    default: return DefWindowProcA(hWnd, uMsg, wParam, lParam);
  }
}

// The test program's one host window (top-level windows are kept few).
inline HWND TestHostWindow() {
  static HWND hWnd = [] {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = TestHostProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.lpszClassName = "WpPanelTestHost";
    RegisterClassA(&wc);
    HWND h = CreateWindowA("WpPanelTestHost", "panel host", WS_POPUP | WS_VISIBLE, 0, 0, 400, 600,
                           nullptr, nullptr, wc.hInstance, nullptr);
    SetForegroundWindow(h);
    return h;
  }();
  return hWnd;
}

// Runs the messages waiting on this thread (painting, posted notifications).
inline void Pump(DWORD ms = 0) {
  const DWORD until = GetTickCount() + ms;
  MSG msg;
  do {
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
    if (ms) Sleep(10);
  } while (ms && GetTickCount() < until);
}

}  // namespace gui
