#include "mfc.h"

CWnd::~CWnd() = default;

BOOL CWnd::Attach(HWND hWnd) {
  if (!hWnd || m_hWnd) return FALSE;
  m_hWnd = hWnd;
  return TRUE;
}

HWND CWnd::Detach() {
  HWND hWnd = m_hWnd;
  m_hWnd = nullptr;
  return hWnd;
}

BOOL CWnd::ShowWindow(int nCmdShow) {
  return m_hWnd ? ::ShowWindow(m_hWnd, nCmdShow) : FALSE;
}

void CWnd::MoveWindow(int x, int y, int nWidth, int nHeight, BOOL bRepaint) {
  if (m_hWnd) ::MoveWindow(m_hWnd, x, y, nWidth, nHeight, bRepaint);
}

void CWnd::MoveWindow(LPCRECT pRect, BOOL bRepaint) {
  if (pRect) MoveWindow(pRect->left, pRect->top, pRect->right - pRect->left,
                        pRect->bottom - pRect->top, bRepaint);
}
