// The few class-library wrappers the module and the host's control library use: a window,
// a device context, a GDI object and a string.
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

// GDI object wrapper. DeleteObject deletes the object it holds; the destructor does too,
// so objects that are not the wrapper's (stock objects, a window's font) are attached
// only for the time they are used and detached before the wrapper goes.
class CGdiObject {
 public:
  CGdiObject() = default;
  virtual ~CGdiObject();
  CGdiObject(const CGdiObject&) = delete;
  CGdiObject& operator=(const CGdiObject&) = delete;

  BOOL Attach(HGDIOBJ hObject);
  HGDIOBJ Detach();
  BOOL DeleteObject();
  HGDIOBJ GetSafeHandle() const { return m_hObject; }

  HGDIOBJ m_hObject = nullptr;
};

// Device-context wrapper: never releases or deletes the context it is attached to; the
// code that got the context gives it back.
class CDC {
 public:
  CDC() = default;
  virtual ~CDC();
  CDC(const CDC&) = delete;
  CDC& operator=(const CDC&) = delete;

  BOOL Attach(HDC hDC);
  HDC Detach();
  HDC GetSafeHdc() const { return m_hDC; }

  // Selects the object's handle and returns the handle it replaced (0 on failure).
  HGDIOBJ SelectObject(CGdiObject* pObject);
  HGDIOBJ SelectObject(HGDIOBJ hObject);
  int SetBkMode(int nMode);
  void FillRect(LPCRECT pRect, HBRUSH hBrush);
  int DrawText(const char* pszText, int nCount, LPRECT pRect, UINT nFormat);

  HDC m_hDC = nullptr;
};

// A text of any length.
class CString {
 public:
  CString();
  CString(const char* psz);  // NOLINT: converts like the class library's
  ~CString();
  CString(const CString& other);
  CString& operator=(const CString& other);

  // The string resource nId of hInstance, at most nMax - 1 characters; FALSE (and an
  // empty text) when there is none.
  BOOL LoadString(HINSTANCE hInstance, UINT nId, int nMax);
  int GetLength() const;
  operator const char*() const { return m_psz; }

 private:
  void Assign(const char* psz);
  char* m_psz;
};
