// CClrBoxes: a row (or rows) of colour boxes, a child control of a window class of the
// library's own.
#include "commonui.h"

#include <commdlg.h>
#include <windowsx.h>

#include <cstdio>
#include <cstring>

#include "commonui_internal.h"

namespace {

// Runs a child window that paints a grid of colour cells and tells its parent by message which
// colour was chosen. Create copies the colours and makes the window with the object's pointer as
// creation parameter; WindowProc keeps that pointer in the window's extra bytes and passes
// messages to Handle. Window and object point at each other, so whichever ends first cuts the
// link, in WM_NCDESTROY or in the destructor. The window class must be registered before Create.
// The current colour and the focused cell are separate state: arrow keys move only the focus,
// while a pick sets both.
const char kClrBoxesClass[] = "CommonUIColorBoxes";
// Window extra bytes: the object, which the window's life is tied to.
constexpr int kObjectSlot = 0;

// A box's cell, from its edge inward: the focus mark on the outermost ring, the current
// mark on the next two, the box's frame on the fourth, then the colour.
constexpr int kMarkInset = 1;
constexpr int kMarkWidth = 2;
// 1 + 2 = 3, so the colour starts 4 pixels in: a cell 20 pixels wide shows 12 pixels of it.
constexpr int kFrameInset = kMarkInset + kMarkWidth;
constexpr int kFillInset = kFrameInset + 1;

struct NamedColor {
  COLORREF cr;
  const char* pszName;
};
const NamedColor kColorNames[] = {
    {RGB(255, 0, 0), "Red"},       {RGB(0, 255, 0), "Green"},    {RGB(0, 0, 255), "Blue"},
    {RGB(255, 255, 0), "Yellow"},  {RGB(255, 0, 255), "Magenta"}, {RGB(0, 255, 255), "Cyan"},
    {RGB(0, 0, 0), "Black"},       {RGB(255, 255, 255), "White"}, {RGB(128, 128, 128), "Gray"},
    {RGB(192, 192, 192), "Silver"}, {RGB(128, 0, 0), "Maroon"},  {RGB(0, 128, 0), "Dark green"},
    {RGB(0, 0, 128), "Navy"},      {RGB(128, 128, 0), "Olive"},  {RGB(128, 0, 128), "Purple"},
    {RGB(0, 128, 128), "Teal"},
};

BOOL IsArrowKey(WPARAM vk) { return vk == VK_LEFT || vk == VK_RIGHT || vk == VK_UP || vk == VK_DOWN; }

// Works on a copy, so the caller's rectangle stays as it was. A rectangle narrower than 2n comes
// back with its edges crossed, which the drawing code has to test for.
RECT Deflated(RECT rc, int n) {
  InflateRect(&rc, -n, -n);
  return rc;
}

void FrameWith(HDC hdc, const RECT& rc, COLORREF cr, int nWidth) {
  const COwnedGdi<HBRUSH> brush(CreateSolidBrush(cr));
  if (!brush) return;
  // FrameRect draws a border one unit wide, so a wider frame is made of nested ones; rings that no
  // longer fit are skipped.
  for (int i = 0; i < nWidth; ++i) {
    const RECT r = Deflated(rc, i);
    if (r.right > r.left && r.bottom > r.top) FrameRect(hdc, &r, brush.Get());
  }
}

void FillWith(HDC hdc, const RECT& rc, COLORREF cr) {
  if (rc.right <= rc.left || rc.bottom <= rc.top) return;
  // Opaque ExtTextOut fills with the exact colour, without a brush to make.
  SetBkColor(hdc, cr);
  ExtTextOutA(hdc, 0, 0, ETO_OPAQUE, &rc, nullptr, 0, nullptr);
}

}  // namespace

// The control's behaviour, with access to the object's state.
struct ClrBoxesAccess {
  // Null before WM_NCCREATE and after WM_NCDESTROY, so comparing the result with a known object
  // also tells whether that object is still attached.
  static CClrBoxes* FromWindow(HWND hWnd) {
    return reinterpret_cast<CClrBoxes*>(GetWindowLongPtrA(hWnd, kObjectSlot));
  }

  // Rounds up so that the colours fit in the rows asked for: 16 colours in 3 rows give (16 + 2) /
  // 3 = 6 columns.
  static int Columns(const CClrBoxes& b) { return (b.m_nColors + b.m_nRows - 1) / b.m_nRows; }

  // Cells share the client area out evenly, row by row.
  static RECT CellRect(const CClrBoxes& b, HWND hWnd, int i) {
    RECT rc;
    GetClientRect(hWnd, &rc);
    const int nCols = Columns(b);
    // Counted back from the columns, because fewer rows than m_nRows may be filled: 5 colours in 4
    // rows give 2 columns, which need only 3 rows.
    const int nRows = (b.m_nColors + nCols - 1) / nCols;
    const int col = i % nCols, row = i / nCols;
    // Multiplying before dividing leaves no gap and spreads the spare pixels: 3 columns in a width
    // of 100 have their edges at 0, 33, 66 and 100.
    return {rc.right * col / nCols, rc.bottom * row / nRows, rc.right * (col + 1) / nCols,
            rc.bottom * (row + 1) / nRows};
  }

  // PtInRect leaves out the right and bottom edges, so a shared edge belongs to one cell. The
  // unused end of the last row gives -1, which Pick and ChooseOther turn away.
  static int HitBox(const CClrBoxes& b, HWND hWnd, POINT pt) {
    for (int i = 0; i < b.m_nColors; ++i) {
      const RECT rc = CellRect(b, hWnd, i);
      if (PtInRect(&rc, pt)) return i;
    }
    return -1;
  }

  static int IndexOf(const CClrBoxes& b, COLORREF cr) {
    for (int i = 0; i < b.m_nColors; ++i)
      if (b.m_acrColors[i] == cr) return i;
    return -1;
  }

  // Everything is drawn into the back buffer, whose destructor copies it to hdcTarget on return.
  static void Draw(const CClrBoxes& b, HWND hWnd, HDC hdcTarget) {
    RECT rcClient;
    GetClientRect(hWnd, &rcClient);
    commonui::CBackBuffer buffer(hdcTarget, rcClient);
    HDC hdc = buffer.Dc();
    FillRect(hdc, &buffer.Rect(), commonui::ParentBrush(hWnd, hdc, WM_CTLCOLORSTATIC).Get());
    const BOOL bEnabled = IsWindowEnabled(hWnd);
    const BOOL bFocusShown =
        GetFocus() == hWnd && !(SendMessageA(hWnd, WM_QUERYUISTATE, 0, 0) & UISF_HIDEFOCUS);
    const COLORREF crShadow = GetSysColor(COLOR_BTNSHADOW);
    for (int i = 0; i < b.m_nColors; ++i) {
      const RECT rcCell = CellRect(b, hWnd, i);
      // Compares colours, not positions: a colour listed twice is marked in both boxes, and one
      // that is not listed leaves no box marked.
      const BOOL bCurrent = b.m_acrColors[i] == b.m_crCurrent;
      if (bCurrent) {
        // Black and white, so that the mark shows beside every colour.
        FrameWith(hdc, Deflated(rcCell, kMarkInset),
                  bEnabled ? RGB(0, 0, 0) : GetSysColor(COLOR_GRAYTEXT), kMarkWidth);
        FrameWith(hdc, Deflated(rcCell, kFrameInset), RGB(255, 255, 255), 1);
      } else {
        FrameWith(hdc, Deflated(rcCell, kFrameInset), crShadow, 1);
      }
      RECT rcFill = Deflated(rcCell, kFillInset);
      // A cell 8 pixels or less across has no room inside the frame; the colour then covers all
      // but its outermost ring, marks included.
      if (rcFill.bottom <= rcFill.top || rcFill.right <= rcFill.left) rcFill = Deflated(rcCell, 1);
      FillWith(hdc, rcFill, bEnabled ? b.m_acrColors[i]
                                     : commonui::Blend(b.m_acrColors[i], crShadow, 1, 2));
      if (bFocusShown && i == b.m_nFocus) {
        // DrawFocusRect uses the DC's text and background colours, and FillWith has just left the
        // box's colour as background.
        SetTextColor(hdc, RGB(0, 0, 0));
        SetBkColor(hdc, RGB(255, 255, 255));
        DrawFocusRect(hdc, &rcCell);
      }
    }
  }

  static void Invalidate(HWND hWnd) { InvalidateRect(hWnd, nullptr, FALSE); }

  // The box's index is the tool's id, which lets DelTools find the same tools by counting again
  // while m_nColors and m_hWndTips are unchanged.
  static void AddTools(const CClrBoxes& b, HWND hWnd) {
    for (int i = 0; i < b.m_nColors; ++i) {
      char szName[48];
      CClrBoxes::GetColorName(b.m_acrColors[i], szName, sizeof szName);
      commonui::AddTipTool(b.m_hWndTips, hWnd, static_cast<UINT>(i), CellRect(b, hWnd, i), szName);
    }
  }

  static void DelTools(const CClrBoxes& b, HWND hWnd) {
    for (int i = 0; i < b.m_nColors; ++i)
      commonui::DelTipTool(b.m_hWndTips, hWnd, static_cast<UINT>(i));
  }

  // The parent's handlers may destroy the control: every step after a message to the
  // parent looks the object up again through the window.
  static void Pick(HWND hWnd, int i) {
    CClrBoxes* p = FromWindow(hWnd);
    if (!p || i < 0 || i >= p->m_nColors) return;
    const COLORREF cr = p->m_acrColors[i];
    // The state is set before the parent is told, so a handler that calls GetColor gets the new
    // colour.
    p->m_nFocus = i;
    p->m_crCurrent = cr;
    Invalidate(hWnd);
    HWND hParent = GetParent(hWnd);
    // Read before the first message, since the window may be gone after it.
    const WPARAM wId = static_cast<WPARAM>(GetDlgCtrlID(hWnd));
    SendMessageA(hParent, CLRM_COLORCHOSEN, wId, static_cast<LPARAM>(cr));
    if (FromWindow(hWnd) == p) SendMessageA(hParent, CLRM_BOXCLICK, wId, 0);
  }

  // The system's colour chooser, starting from box i's colour.
  static void ChooseOther(HWND hWnd, int i) {
    CClrBoxes* p = FromWindow(hWnd);
    if (!p || i < 0 || i >= p->m_nColors) return;
    p->m_nFocus = i;
    // The chooser runs its own message loop, during which the object may go: it works on
    // copies and the results come back only to an object that is still there.
    COLORREF acrCustom[16];
    std::memcpy(acrCustom, p->m_acrCustom, sizeof acrCustom);
    CHOOSECOLORA cc = {};
    cc.lStructSize = sizeof cc;
    // The modal chooser disables its owner, so that has to be the top-level window and not this
    // child.
    cc.hwndOwner = GetAncestor(hWnd, GA_ROOT);
    cc.rgbResult = p->m_acrColors[i];
    cc.lpCustColors = acrCustom;
    cc.Flags = CC_RGBINIT | CC_FULLOPEN | CC_ANYCOLOR;
    const BOOL bChosen = ChooseColorA(&cc);
    if (!IsWindow(hWnd) || FromWindow(hWnd) != p) return;
    // Custom colours edited in the chooser are kept even when it is cancelled.
    std::memcpy(p->m_acrCustom, acrCustom, sizeof acrCustom);
    if (!bChosen) return;
    // The result need not be one of the boxes' colours. The focus stays on box i, and no
    // CLRM_BOXCLICK follows.
    p->m_crCurrent = cc.rgbResult & 0x00FFFFFF;
    Invalidate(hWnd);
    SendMessageA(GetParent(hWnd), CLRM_COLORCHOSEN, static_cast<WPARAM>(GetDlgCtrlID(hWnd)),
                 static_cast<LPARAM>(p->m_crCurrent));
  }

  static void MoveFocus(CClrBoxes& b, HWND hWnd, WPARAM vk) {
    const int nCols = Columns(b);
    int n = b.m_nFocus;
    switch (vk) {
      case VK_LEFT: n -= 1; break;
      case VK_RIGHT: n += 1; break;
      case VK_UP: n -= nCols; break;
      case VK_DOWN: n += nCols; break;
      case VK_HOME: n = 0; break;
      case VK_END: n = b.m_nColors - 1; break;
    }
    // A step outside the boxes is dropped, not wrapped: with 16 colours in 6 columns, Down from 12
    // would be 18 and does nothing. Left from 6 gives 5, the end of the row above.
    if (n < 0 || n >= b.m_nColors || n == b.m_nFocus) return;
    b.m_nFocus = n;
    Invalidate(hWnd);
  }

  static LRESULT Handle(CClrBoxes& b, HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    switch (uMsg) {
      case WM_PAINT: {
        const CPaintScope paint(hWnd);
        if (paint.Dc()) Draw(b, hWnd, paint.Dc());
        return 0;
      }
      case WM_PRINTCLIENT:
        Draw(b, hWnd, reinterpret_cast<HDC>(wParam));
        return 0;
      case WM_ERASEBKGND:
        return 1;  // painting covers every pixel
      case WM_GETDLGCODE:
        // Arrows move between the boxes; Tab, Enter and mnemonics stay the dialog's.
        return DLGC_WANTARROWS;
      case WM_KEYDOWN:
        if (wParam == VK_SPACE) {
          Pick(hWnd, b.m_nFocus);
          return 0;
        }
        if (IsArrowKey(wParam) || wParam == VK_HOME || wParam == VK_END) {
          MoveFocus(b, hWnd, wParam);
          return 0;
        }
        break;
      case WM_LBUTTONDOWN: {
        if (GetFocus() != hWnd) SetFocus(hWnd);
        // Handlers that run during SetFocus may destroy the control, so only b's address is
        // compared until it is known to be attached.
        if (FromWindow(hWnd) != &b) return 0;
        Pick(hWnd, HitBox(b, hWnd, {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}));
        return 0;
      }
      // The first click of the pair has already arrived as WM_LBUTTONDOWN and picked the box, so
      // the parent hears of that colour before the chooser opens.
      case WM_LBUTTONDBLCLK:
        ChooseOther(hWnd, HitBox(b, hWnd, {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}));
        return 0;
      case WM_SETFOCUS:
      case WM_KILLFOCUS:
      case WM_ENABLE:
        Invalidate(hWnd);
        return 0;
      case WM_UPDATEUISTATE:
        Invalidate(hWnd);
        // DefWindowProcA updates the state that Draw asks for; the repaint is only queued here and
        // therefore sees the new value.
        break;
      case WM_SIZE:
        // Tool rectangles are in client coordinates: only a new size moves them.
        AddTools(b, hWnd);
        Invalidate(hWnd);
        return 0;
      case WM_NOTIFY:
        // Tooltips talk to the tools' window (the boxes' tips or others that the host
        // put on the control); the parent is the one to hear them.
        return SendMessageA(GetParent(hWnd), WM_NOTIFY, wParam, lParam);
      // The tools go while the window and the object are still linked; WM_NCDESTROY cuts that link
      // later.
      case WM_DESTROY:
        DelTools(b, hWnd);
        return 0;
      case WM_NCDESTROY:
        SetWindowLongPtrA(hWnd, kObjectSlot, 0);
        b.m_hWnd = nullptr;
        break;
    }
    return DefWindowProcA(hWnd, uMsg, wParam, lParam);
  }

  static LRESULT CALLBACK WindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    try {
      if (uMsg == WM_NCCREATE) {
        auto* pcs = reinterpret_cast<CREATESTRUCTA*>(lParam);
        auto* p = static_cast<CClrBoxes*>(pcs->lpCreateParams);
        // Stored on WM_NCCREATE so that the messages after it, still inside CreateWindowExA, reach
        // the object.
        SetWindowLongPtrA(hWnd, kObjectSlot, reinterpret_cast<LONG_PTR>(p));
        if (p) p->m_hWnd = hWnd;
      }
      CClrBoxes* p = FromWindow(hWnd);
      if (!p) return DefWindowProcA(hWnd, uMsg, wParam, lParam);
      return Handle(*p, hWnd, uMsg, wParam, lParam);
    } catch (...) {
      // An exception must not pass through the system code that called this procedure, so the
      // message is answered with 0.
      return 0;
    }
  }

  // Tab order follows reading order: before the first sibling whose top lies below nTop.
  static void PlaceInTabOrder(HWND hWnd, HWND hParent, int nTop) {
    // hAfter trails one sibling behind the loop. With tops at 10, 40 and 80 and nTop 50, the
    // control goes after the one at 40; a sibling with an equal top stays ahead of it.
    HWND hAfter = HWND_TOP;
    for (HWND h = GetWindow(hParent, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT)) {
      if (h == hWnd) continue;
      RECT rc;
      GetWindowRect(h, &rc);
      // GetWindowRect gives screen coordinates, while nTop is in the parent's client coordinates.
      MapWindowPoints(nullptr, hParent, reinterpret_cast<POINT*>(&rc), 2);
      if (rc.top > nTop) {
        SetWindowPos(hWnd, hAfter, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        return;
      }
      hAfter = h;
    }
    SetWindowPos(hWnd, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }
};

namespace commonui {

void RegisterClrBoxes(HINSTANCE hInstance) {
  WNDCLASSA wc = {};
  // Without this style the window gets no WM_LBUTTONDBLCLK, and the chooser could not be opened.
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = ClrBoxesAccess::WindowProc;
  wc.cbWndExtra = sizeof(LONG_PTR);
  wc.hInstance = hInstance;
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  wc.lpszClassName = kClrBoxesClass;
  RegisterClassA(&wc);
}

void UnregisterClrBoxes(HINSTANCE hInstance) { UnregisterClassA(kClrBoxesClass, hInstance); }

}  // namespace commonui

CClrBoxes::CClrBoxes(COLORREF crCurrent) : m_crCurrent(crCurrent) {
  for (COLORREF& cr : m_acrCustom) cr = RGB(255, 255, 255);
}

CClrBoxes::~CClrBoxes() {
  if (!m_hWnd) return;
  HWND hWnd = m_hWnd;
  if (IsWindow(hWnd) && ClrBoxesAccess::FromWindow(hWnd) == this) {
    ClrBoxesAccess::DelTools(*this, hWnd);
    // Unlinked before DestroyWindow, so the messages it sends go to DefWindowProcA and not to an
    // object being destroyed. WM_DESTROY then no longer reaches DelTools, hence the call above.
    SetWindowLongPtrA(hWnd, kObjectSlot, 0);
    m_hWnd = nullptr;
    DestroyWindow(hWnd);
  }
  m_hWnd = nullptr;
}

BOOL CClrBoxes::Create(UINT nId, const RECT& rc, CWnd* pParent, int nStyle,
                       const COLORREF* pColors, int nColors, int /*nReserved*/) {
  HWND hParent = pParent ? pParent->GetSafeHwnd() : nullptr;
  if (m_hWnd || !hParent || !IsWindow(hParent) || !pColors || nColors < 1) return FALSE;
  // Colours beyond kMaxColors are dropped.
  m_nColors = nColors < kMaxColors ? nColors : kMaxColors;
  for (int i = 0; i < m_nColors; ++i) m_acrColors[i] = pColors[i] & 0x00FFFFFF;
  // nStyle is the number of rows, held between 1 and the number of colours so that Columns never
  // divides by zero.
  m_nRows = nStyle < 1 ? 1 : (nStyle > m_nColors ? m_nColors : nStyle);
  const int nCurrent = ClrBoxesAccess::IndexOf(*this, m_crCurrent);
  m_nFocus = nCurrent >= 0 ? nCurrent : 0;
  // Messages arrive before this call returns, so colours, rows and focus must be set by now.
  HWND hWnd = CreateWindowExA(0, kClrBoxesClass, "", WS_CHILD | WS_VISIBLE | WS_TABSTOP,
                              rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, hParent,
                              reinterpret_cast<HMENU>(static_cast<UINT_PTR>(nId)),
                              commonui::g_hInstance, this);
  if (!hWnd) {
    // WM_NCCREATE may have stored a handle before creation failed.
    m_hWnd = nullptr;
    return FALSE;
  }
  ClrBoxesAccess::PlaceInTabOrder(hWnd, hParent, rc.top);
  ClrBoxesAccess::AddTools(*this, hWnd);
  return TRUE;
}

// Does not notify the parent. A colour that no box has leaves the focus where it was.
void CClrBoxes::SetColor(COLORREF cr) {
  m_crCurrent = cr & 0x00FFFFFF;
  const int nCurrent = ClrBoxesAccess::IndexOf(*this, m_crCurrent);
  if (nCurrent >= 0) m_nFocus = nCurrent;
  if (m_hWnd) ClrBoxesAccess::Invalidate(m_hWnd);
}

COLORREF CClrBoxes::GetColor() const { return m_crCurrent; }

void CClrBoxes::SetUpdateTips(CZobTip* pTips) {
  HWND hTips = pTips ? pTips->GetSafeHwnd() : nullptr;
  // The old tools must go while m_hWndTips still names their window. Before Create, the new window
  // is only remembered, and Create adds the tools.
  if (m_hWnd && m_hWndTips && m_hWndTips != hTips) ClrBoxesAccess::DelTools(*this, m_hWnd);
  m_hWndTips = hTips;
  if (m_hWnd) ClrBoxesAccess::AddTools(*this, m_hWnd);
}

// Colours without a name are spelt out, as in "Red 10, green 20, blue 30". Text too long for
// cchName is cut and still ends in a null.
void CClrBoxes::GetColorName(COLORREF cr, char* pszName, int cchName) {
  if (!pszName || cchName <= 0) return;
  cr &= 0x00FFFFFF;
  for (const NamedColor& n : kColorNames) {
    if (n.cr == cr) {
      std::snprintf(pszName, static_cast<size_t>(cchName), "%s", n.pszName);
      return;
    }
  }
  std::snprintf(pszName, static_cast<size_t>(cchName), "Red %d, green %d, blue %d",
                GetRValue(cr), GetGValue(cr), GetBValue(cr));
}
