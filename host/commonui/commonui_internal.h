// What the control library's files share: its instance and window classes, the tooltip
// calls on a tooltip window, and the back buffer of a drawing.
#pragma once
#include <windows.h>

#include "dc_scopes.h"
#include "owned_handle.h"

namespace commonui {

// The library's instance, set when it is loaded.
extern HINSTANCE g_hInstance;

void RegisterGroupFrame(HINSTANCE hInstance);
void UnregisterGroupFrame(HINSTANCE hInstance);
void RegisterClrBoxes(HINSTANCE hInstance);
void UnregisterClrBoxes(HINSTANCE hInstance);

// Tools on a tooltip window hTips; both do nothing when hTips is no window.
BOOL AddTipTool(HWND hTips, HWND hWnd, UINT nId, const RECT& rc, const char* pszText);
void DelTipTool(HWND hTips, HWND hWnd, UINT nId);

// The brush a parent hands out for its control hWnd (WM_CTLCOLORBTN, WM_CTLCOLORSTATIC),
// after which hdc holds the text colour and background mode it set. A hollow brush or
// none gives the button face: the controls draw into a back buffer, where nothing shows
// through. The brush is the parent's or the system's, lent.
CLentGdi<HBRUSH> ParentBrush(HWND hWnd, HDC hdc, UINT uCtlColorMsg, BOOL* pbHollow = nullptr);

// The colour num/den of the way from c1 to c2.
COLORREF Blend(COLORREF c1, COLORREF c2, int num, int den);

// A memory DC of the size of rc to draw into, copied to the target at rc when the
// buffer goes. Drawing goes straight to the target when no buffer can be made.
class CBackBuffer {
 public:
  CBackBuffer(HDC hdcTarget, const RECT& rc);
  ~CBackBuffer();
  CBackBuffer(const CBackBuffer&) = delete;
  CBackBuffer& operator=(const CBackBuffer&) = delete;
  HDC Dc() const { return m_hdc; }
  // rc moved to the buffer's origin: where to draw.
  const RECT& Rect() const { return m_rc; }

 private:
  HDC m_hdcTarget;
  RECT m_rcTarget;
  // In the order they are made, so that they go in reverse: the bitmap is taken out of
  // the memory DC, then deleted, then the DC.
  COwnedMemoryDC m_memory;
  COwnedGdi<HBITMAP> m_bitmap;
  CScopedSelect m_selected;
  HDC m_hdc;
  RECT m_rc;
};

}  // namespace commonui
