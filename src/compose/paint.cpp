// Preview painting: where the preview goes in each dialog, the monitor picture around it,
// and the preview buffer or the no-image text in its screen area.
#include <cstring>

#include "compose/dib.h"
#include "compose/preview_geometry.h"
#include "mfc.h"
#include "platform/guards.h"
#include "platform/instance.h"
#include "resources/resource.h"
#include "platform/scratch.h"
#include "q32comm.h"
#include "wallpaper/wallpaper.h"

namespace {

// Where ShowBuffer reports its one failure.
constexpr int kRoutineShowBuffer = 7;
// The buffer lock that ShowBuffer reads under.
constexpr int kShowLockMode = 1;
// The no-image text's buffer, and its format: word-wrapped, "&" drawn as it stands.
constexpr int kNoImageChars = 260;
constexpr UINT kNoImageFormat = DT_WORDBREAK | DT_NOPREFIX;

// The monitor picture scaled to the preview rectangle and drawn at its corner. A picture
// that cannot be scaled is skipped; the rest of the painting goes on.
void DrawMonitorPicture(HDC hdc, HGLOBAL hMonitorDib, const RECT& rcPreview) {
  const CGlobalLock<BITMAPINFOHEADER> dib(hMonitorDib);
  if (!dib || !IsWholeDib(dib.Get(), GlobalSize(hMonitorDib))) return;
  const int w = rcPreview.right - rcPreview.left;
  const int h = rcPreview.bottom - rcPreview.top;
  if (w <= 0 || h <= 0 || w > 0xFFFF || h > 0xFFFF) return;
  const COwnedFixed<BITMAPINFOHEADER> scaled =
      ResampleDib(dib.Get(), static_cast<WORD>(w), static_cast<WORD>(h));
  const BITMAPINFOHEADER* pScaled = scaled.Get();
  if (!pScaled) return;
  const BYTE* pBits = reinterpret_cast<const BYTE*>(pScaled) + pScaled->biSize +
                      DibColorTableBytes(pScaled);
  SetDIBitsToDevice(hdc, rcPreview.left, rcPreview.top, w, h, 0, 0, 0, h, pBits,
                    reinterpret_cast<const BITMAPINFO*>(pScaled), DIB_RGB_COLORS);
}

// "You have to select a thumbnail ..." in a white screen area, in the preview window's
// font.
void DrawNoImageText(HDC hdc, HWND hWndPreview, const RECT& rcScreen) {
  CString text;
  text.LoadString(g_hInstance, IDS_WP_NOIMAGE, kNoImageChars);
  // The font is the window's: selected for the text, never deleted here.
  const CLentGdi<HFONT> font(
      reinterpret_cast<HFONT>(SendMessageA(hWndPreview, WM_GETFONT, 0, 0)));
  const CScopedSelect selected(hdc, font.Get());
  CDC dc;
  dc.Attach(hdc);
  dc.FillRect(&rcScreen, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  const int nOldMode = dc.SetBkMode(TRANSPARENT);
  RECT rcText = rcScreen;
  dc.DrawText(text, -1, &rcText, kNoImageFormat);
  dc.SetBkMode(nOldMode);
  dc.Detach();
}

}  // namespace

void CWallPaper::InitDialogGeometry(HWND hDlg, const RECT& rcPreview, const RECT& rcColorBox) {
  m_hWndDlg = hDlg;
  m_rcPreview = rcPreview;
  m_rcColorBox = rcColorBox;
  m_rcScreen = DialogScreenRect(m_rcPreview);
  m_hPreview = 0;
  m_hWork = 0;
}

void CWallPaper::InitPanelGeometry() {
  m_rcScreen = PanelScreenRect(m_rcPreview);
  m_hPreview = 0;
  m_hWork = 0;
}

void CWallPaper::RefreshSysColors() {
  if (m_hMonitorDib) {
    // Entry 0 of the picture's colour table is its surround: the dialog's own face.
    const CGlobalLock<BYTE> dib(m_hMonitorDib, sizeof(BITMAPINFOHEADER) + sizeof(RGBQUAD));
    if (dib) {
      DWORD biSize;
      std::memcpy(&biSize, dib.Get(), sizeof biSize);
      if (biSize + sizeof(RGBQUAD) <= GlobalSize(m_hMonitorDib)) {
        const COLORREF cr = GetSysColor(COLOR_BTNFACE);
        BYTE* pEntry = dib.Get() + biSize;
        pEntry[0] = GetBValue(cr);
        pEntry[1] = GetGValue(cr);
        pEntry[2] = GetRValue(cr);
      }
    }
  }
  m_crBackground = GetSysColor(COLOR_BACKGROUND);
  m_crPattern = GetSysColor(COLOR_WINDOWTEXT);
}

void CWallPaper::Paint(HDC hdc) {
  if (hdc) {
    DrawPreview(hdc, m_rcPreview, m_rcScreen, m_hPreview);
    return;
  }
  // Given back also when a thrown integer passes through.
  const CScopedDC dc(m_hWndDlg);
  if (dc.Get()) DrawPreview(dc.Get(), m_rcPreview, m_rcScreen, m_hPreview);
}

void CWallPaper::DrawPreview(HDC hdc, const RECT& rcPreview, const RECT& rcScreen,
                             HBUF32 hPreview) {
  if (m_hMonitorDib) DrawMonitorPicture(hdc, m_hMonitorDib, rcPreview);
  if (IsBufferLive(hPreview)) {
    ShowBuffer(hPreview, rcScreen, hdc);
    return;
  }
  DrawNoImageText(hdc, m_hWndDlg, rcScreen);
}

void CWallPaper::ShowBuffer(HBUF32 hBuf, const RECT& rc, HDC hdc) {
  BUFFERINFO info;
  ReadBufferInfo(hBuf, &info);
  const int w = rc.right - rc.left;
  const int h = rc.bottom - rc.top;
  if (w <= 0 || h <= 0 || info.nBytes <= 0) return;
  CScratch rows(static_cast<unsigned long long>(info.nBytes) * w * h);
  if (!rows.Data()) {
    c32SetDLLErrInfo(0, ERR_NOMEMORY, 0, UNIT_PREVIEW, kRoutineShowBuffer, 1);
    throw -1;
  }
  const CBufferLock lock(hBuf, kShowLockMode);
  HDISP32 hDisp = 0;
  if (!disp32ShowInit(&hDisp, hdc, info.nBits, rc, 0, 0, 0)) return;
  buf32GetMem(hBuf, 0, 0, w, h, rows.Data());
  disp32ShowData(hDisp, rows.Data(), 0, 0, h, w * info.nBytes);
  disp32ShowEnd(hDisp);
}
