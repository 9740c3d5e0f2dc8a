// Drawing helpers that the controls share.
#include "commonui_internal.h"

namespace commonui {

// Supplies the controls with a background brush, mixed colours and off-screen drawing. A control
// builds a CBackBuffer and draws into Dc() within Rect(); the destructor copies the result to the
// target. ParentBrush sets default colours before it asks the parent, so they hold when the parent
// sets none.
CLentGdi<HBRUSH> ParentBrush(HWND hWnd, HDC hdc, UINT uCtlColorMsg, BOOL* pbHollow) {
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
  return CLentGdi<HBRUSH>(bHollow ? GetSysColorBrush(COLOR_BTNFACE) : hBrush);
}

COLORREF Blend(COLORREF c1, COLORREF c2, int num, int den) {
  // Integer division cuts toward zero: halfway from 255 to 128 is 255 - 63 = 192.
  auto mix = [&](int a, int b) { return a + (b - a) * num / den; };
  return RGB(mix(GetRValue(c1), GetRValue(c2)), mix(GetGValue(c1), GetGValue(c2)),
             mix(GetBValue(c1), GetBValue(c2)));
}

namespace {

int WidthOf(const RECT& rc) { return rc.right - rc.left; }
int HeightOf(const RECT& rc) { return rc.bottom - rc.top; }

}  // namespace

CBackBuffer::CBackBuffer(HDC hdcTarget, const RECT& rc)
    : m_hdcTarget(hdcTarget),
      m_rcTarget(rc),
      m_memory(WidthOf(rc) > 0 && HeightOf(rc) > 0 ? CreateCompatibleDC(hdcTarget) : nullptr),
      m_bitmap(m_memory ? CreateCompatibleBitmap(hdcTarget, WidthOf(rc), HeightOf(rc)) : nullptr),
      m_selected(m_bitmap ? m_memory.Get() : nullptr, m_bitmap.Get()),
      m_hdc(hdcTarget),
      m_rc(rc) {
  // An empty rectangle or a failed allocation ends here with m_hdc still the target, which tells
  // the destructor to copy nothing.
  if (!m_bitmap) {
    m_memory.Release();
    return;
  }
  m_hdc = m_memory.Get();
  m_rc = {0, 0, WidthOf(rc), HeightOf(rc)};
}

CBackBuffer::~CBackBuffer() {
  if (m_hdc != m_hdcTarget)
    BitBlt(m_hdcTarget, m_rcTarget.left, m_rcTarget.top, m_rc.right, m_rc.bottom, m_hdc, 0, 0,
           SRCCOPY);
}

}  // namespace commonui
