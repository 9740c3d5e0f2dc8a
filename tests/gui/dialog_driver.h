// Driving a modal dialog of the module as a person would, from a second thread: the call
// that opens it runs on the test's thread, the script on a watcher thread with the
// dialog's window; message boxes are caught on the dialog's thread.
#pragma once
#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace gui {

// The visible top-level window of thread tid whose caption is pszCaption, waiting up to
// ms milliseconds for it; null when none came.
inline HWND WaitForWindow(DWORD tid, const char* pszCaption, DWORD ms) {
  struct Search {
    const char* pszCaption;
    HWND hFound;
    static BOOL CALLBACK Visit(HWND h, LPARAM l) {
      auto* s = reinterpret_cast<Search*>(l);
      char text[128] = "";
      GetWindowTextA(h, text, sizeof text);
      if (IsWindowVisible(h) && std::string(text) == s->pszCaption) {
        s->hFound = h;
        return FALSE;
      }
      return TRUE;
    }
  } search = {pszCaption, nullptr};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < deadline) {
    EnumThreadWindows(tid, Search::Visit, reinterpret_cast<LPARAM>(&search));
    if (search.hFound) return search.hFound;
    Sleep(20);
  }
  return nullptr;
}

struct CaughtWarning {
  HWND hOwner;
  std::string caption;
  std::string text;
};

// While it lives, every message box (a dialog whose caption begins with "Quorvin ") that
// opens on the constructing thread is recorded and closed with OK. The module's own
// dialogs are left alone. Warnings() may be read from any thread.
class WarningCatcher {
 public:
  WarningCatcher() : m_hHook(SetWindowsHookExA(WH_CBT, Hook, nullptr, GetCurrentThreadId())) {
    s_pActive = this;
  }
  ~WarningCatcher() {
    if (m_hHook) UnhookWindowsHookEx(m_hHook);
    s_pActive = nullptr;
  }
  WarningCatcher(const WarningCatcher&) = delete;
  WarningCatcher& operator=(const WarningCatcher&) = delete;

  std::vector<CaughtWarning> Warnings() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_warnings;
  }
  size_t Count() const { return Warnings().size(); }

 private:
  static LRESULT CALLBACK Hook(int nCode, WPARAM wParam, LPARAM lParam) {
    if (nCode == HCBT_ACTIVATE && s_pActive) {
      HWND hWnd = reinterpret_cast<HWND>(wParam);
      char cls[32] = "", caption[512] = "", text[512] = "";
      GetClassNameA(hWnd, cls, sizeof cls);
      GetWindowTextA(hWnd, caption, sizeof caption);
      if (std::string(cls) == "#32770" && std::string(caption).rfind("Quorvin ", 0) == 0 &&
          !s_pActive->Seen(hWnd)) {
        // The message text is the box's static control 0xFFFF.
        GetDlgItemTextA(hWnd, 0xFFFF, text, sizeof text);
        std::lock_guard<std::mutex> lock(s_pActive->m_mutex);
        s_pActive->m_warnings.push_back({GetWindow(hWnd, GW_OWNER), caption, text});
        s_pActive->m_seen.push_back(hWnd);
        PostMessageA(hWnd, WM_COMMAND, IDOK, 0);
      }
    }
    return CallNextHookEx(nullptr, nCode, wParam, lParam);
  }
  bool Seen(HWND h) {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (HWND s : m_seen)
      if (s == h) return true;
    return false;
  }

  static inline WarningCatcher* s_pActive = nullptr;
  HHOOK m_hHook;
  mutable std::mutex m_mutex;
  std::vector<CaughtWarning> m_warnings;
  std::vector<HWND> m_seen;
};

// Runs call() on this thread; once a window captioned pszCaption of this thread shows,
// script(window) runs on a watcher thread. A dialog still open when the script returns
// is cancelled. Returns call()'s result; *pbShown tells whether the window ever showed.
inline int RunWithDialog(const std::function<int()>& call,
                         const std::function<void(HWND)>& script, bool* pbShown = nullptr,
                         const char* pszCaption = "Wallpaper") {
  const DWORD tid = GetCurrentThreadId();
  std::atomic<bool> bDone{false};
  std::atomic<bool> bShown{false};
  std::thread watcher([&] {
    HWND hDlg = nullptr;
    while (!hDlg && !bDone) hDlg = WaitForWindow(tid, pszCaption, 100);
    if (!hDlg) return;
    bShown = true;
    script(hDlg);
    if (IsWindow(hDlg)) PostMessageA(hDlg, WM_COMMAND, IDCANCEL, 0);
  });
  const int nResult = call();
  bDone = true;
  watcher.join();
  if (pbShown) *pbShown = bShown;
  return nResult;
}

// What a click on a button produces, sent from the watcher thread.
inline void Click(HWND hDlg, int nId) { SendMessageA(GetDlgItem(hDlg, nId), BM_CLICK, 0, 0); }

inline bool Checked(HWND hDlg, int nId) {
  return SendMessageA(GetDlgItem(hDlg, nId), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

// The window with the keyboard focus on hWnd's thread.
inline HWND FocusOf(HWND hWnd) {
  GUITHREADINFO info = {};
  info.cbSize = sizeof info;
  if (!GetGUIThreadInfo(GetWindowThreadProcessId(hWnd, nullptr), &info)) return nullptr;
  return info.hwndFocus;
}

inline bool Enabled(HWND hDlg, int nId) { return IsWindowEnabled(GetDlgItem(hDlg, nId)) != FALSE; }

// Typed characters, as the keyboard sends them to the focused field.
inline void Type(HWND hDlg, int nId, const char* pszText) {
  HWND hEdit = GetDlgItem(hDlg, nId);
  for (const char* p = pszText; *p; ++p) SendMessageA(hEdit, WM_CHAR, static_cast<BYTE>(*p), 1);
}

inline void SelectAll(HWND hDlg, int nId) {
  SendMessageA(GetDlgItem(hDlg, nId), EM_SETSEL, 0, -1);
}

inline std::string Text(HWND hDlg, int nId) {
  char text[128] = "";
  GetDlgItemTextA(hDlg, nId, text, sizeof text);
  return text;
}

// The field shows its whole text: the text is not scrolled out on the left, ends inside
// the text area and lies clear of the up-down
// control, so no digit of the value is cut off on the screen.
inline bool ShowsItsWholeText(HWND hDlg, int nEditId, int nSpinId) {
  HWND hEdit = GetDlgItem(hDlg, nEditId);
  char text[32] = "";
  const int n = GetWindowTextA(hEdit, text, sizeof text);
  if (n <= 0) return false;
  HDC hdc = GetDC(hEdit);
  const HGDIOBJ hOld =
      SelectObject(hdc, reinterpret_cast<HGDIOBJ>(SendMessageA(hEdit, WM_GETFONT, 0, 0)));
  SIZE extent = {};
  GetTextExtentPoint32A(hdc, text, n, &extent);
  SelectObject(hdc, hOld);
  ReleaseDC(hEdit, hdc);
  const DWORD margins = static_cast<DWORD>(SendMessageA(hEdit, EM_GETMARGINS, 0, 0));
  const int xFirst = static_cast<short>(LOWORD(SendMessageA(hEdit, EM_POSFROMCHAR, 0, 0)));
  RECT client;
  GetClientRect(hEdit, &client);
  const int xEnd = xFirst + extent.cx;
  RECT spin;
  GetWindowRect(GetDlgItem(hDlg, nSpinId), &spin);
  POINT spinLeft = {spin.left, spin.top};
  ScreenToClient(hEdit, &spinLeft);
  return xFirst >= LOWORD(margins) && xEnd <= client.right - HIWORD(margins) &&
         xEnd <= spinLeft.x;
}

// The pixels of a rectangle of the screen as 0x00RRGGBB, row by row.
inline std::vector<uint32_t> CaptureScreen(const RECT& rc) {
  const int w = rc.right - rc.left, h = rc.bottom - rc.top;
  std::vector<uint32_t> px(static_cast<size_t>(w) * h);
  if (w <= 0 || h <= 0) return px;
  HDC hScreen = GetDC(nullptr);
  HDC hMem = CreateCompatibleDC(hScreen);
  BITMAPINFO bmi = {};
  bmi.bmiHeader = {sizeof(BITMAPINFOHEADER), w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* pBits = nullptr;
  HBITMAP hBmp = CreateDIBSection(hMem, &bmi, DIB_RGB_COLORS, &pBits, nullptr, 0);
  HGDIOBJ hOld = SelectObject(hMem, hBmp);
  BitBlt(hMem, 0, 0, w, h, hScreen, rc.left, rc.top, SRCCOPY);
  GdiFlush();
  const auto* src = static_cast<const uint32_t*>(pBits);
  for (size_t i = 0; i < px.size(); ++i) px[i] = src[i] & 0xFFFFFF;
  SelectObject(hMem, hOld);
  DeleteObject(hBmp);
  DeleteDC(hMem);
  ReleaseDC(nullptr, hScreen);
  return px;
}

// A rectangle of a window's client area in screen coordinates.
inline RECT ClientToScreenRect(HWND hWnd, const RECT& rc) {
  POINT a = {rc.left, rc.top}, b = {rc.right, rc.bottom};
  ClientToScreen(hWnd, &a);
  ClientToScreen(hWnd, &b);
  return {a.x, a.y, b.x, b.y};
}

// Polls until pred() holds, up to ms milliseconds (painting reaches the screen later).
inline bool Eventually(const std::function<bool()>& pred, DWORD ms = 3000) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!pred()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    Sleep(20);
  }
  return true;
}

}  // namespace gui
