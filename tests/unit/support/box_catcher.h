// Catches the message boxes that a test provokes on its own thread: a CBT hook notes
// each box's owner, caption and text when it is activated, then presses its OK button.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "q32cfg.h"
#include "q32comm_testing.h"

namespace support {

// The host's application name, which the module's boxes carry in their caption.
inline std::string AppName() {
  char name[CFG_APPNAME_BYTES] = "";
  cfgGetAppName(0, name, 0, 1);
  return name;
}

struct CaughtBox {
  HWND hOwner;
  std::string caption;
  std::string text;
  int nResetsWhileOpen;  // c32ResetDLLErrInfo calls counted while the box was up
  HCURSOR hCursor;       // the cursor current when the box came up
};

class BoxCatcher {
 public:
  BoxCatcher() {
    // Dialogs that exist already are no boxes of the test's, even when re-activated.
    EnumThreadWindows(GetCurrentThreadId(), NoteExisting, reinterpret_cast<LPARAM>(this));
    s_pActive = this;
    m_hHook = SetWindowsHookExA(WH_CBT, Hook, nullptr, GetCurrentThreadId());
  }
  ~BoxCatcher() {
    if (m_hHook) UnhookWindowsHookEx(m_hHook);
    s_pActive = nullptr;
  }
  BoxCatcher(const BoxCatcher&) = delete;
  BoxCatcher& operator=(const BoxCatcher&) = delete;

  bool Installed() const { return m_hHook != nullptr; }
  const std::vector<CaughtBox>& Boxes() const { return m_boxes; }

 private:
  static LRESULT CALLBACK Hook(int nCode, WPARAM wParam, LPARAM lParam) {
    if (nCode == HCBT_ACTIVATE && s_pActive) {
      HWND hWnd = reinterpret_cast<HWND>(wParam);
      char cls[32] = "";
      GetClassNameA(hWnd, cls, sizeof cls);
      if (std::string(cls) == "#32770" && !s_pActive->Seen(hWnd)) {
        char caption[512] = "", text[512] = "";
        GetWindowTextA(hWnd, caption, sizeof caption);
        // The message text is the box's static control 0xFFFF.
        GetDlgItemTextA(hWnd, 0xFFFF, text, sizeof text);
        s_pActive->m_boxes.push_back(
            {GetWindow(hWnd, GW_OWNER), caption, text, c32TestResetCount(), GetCursor()});
        s_pActive->m_seen.push_back(hWnd);
        PostMessageA(hWnd, WM_COMMAND, IDOK, 0);
      }
    }
    return CallNextHookEx(nullptr, nCode, wParam, lParam);
  }
  static BOOL CALLBACK NoteExisting(HWND hWnd, LPARAM lParam) {
    reinterpret_cast<BoxCatcher*>(lParam)->m_seen.push_back(hWnd);
    return TRUE;
  }
  bool Seen(HWND h) const {
    for (HWND s : m_seen)
      if (s == h) return true;
    return false;
  }

  static inline BoxCatcher* s_pActive = nullptr;
  HHOOK m_hHook = nullptr;
  std::vector<CaughtBox> m_boxes;
  std::vector<HWND> m_seen;
};

}  // namespace support
