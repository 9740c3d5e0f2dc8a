/*
 * Drives the embedded panel from a single thread: Open creates the host window and has the module
 * put its panel there, SetImage is then called once per image, and Close tears both down. Messages
 * are pumped after each stage, and the panel's window handle tells whether it survived.
 */
#include "panel_target.h"

namespace fuzz {
namespace {

constexpr char kHostClass[] = "WpFuzzPanelHost";
constexpr char kPanelName[] = "wp-fuzz-panel.bmp";

LRESULT CALLBACK HostProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  // The panel asks before an Apply; nothing here presses it, but the answer is no.
  if (uMsg == WPM_QUERYAPPLY) return 0;
  return DefWindowProcA(hWnd, uMsg, wParam, lParam);
}

// Runs what waits on this thread: painting and posted notifications.
void Pump() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

}  // namespace

bool PanelTarget::Open(const support::WallPaperModule& module) {
  if (!module.pSetJX2WallPaper) return false;
  WNDCLASSA wc = {};
  wc.lpfnWndProc = HostProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
  wc.lpszClassName = kHostClass;
  // The result is not tested: on a second Open the class is already registered and the window can
  // still be made from it.
  RegisterClassA(&wc);
  m_hHost = CreateWindowA(kHostClass, "fuzz panel host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 420, 620,
                          nullptr, nullptr, wc.hInstance, nullptr);
  if (!m_hHost) return false;
  m_params = {0, m_szPrev, sizeof m_szPrev, 0, WPMODE_CENTER, FALSE, nullptr};
  WALLPAPERPANELINFO info = {nullptr, GetModuleHandleA(nullptr)};
  if (module.pSetJX2WallPaper(m_hHost, nullptr, 0, kPanelName, &m_params, &info) != 1) return false;
  m_hPanel = info.hWndPanel;
  Pump();
  return Alive();
}

void PanelTarget::Close() {
  if (m_hHost) DestroyWindow(m_hHost);
  Pump();
  m_hHost = m_hPanel = nullptr;
}

bool PanelTarget::SetImage(bool bBuffer, LPARAM lParam) {
  if (!Alive()) return false;
  // Sending and RDW_UPDATENOW both finish before they return, so the image is taken and painted
  // within this call and the closing Alive() speaks for this image.
  SendMessageA(m_hPanel, WPM_SETIMAGE, bBuffer ? 1 : 0, lParam);
  RedrawWindow(m_hHost, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  Pump();
  return Alive();
}

}  // namespace fuzz
