// Drawing helpers that the controls share.
#include "commonui_internal.h"

namespace commonui {

HBRUSH ParentBrush(HWND hWnd, HDC hdc, UINT uCtlColorMsg, BOOL* pbHollow) {
  SetTextColor(hdc, GetSysColor(COLOR_BTNTEXT));
  SetBkColor(hdc, GetSysColor(COLOR_BTNFACE));
  HWND hParent = GetParent(hWnd);
  auto hBrush = hParent ? reinterpret_cast<HBRUSH>(SendMessageA(
                              hParent, uCtlColorMsg, reinterpret_cast<WPARAM>(hdc),
                              reinterpret_cast<LPARAM>(hWnd)))
                        : nullptr;
  LOGBRUSH lb = {};
  const BOOL bHollow =
      !hBrush || (GetObjectA(hBrush, sizeof lb, &lb) == sizeof lb && lb.lbStyle == BS_HOLLOW);
  if (pbHollow) *pbHollow = bHollow;
  return bHollow ? GetSysColorBrush(COLOR_BTNFACE) : hBrush;
}

COLORREF Blend(COLORREF c1, COLORREF c2, int num, int den) {
  auto mix = [&](int a, int b) { return a + (b - a) * num / den; };
  return RGB(mix(GetRValue(c1), GetRValue(c2)), mix(GetGValue(c1), GetGValue(c2)),
             mix(GetBValue(c1), GetBValue(c2)));
}

CBackBuffer::CBackBuffer(HDC hdcTarget, const RECT& rc)
    : m_hdcTarget(hdcTarget), m_rcTarget(rc), m_rc(rc), m_hdc(hdcTarget) {
  const int cx = rc.right - rc.left, cy = rc.bottom - rc.top;
  if (cx <= 0 || cy <= 0) return;
  HDC hdcMem = CreateCompatibleDC(hdcTarget);
  if (!hdcMem) return;
  m_hbm = CreateCompatibleBitmap(hdcTarget, cx, cy);
  if (!m_hbm) {
    DeleteDC(hdcMem);
    return;
  }
  m_hdc = hdcMem;
  m_hOldBitmap = SelectObject(m_hdc, m_hbm);
  m_rc = {0, 0, cx, cy};
}

CBackBuffer::~CBackBuffer() {
  if (m_hdc == m_hdcTarget) return;
  BitBlt(m_hdcTarget, m_rcTarget.left, m_rcTarget.top, m_rc.right, m_rc.bottom, m_hdc, 0, 0,
         SRCCOPY);
  SelectObject(m_hdc, m_hOldBitmap);
  DeleteObject(m_hbm);
  DeleteDC(m_hdc);
}

}  // namespace commonui
