// A minimal host window for the embedded panel, as the tests, the fuzz and monkey runs and
// the benchmarks need one: it answers the panel's question before Apply as told, counts
// what the panel posts and sends it, paints what lies behind the panel (which erases
// nothing of its own) and passes the system's broadcasts on to it, as a host must. The
// reference host (wphost) shows a real host's window of its own instead.
#pragma once
#include <windows.h>
#include <commctrl.h>

#include <functional>

#include "wallpaper_plugin.h"

namespace hostcall {

// What the host was told and what it answers.
struct PanelHostLog {
  int nClose = 0;         // WPM_CLOSE posted
  int nHelp = 0;          // WPM_HELP posted
  int nQueryApply = 0;    // WPM_QUERYAPPLY sent
  int nTooltipShown = 0;  // TTN_SHOW passed on
  bool bAllowApply = true;  // the answer to WPM_QUERYAPPLY
  HWND hPanel = nullptr;    // the panel the broadcasts go to
};

class PanelHostWindow {
 public:
  // A window of its own class; not shown until the caller shows it, unless dwStyle has
  // WS_VISIBLE.
  PanelHostWindow(const char* pszTitle, DWORD dwStyle, int cx, int cy) {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = Proc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.lpszClassName = kClass;
    RegisterClassA(&wc);  // fails harmlessly for a second window: the class stands
    m_hWnd = CreateWindowA(kClass, pszTitle, dwStyle, 0, 0, cx, cy, nullptr, nullptr,
                           wc.hInstance, this);
  }
  ~PanelHostWindow() {
    if (m_hWnd && IsWindow(m_hWnd)) DestroyWindow(m_hWnd);
  }
  PanelHostWindow(const PanelHostWindow&) = delete;
  PanelHostWindow& operator=(const PanelHostWindow&) = delete;

  HWND Get() const { return m_hWnd; }
  PanelHostLog& Log() { return m_log; }

  // Called as the panel asks before its Apply, before the answer goes back.
  void OnQueryApply(std::function<void()> fn) { m_onQueryApply = std::move(fn); }
  // Called for every other message; true when it answered it (with *pResult).
  void OnOtherMessage(std::function<bool(UINT, WPARAM, LPARAM, LRESULT*)> fn) {
    m_onOther = std::move(fn);
  }

 private:
  static constexpr char kClass[] = "WpHostcallPanelHost";

  static LRESULT CALLBACK Proc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    if (uMsg == WM_NCCREATE) {
      const auto* pCreate = reinterpret_cast<const CREATESTRUCTA*>(lParam);
      SetWindowLongPtrA(hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(pCreate->lpCreateParams));
    }
    auto* self = reinterpret_cast<PanelHostWindow*>(GetWindowLongPtrA(hWnd, GWLP_USERDATA));
    return self ? self->Handle(hWnd, uMsg, wParam, lParam) : DefWindowProcA(hWnd, uMsg, wParam, lParam);
  }

  LRESULT Handle(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    PanelHostLog& log = m_log;
    switch (uMsg) {
      case WPM_CLOSE: ++log.nClose; break;
      case WPM_HELP: ++log.nHelp; break;
      case WPM_QUERYAPPLY:
        ++log.nQueryApply;
        if (m_onQueryApply) m_onQueryApply();
        return log.bAllowApply ? 1 : 0;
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
        // A child window never receives these broadcasts itself.
        if (log.hPanel && IsWindow(log.hPanel)) SendMessageA(log.hPanel, uMsg, wParam, lParam);
        return 0;
      default: break;
    }
    LRESULT lResult = 0;
    if (m_onOther && m_onOther(uMsg, wParam, lParam, &lResult)) return lResult;
    if (uMsg == WPM_CLOSE || uMsg == WPM_HELP) return 0;
    return DefWindowProcA(hWnd, uMsg, wParam, lParam);
  }

  HWND m_hWnd = nullptr;
  PanelHostLog m_log;
  std::function<void()> m_onQueryApply;
  std::function<bool(UINT, WPARAM, LPARAM, LRESULT*)> m_onOther;
};

// Runs the messages waiting on this thread (painting, posted notifications), and for ms
// milliseconds more when asked.
inline void PumpMessages(DWORD ms = 0) {
  const ULONGLONG until = GetTickCount64() + ms;
  MSG msg;
  do {
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
    if (ms) Sleep(10);
  } while (ms && GetTickCount64() < until);
}

}  // namespace hostcall
