#include "boxes.h"

#include <cstdio>
#include <iterator>

#include "codepage.h"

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
      wchar_t caption[256] = L"";
      wchar_t text[1024] = L"";
      GetWindowTextW(hWnd, caption, static_cast<int>(std::size(caption)));
      GetDlgItemTextW(hWnd, kMessageBoxTextId, text, static_cast<int>(std::size(text)));
      std::printf("message box: %s: %s\n", Utf8FromWide(caption).c_str(),
                  Utf8FromWide(text).c_str());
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
    : m_hook(SetWindowsHookExA(WH_CBT, CbtProc, nullptr, GetCurrentThreadId())) {}

int MessageBoxAnswerer::Count() const { return g_nAnswered; }
