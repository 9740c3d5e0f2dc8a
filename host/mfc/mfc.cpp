/*
 * Wraps Win32 window, drawing-object and device-context handles in small classes and provides a
 * string that owns its text. A wrapper starts managing a handle through Attach, which refuses null
 * or a second handle, and gives it up through Detach. Only the drawing-object wrapper deletes its
 * handle on destruction; windows and device contexts stay with whoever made them.
 */
#include "mfc.h"

#include <cstdlib>
#include <cstring>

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
  // Win32 wants a size, not the far edges: left 10 and right 110 become a width of 100.
  if (pRect) MoveWindow(pRect->left, pRect->top, pRect->right - pRect->left,
                        pRect->bottom - pRect->top, bRepaint);
}

CGdiObject::~CGdiObject() { DeleteObject(); }

BOOL CGdiObject::Attach(HGDIOBJ hObject) {
  if (!hObject || m_hObject) return FALSE;
  m_hObject = hObject;
  return TRUE;
}

HGDIOBJ CGdiObject::Detach() {
  HGDIOBJ hObject = m_hObject;
  m_hObject = nullptr;
  return hObject;
}

BOOL CGdiObject::DeleteObject() {
  if (!m_hObject) return FALSE;
  // Detach empties the wrapper first, so neither a second call nor the destructor can delete the
  // same handle again.
  const BOOL bDeleted = ::DeleteObject(Detach());
  return bDeleted;
}

CDC::~CDC() = default;

BOOL CDC::Attach(HDC hDC) {
  if (!hDC || m_hDC) return FALSE;
  m_hDC = hDC;
  return TRUE;
}

HDC CDC::Detach() {
  HDC hDC = m_hDC;
  m_hDC = nullptr;
  return hDC;
}

HGDIOBJ CDC::SelectObject(CGdiObject* pObject) {
  return pObject ? SelectObject(pObject->GetSafeHandle()) : nullptr;
}

HGDIOBJ CDC::SelectObject(HGDIOBJ hObject) {
  if (!m_hDC || !hObject) return nullptr;
  // GDI returns the object that was selected before; the caller needs it to restore the device
  // context.
  return ::SelectObject(m_hDC, hObject);
}

int CDC::SetBkMode(int nMode) { return m_hDC ? ::SetBkMode(m_hDC, nMode) : 0; }

void CDC::FillRect(LPCRECT pRect, HBRUSH hBrush) {
  if (m_hDC && pRect) ::FillRect(m_hDC, pRect, hBrush);
}

int CDC::DrawText(const char* pszText, int nCount, LPRECT pRect, UINT nFormat) {
  if (!m_hDC || !pszText || !pRect) return 0;
  return ::DrawTextA(m_hDC, pszText, nCount, pRect, nFormat);
}

namespace {
// Shared by every empty string and recognised by address, so it must never reach free.
char kEmpty[] = "";
}

CString::CString() : m_psz(kEmpty) {}
CString::CString(const char* psz) : m_psz(kEmpty) { Assign(psz); }
CString::~CString() { Assign(nullptr); }
CString::CString(const CString& other) : m_psz(kEmpty) { Assign(other.m_psz); }

CString& CString::operator=(const CString& other) {
  // Assign frees the old text before reading the new, so assigning a string to itself must stop
  // here.
  if (this != &other) Assign(other.m_psz);
  return *this;
}

void CString::Assign(const char* psz) {
  if (m_psz != kEmpty) std::free(m_psz);
  m_psz = kEmpty;
  if (!psz || !*psz) return;
  const size_t n = std::strlen(psz);
  // Out of memory leaves the text empty, as a failed load does.
  if (auto* p = static_cast<char*>(std::malloc(n + 1))) {
    std::memcpy(p, psz, n + 1);
    m_psz = p;
  }
}

BOOL CString::LoadString(HINSTANCE hInstance, UINT nId, int nMax) {
  Assign(nullptr);
  // One byte goes to the terminator, so a limit of 1 leaves no room for text.
  if (nMax <= 1) return FALSE;
  char* pBuffer = static_cast<char*>(std::malloc(static_cast<size_t>(nMax)));
  if (!pBuffer) return FALSE;
  const int n = ::LoadStringA(hInstance, nId, pBuffer, nMax);
  if (n > 0) Assign(pBuffer);
  std::free(pBuffer);
  return n > 0;
}

int CString::GetLength() const { return static_cast<int>(std::strlen(m_psz)); }
