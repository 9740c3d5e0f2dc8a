/*
 * Makes the host's top-level window under a window class registered for it alone, and removes both
 * again. The window procedure belongs to the class, so the class is registered anew for each
 * object, and just one such window can exist at a time.
 */
#include "hostwindow.h"

namespace {
const char kClass[] = "WpHostWindow";
}

HostWindow::HostWindow(int nClientWidth, int nClientHeight, WNDPROC pfnProc) : m_hWnd(nullptr) {
  HINSTANCE hInstance = GetModuleHandleA(nullptr);
  WNDCLASSA wc = {};
  wc.lpfnWndProc = pfnProc;
  wc.hInstance = hInstance;
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_APPWORKSPACE + 1);
  wc.lpszClassName = kClass;
  UnregisterClassA(kClass, hInstance);  // a class of an earlier window with another procedure
  // Fails while an earlier window of the class still exists, since its class could not be
  // unregistered; m_hWnd then stays null.
  if (!RegisterClassA(&wc)) return;
  const DWORD dwStyle = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
  RECT rc = {0, 0, nClientWidth, nClientHeight};
  AdjustWindowRect(&rc, dwStyle, FALSE);
  m_hWnd = CreateWindowA(kClass, "wphost", dwStyle | WS_VISIBLE, 0, 0, rc.right - rc.left,
                         rc.bottom - rc.top, nullptr, nullptr, hInstance, nullptr);
}

HostWindow::~HostWindow() {
  // The window may already be gone, as DefWindowProc destroys it on WM_CLOSE. It has to go before
  // its class, which cannot be unregistered while a window uses it.
  if (m_hWnd && IsWindow(m_hWnd)) DestroyWindow(m_hWnd);
  UnregisterClassA(kClass, GetModuleHandleA(nullptr));
}
