/*
 * Follows window events on the constructing thread through a CBT hook. The creation of the
 * placeholder control stores its rectangle, and the first activation of a window with the expected
 * caption prints it together with the window's position. A hook procedure receives no pointer of
 * its own, so the state lives in globals that all DialogWatch objects share.
 */
#include "dialogwatch.h"

#include <cstdio>

#include "codepage.h"

namespace {

// The dialog's preview placeholder control; the module removes it while the dialog
// sets up, so its place is taken as it is created.
const int kPreviewPlaceholderId = 4531;
const char kDialogCaption[] = "Wallpaper";

std::string g_statusFile;
RECT g_rcPlaceholder = {};
bool g_bReported = false;

void Report(HWND hDlg) {
  RECT rcWindow;
  GetWindowRect(hDlg, &rcWindow);
  // The client area's corner in screen coordinates turns the placeholder's client coordinates into
  // screen ones: an origin of 110 130 and a placeholder at 20 40 give 130 170.
  POINT origin = {0, 0};
  ClientToScreen(hDlg, &origin);
  char text[512];
  std::snprintf(text, sizeof text,
                "dialog window: %ld %ld %ld %ld\n"
                "dialog client origin: %ld %ld\n"
                "preview placeholder: %ld %ld %ld %ld\n",
                rcWindow.left, rcWindow.top, rcWindow.right, rcWindow.bottom, origin.x, origin.y,
                g_rcPlaceholder.left, g_rcPlaceholder.top, g_rcPlaceholder.right,
                g_rcPlaceholder.bottom);
  std::fputs(text, stdout);
  std::fflush(stdout);
  if (g_statusFile.empty()) return;
  if (FILE* f = OpenFile(g_statusFile, L"w")) {
    std::fputs(text, f);
    std::fclose(f);
  }
}

LRESULT CALLBACK CbtProc(int nCode, WPARAM wParam, LPARAM lParam) {
  HWND hWnd = reinterpret_cast<HWND>(wParam);
  if (nCode == HCBT_CREATEWND) {
    const CREATESTRUCTA* cs = reinterpret_cast<CBT_CREATEWNDA*>(lParam)->lpcs;
    // A child's place is in its parent's client coordinates.
    if ((cs->style & WS_CHILD) &&
        reinterpret_cast<INT_PTR>(cs->hMenu) == kPreviewPlaceholderId)
      g_rcPlaceholder = {cs->x, cs->y, cs->x + cs->cx, cs->y + cs->cy};
  } else if (nCode == HCBT_ACTIVATE && !g_bReported) {
    char caption[64] = "";
    GetWindowTextA(hWnd, caption, sizeof caption);
    if (lstrcmpA(caption, kDialogCaption) == 0) {
      g_bReported = true;
      Report(hWnd);
    }
  }
  // The result must be passed on: a nonzero value would forbid the creation or activation.
  return CallNextHookEx(nullptr, nCode, wParam, lParam);
}

}  // namespace

DialogWatch::DialogWatch(const std::string& statusFile)
    : m_hook(SetWindowsHookExA(WH_CBT, CbtProc, nullptr, GetCurrentThreadId())) {
  g_statusFile = statusFile;
  g_bReported = false;
}
