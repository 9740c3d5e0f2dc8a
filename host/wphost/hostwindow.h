// The reference host's own top-level window: the owner of the module's modal dialog and,
// for the panel, its parent.
#pragma once
#include <windows.h>

// A visible top-level window titled "wphost" of the given client size; destroyed with
// the object. Window() is null when it could not be made.
class HostWindow {
 public:
  HostWindow(int nClientWidth, int nClientHeight, WNDPROC pfnProc = DefWindowProcA);
  ~HostWindow();
  HostWindow(const HostWindow&) = delete;
  HostWindow& operator=(const HostWindow&) = delete;

  HWND Window() const { return m_hWnd; }

 private:
  HWND m_hWnd;
};
