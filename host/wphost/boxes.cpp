#include "boxes.h"

#include <cstdio>

namespace {

// A message box is a dialog whose text is the static control with this id.
const int kMessageBoxTextId = 0xFFFF;

int g_nAnswered = 0;

bool IsMessageBox(HWND hWnd) {
  char cls[16] = "";
  GetClassNameA(hWnd, cls, sizeof cls);
  return lstrcmpA(cls, "#32770") == 0 && GetDlgItem(hWnd, kMessageBoxTextId) != nullptr;
}

LRESULT CALLBACK CbtProc(int nCode, WPARAM wParam, LPARAM lParam) {
  if (nCode == HCBT_ACTIVATE) {
    HWND hWnd = reinterpret_cast<HWND>(wParam);
    if (IsMessageBox(hWnd)) {
      char caption[256] = "";
      char text[1024] = "";
      GetWindowTextA(hWnd, caption, sizeof caption);
      GetDlgItemTextA(hWnd, kMessageBoxTextId, text, sizeof text);
      std::printf("message box: %s: %s\n", caption, text);
      std::fflush(stdout);
      const LRESULT def = SendMessageA(hWnd, DM_GETDEFID, 0, 0);
      const WORD id = HIWORD(def) == DC_HASDEFID ? LOWORD(def) : IDOK;
      // Posted, so that the box's own loop takes the answer once it runs.
      PostMessageA(hWnd, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
      ++g_nAnswered;
    }
  }
  return CallNextHookEx(nullptr, nCode, wParam, lParam);
}

}  // namespace

MessageBoxAnswerer::MessageBoxAnswerer()
    : m_hHook(SetWindowsHookExA(WH_CBT, CbtProc, nullptr, GetCurrentThreadId())) {}

MessageBoxAnswerer::~MessageBoxAnswerer() {
  if (m_hHook) UnhookWindowsHookEx(m_hHook);
}

int MessageBoxAnswerer::Count() const { return g_nAnswered; }
