// The few class-library window wrappers the module and the host's control library use.
#pragma once
#include <windows.h>

// Window wrapper: owns nothing but the association with its window, which Attach makes
// and Detach undoes. Destroying a CWnd never destroys its window.
class CWnd {
 public:
  CWnd() = default;
  virtual ~CWnd();
  CWnd(const CWnd&) = delete;
  CWnd& operator=(const CWnd&) = delete;

  BOOL Attach(HWND hWnd);
  HWND Detach();
  HWND GetSafeHwnd() const { return m_hWnd; }
  operator HWND() const { return m_hWnd; }

  BOOL ShowWindow(int nCmdShow);
  void MoveWindow(int x, int y, int nWidth, int nHeight, BOOL bRepaint = TRUE);
  void MoveWindow(LPCRECT pRect, BOOL bRepaint = TRUE);

  HWND m_hWnd = nullptr;
};
