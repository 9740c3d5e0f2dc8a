// CZobTip: the host's tooltip object over the common controls' tooltip window.
#include "commonui.h"

#include <commctrl.h>

#include "commonui_internal.h"

namespace commonui {
namespace {

// The size that every version of the common controls accepts; the larger one of newer
// headers is refused by the controls that programs without a manifest get.
TOOLINFOA ToolInfo(HWND hWnd, UINT nId) {
  TOOLINFOA ti = {};
  ti.cbSize = TTTOOLINFOA_V2_SIZE;
  ti.hwnd = hWnd;
  ti.uId = nId;
  return ti;
}

BOOL IsTipWindow(HWND hTips) { return hTips && IsWindow(hTips); }

}  // namespace

BOOL AddTipTool(HWND hTips, HWND hWnd, UINT nId, const RECT& rc, const char* pszText) {
  if (!IsTipWindow(hTips) || !hWnd) return FALSE;
  TOOLINFOA ti = ToolInfo(hWnd, nId);
  SendMessageA(hTips, TTM_DELTOOLA, 0, reinterpret_cast<LPARAM>(&ti));
  // The tooltip subclasses hWnd to see its mouse messages, so the tool's window needs
  // no relaying of its own.
  ti.uFlags = TTF_SUBCLASS;
  ti.rect = rc;
  ti.lpszText = const_cast<char*>(pszText ? pszText : "");
  return SendMessageA(hTips, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&ti)) != 0;
}

void DelTipTool(HWND hTips, HWND hWnd, UINT nId) {
  if (!IsTipWindow(hTips)) return;
  TOOLINFOA ti = ToolInfo(hWnd, nId);
  SendMessageA(hTips, TTM_DELTOOLA, 0, reinterpret_cast<LPARAM>(&ti));
}

}  // namespace commonui

CZobTip::CZobTip() = default;

CZobTip::~CZobTip() {
  // The owner's destruction may have taken the window already.
  if (m_hWnd && IsWindow(m_hWnd)) DestroyWindow(m_hWnd);
}

BOOL CZobTip::Create(CWnd* pOwner) {
  if (GetSafeHwnd()) return FALSE;
  INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_BAR_CLASSES};
  InitCommonControlsEx(&icc);
  // Shown also while the owner is inactive: the host keeps the panel beside other windows.
  m_hWnd = CreateWindowExA(WS_EX_TOPMOST, TOOLTIPS_CLASSA, nullptr,
                           WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT,
                           CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                           pOwner ? pOwner->GetSafeHwnd() : nullptr, nullptr,
                           commonui::g_hInstance, nullptr);
  return m_hWnd != nullptr;
}

BOOL CZobTip::AddTool(HWND hWnd, UINT nId, const RECT& rc, const char* pszText) {
  return commonui::AddTipTool(GetSafeHwnd(), hWnd, nId, rc, pszText);
}

void CZobTip::DelTool(HWND hWnd, UINT nId) { commonui::DelTipTool(GetSafeHwnd(), hWnd, nId); }

HWND CZobTip::GetSafeHwnd() const { return m_hWnd && IsWindow(m_hWnd) ? m_hWnd : nullptr; }
