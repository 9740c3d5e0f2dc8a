// Device contexts for a scope: a window's DC, a window's painting, and an object
// selected into a DC. Each undoes what it did on every path out, a thrown integer
// included.
#pragma once
#include <windows.h>

// A window's device context (GetDC), given back with ReleaseDC. Get() is null when the
// window has none.
class CScopedDC {
 public:
  explicit CScopedDC(HWND hWnd) : m_hWnd(hWnd), m_hDC(GetDC(hWnd)) {}
  ~CScopedDC() {
    if (m_hDC) ReleaseDC(m_hWnd, m_hDC);
  }
  CScopedDC(const CScopedDC&) = delete;
  CScopedDC& operator=(const CScopedDC&) = delete;

  HDC Get() const { return m_hDC; }

 private:
  HWND m_hWnd;
  HDC m_hDC;
};

// A window's painting: BeginPaint, and EndPaint. Dc() is null when there is nothing to
// paint with.
class CPaintScope {
 public:
  explicit CPaintScope(HWND hWnd) : m_hWnd(hWnd), m_hDC(BeginPaint(hWnd, &m_ps)) {}
  ~CPaintScope() { EndPaint(m_hWnd, &m_ps); }
  CPaintScope(const CPaintScope&) = delete;
  CPaintScope& operator=(const CPaintScope&) = delete;

  HDC Dc() const { return m_hDC; }
  // The part of the window that wants painting.
  const RECT& Dirty() const { return m_ps.rcPaint; }

 private:
  HWND m_hWnd;
  PAINTSTRUCT m_ps;
  HDC m_hDC;
};

// An object selected into a device context; the one it replaced is put back. Nothing
// happens for a null context or object.
class CScopedSelect {
 public:
  CScopedSelect(HDC hDC, HGDIOBJ hObject)
      : m_hDC(hDC), m_hPrevious(hDC && hObject ? SelectObject(hDC, hObject) : nullptr) {}
  ~CScopedSelect() {
    if (m_hPrevious) SelectObject(m_hDC, m_hPrevious);
  }
  CScopedSelect(const CScopedSelect&) = delete;
  CScopedSelect& operator=(const CScopedSelect&) = delete;

 private:
  HDC m_hDC;
  HGDIOBJ m_hPrevious;
};
