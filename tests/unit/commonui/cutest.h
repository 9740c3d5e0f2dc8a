// What the control library's tests share: one top-level window per program holding each
// test's dialog, a dialog procedure that notes what the controls tell their parent, real
// input, and captures of what is on the screen.
#pragma once
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "commonui.h"
#include "commonui_test_ids.h"
#include "support/real_input.h"
#include "testenv.h"

namespace cutest {

// A message the test dialog received from its controls. nChecked is the control's check
// state as the parent saw it when the message arrived (WM_COMMAND only).
struct Event {
  UINT uMsg;
  UINT nId;    // WM_COMMAND: control id; WM_NOTIFY: idFrom
  UINT nCode;  // WM_COMMAND: notification; WM_NOTIFY: code
  LPARAM lParam;
  int nChecked;
};

// How the test dialog's procedure answers.
struct DialogOptions {
  bool bForwardDrawItem = true;       // WM_DRAWITEM goes on to the item's window, as the panel does
  HBRUSH hDialogBrush = nullptr;      // WM_CTLCOLORDLG, when set
  HBRUSH hStaticBrush = nullptr;      // WM_CTLCOLORSTATIC, when set (NULL_BRUSH: transparent)
  std::function<void(HWND, UINT)> onMessage;  // runs first, for every message
};

inline std::vector<Event>& Events() {
  static std::vector<Event> events;
  return events;
}
inline DialogOptions& Options() {
  static DialogOptions options;
  return options;
}
inline int& ForwardedDrawItems() {
  static int n = 0;
  return n;
}

inline INT_PTR CALLBACK TestDialogProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  if (Options().onMessage) Options().onMessage(hDlg, uMsg);
  switch (uMsg) {
    case WM_INITDIALOG:
      return TRUE;
    case WM_COMMAND: {
      const UINT nId = LOWORD(wParam);
      Events().push_back({uMsg, nId, HIWORD(wParam), lParam,
                          static_cast<int>(IsDlgButtonChecked(hDlg, static_cast<int>(nId)))});
      return TRUE;
    }
    case CLRM_COLORCHOSEN:
    case CLRM_BOXCLICK:
      Events().push_back({uMsg, static_cast<UINT>(wParam), 0, lParam, 0});
      return TRUE;
    case WM_NOTIFY: {
      const auto* pHdr = reinterpret_cast<const NMHDR*>(lParam);
      Events().push_back({uMsg, static_cast<UINT>(pHdr->idFrom), pHdr->code, lParam, 0});
      return FALSE;
    }
    case WM_DRAWITEM:
      if (!Options().bForwardDrawItem) return FALSE;
      ++ForwardedDrawItems();
      SendMessageA(reinterpret_cast<const DRAWITEMSTRUCT*>(lParam)->hwndItem, WM_DRAWITEM,
                   wParam, lParam);
      return TRUE;
    case WM_CTLCOLORDLG:
      return reinterpret_cast<INT_PTR>(Options().hDialogBrush);
    case WM_CTLCOLORSTATIC:
      if (!Options().hStaticBrush) return FALSE;
      SetBkMode(reinterpret_cast<HDC>(wParam), TRANSPARENT);
      return reinterpret_cast<INT_PTR>(Options().hStaticBrush);
    default:
      return FALSE;
  }
}

// Messages are dispatched as a dialog's message loop does, keyboard navigation included.
inline void Pump(HWND hDlg = nullptr) {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (hDlg && IsDialogMessageA(hDlg, &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

// Pumps until the condition holds or the time is up; the condition's last answer.
inline bool PumpUntil(HWND hDlg, const std::function<bool()>& done, DWORD dwMillis = 3000) {
  const DWORD dwStart = GetTickCount();
  while (!done()) {
    if (GetTickCount() - dwStart > dwMillis) return false;
    Pump(hDlg);
    Sleep(5);
  }
  return true;
}

// ---- Real input ------------------------------------------------------------------------

// The dialog runs on the test's own thread: while real input reaches it, its messages are
// pumped.
inline support::Settle Pumping(HWND hDlg) {
  return [hDlg](DWORD dwMillis) {
    const DWORD dwStart = GetTickCount();
    do {
      Sleep(5);
      Pump(hDlg);
    } while (GetTickCount() - dwStart < dwMillis);
  };
}

// A key pressed and released on the keyboard, and what it makes happen.
inline void PressKey(HWND hDlg, WORD vk) { support::PressKey(vk, Pumping(hDlg)); }

// The left mouse button clicked (twice for a double click) at a point of hWnd's client
// area, as a person's mouse does it.
inline void ClickAt(HWND hDlg, HWND hWnd, POINT pt, int nClicks = 1) {
  ClientToScreen(hWnd, &pt);
  support::ClickAt(pt, nClicks, Pumping(hDlg));
}

// ---- What is on the screen ------------------------------------------------------------

// The client area of a window as it is on the screen, once everything pending is painted.
class Capture {
 public:
  explicit Capture(HWND hWnd, HWND hPump = nullptr) {
    RedrawWindow(hWnd, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    Pump(hPump);
    RECT rc;
    GetClientRect(hWnd, &rc);
    m_cx = rc.right;
    m_cy = rc.bottom;
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = m_cx;
    bi.bmiHeader.biHeight = -m_cy;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* pBits = nullptr;
    HDC hdcWnd = GetDC(hWnd);
    HDC hdcMem = CreateCompatibleDC(hdcWnd);
    HBITMAP hbm = CreateDIBSection(hdcWnd, &bi, DIB_RGB_COLORS, &pBits, nullptr, 0);
    if (hbm && pBits) {
      HGDIOBJ hOld = SelectObject(hdcMem, hbm);
      BitBlt(hdcMem, 0, 0, m_cx, m_cy, hdcWnd, 0, 0, SRCCOPY);
      GdiFlush();
      const auto* p = static_cast<const BYTE*>(pBits);
      m_pixels.resize(static_cast<size_t>(m_cx) * m_cy);
      for (size_t i = 0; i < m_pixels.size(); ++i)
        m_pixels[i] = RGB(p[4 * i + 2], p[4 * i + 1], p[4 * i]);
      SelectObject(hdcMem, hOld);
    }
    if (hbm) DeleteObject(hbm);
    DeleteDC(hdcMem);
    ReleaseDC(hWnd, hdcWnd);
  }

  int Width() const { return m_cx; }
  int Height() const { return m_cy; }
  COLORREF At(int x, int y) const {
    if (x < 0 || y < 0 || x >= m_cx || y >= m_cy) return CLR_INVALID;
    return m_pixels[static_cast<size_t>(y) * m_cx + x];
  }
  COLORREF At(POINT pt) const { return At(pt.x, pt.y); }
  // How many pixels of rc have the colour cr.
  int Count(const RECT& rc, COLORREF cr) const {
    int n = 0;
    for (int y = rc.top; y < rc.bottom; ++y)
      for (int x = rc.left; x < rc.right; ++x) n += At(x, y) == cr;
    return n;
  }
  // The smallest rectangle holding every pixel of rc that is not cr; empty when none.
  RECT BoundsOfOther(const RECT& rc, COLORREF cr) const {
    RECT out = {rc.right, rc.bottom, rc.left, rc.top};
    for (int y = rc.top; y < rc.bottom; ++y)
      for (int x = rc.left; x < rc.right; ++x)
        if (At(x, y) != cr) {
          if (x < out.left) out.left = x;
          if (y < out.top) out.top = y;
          if (x + 1 > out.right) out.right = x + 1;
          if (y + 1 > out.bottom) out.bottom = y + 1;
        }
    if (out.right <= out.left) out = {0, 0, 0, 0};
    return out;
  }

  // A 24-bit BMP of the capture, for people to look at.
  bool SaveBmp(const std::string& path) const {
    const int cbRow = (m_cx * 3 + 3) & ~3;
    BITMAPFILEHEADER bfh = {};
    BITMAPINFOHEADER bih = {};
    bfh.bfType = 0x4D42;
    bfh.bfOffBits = sizeof bfh + sizeof bih;
    bfh.bfSize = bfh.bfOffBits + static_cast<DWORD>(cbRow * m_cy);
    bih.biSize = sizeof bih;
    bih.biWidth = m_cx;
    bih.biHeight = m_cy;
    bih.biPlanes = 1;
    bih.biBitCount = 24;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    std::fwrite(&bfh, sizeof bfh, 1, f);
    std::fwrite(&bih, sizeof bih, 1, f);
    std::vector<BYTE> row(static_cast<size_t>(cbRow), 0);
    for (int y = m_cy - 1; y >= 0; --y) {
      for (int x = 0; x < m_cx; ++x) {
        const COLORREF c = At(x, y);
        row[3 * x] = GetBValue(c);
        row[3 * x + 1] = GetGValue(c);
        row[3 * x + 2] = GetRValue(c);
      }
      std::fwrite(row.data(), 1, row.size(), f);
    }
    return std::fclose(f) == 0;
  }

 private:
  int m_cx = 0, m_cy = 0;
  std::vector<COLORREF> m_pixels;
};

// A window's rectangle in the client coordinates of another.
inline RECT RectIn(HWND hWnd, HWND hOther) {
  RECT rc;
  GetWindowRect(hWnd, &rc);
  MapWindowPoints(nullptr, hOther, reinterpret_cast<POINT*>(&rc), 2);
  return rc;
}

// The text a tooltip window holds for the tool (hWnd, nId); empty when it has none.
inline std::string ToolText(HWND hTips, HWND hWnd, UINT nId) {
  char szText[80] = "";
  TOOLINFOA ti = {};
  ti.cbSize = TTTOOLINFOA_V2_SIZE;
  ti.hwnd = hWnd;
  ti.uId = nId;
  ti.lpszText = szText;
  SendMessageA(hTips, TTM_GETTEXTA, sizeof szText, reinterpret_cast<LPARAM>(&ti));
  return szText;
}

// ---- The fixture ----------------------------------------------------------------------

// One topmost window for the whole program, in the foreground, so that real input reaches
// it; each test gets a fresh dialog in it and a fresh record of events.
class DialogTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_STANDARD_CLASSES | ICC_BAR_CLASSES};
    InitCommonControlsEx(&icc);
    if (s_hTop) return;
    WNDCLASSA wc = {};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.lpszClassName = "CommonUITestTop";
    RegisterClassA(&wc);
    s_hTop = CreateWindowExA(WS_EX_TOPMOST, "CommonUITestTop", "CommonUI test",
                             WS_POPUP | WS_VISIBLE, 40, 40, 520, 420, nullptr, nullptr,
                             GetModuleHandleA(nullptr), nullptr);
    SetForegroundWindow(s_hTop);
    Pump();
  }

  void SetUp() override {
    ASSERT_NE(s_hTop, nullptr);
    SetForegroundWindow(s_hTop);
    Events().clear();
    Options() = DialogOptions();
    ForwardedDrawItems() = 0;
    hDlg = CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_CU_TEST), s_hTop,
                              TestDialogProc, 0);
    ASSERT_NE(hDlg, nullptr);
    parent.Attach(hDlg);
    Pump(hDlg);
  }

  void TearDown() override {
    Options() = DialogOptions();  // its hooks may point into the test's own objects
    parent.Detach();
    if (hDlg) DestroyWindow(hDlg);
    Pump();
  }

  HWND Item(int nId) const { return GetDlgItem(hDlg, nId); }

  // Dialog units to pixels of the dialog, as the dialog manager maps a control.
  RECT DialogRect(int x, int y, int w, int h) const {
    RECT rc = {x, y, w, h};
    MapDialogRect(hDlg, &rc);
    return {rc.left, rc.top, rc.left + rc.right, rc.top + rc.bottom};
  }

  // The events of one message.
  std::vector<Event> EventsOf(UINT uMsg) const {
    std::vector<Event> out;
    for (const Event& e : Events())
      if (e.uMsg == uMsg) out.push_back(e);
    return out;
  }

  // The foreground, which real input needs; other programs on the screen may take it.
  ::testing::AssertionResult InForeground() const {
    SetForegroundWindow(s_hTop);
    Pump(hDlg);
    if (GetForegroundWindow() == s_hTop) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the test window is not in the foreground";
  }

  static inline HWND s_hTop = nullptr;
  HWND hDlg = nullptr;
  CWnd parent;  // the dialog, as the controls' parent object
};

}  // namespace cutest
