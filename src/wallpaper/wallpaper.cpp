// CWallPaper: construction, the source image, the host's layout block and the desktop
// pattern buffer.
#include "wallpaper/wallpaper.h"

#include "imageio/colortype.h"
#include "platform/guards.h"
#include "platform/screen_pixels.h"

namespace {

// The pattern buffer: one 24-bit pixel per bit of the 8 x 8 desktop pattern.
constexpr int kPatternBits = 24;
constexpr int kPatternSide = 8;

}  // namespace

CWallPaper::CWallPaper()
    : m_szName{},
      m_bOwnSource(0),
      m_hSource(0),
      m_hPalette(nullptr),
      m_szWallPath{},
      m_hWndParent(nullptr),
      m_hWndDlg(nullptr),
      m_hPreview(0),
      m_hWork(0),
      m_cxScreen(0),
      m_cyScreen(0),
      m_fScaleX(0.0f),
      m_fScaleY(0.0f),
      m_nColorType(0),
      m_cxTile(0),
      m_cyTile(0),
      m_nMode(WPMODE_CENTER),
      m_bFit(0),
      m_hMonitorDib(nullptr),
      m_crBackground(GetSysColor(COLOR_BACKGROUND)),
      m_crPattern(0),
      m_cxScaled(0),
      m_cyScaled(0),
      m_hPattern(0),
      m_abPattern{},
      m_bOnScreen(1),
      m_clrBoxes(0xFF0000),
      m_pDlgWnd(nullptr),
      m_wFlip(0),
      m_crDesktop(GetSysColor(COLOR_BACKGROUND)),
      m_rcPreview{},
      m_rcScreen{},
      m_hHostInst(nullptr),
      m_rcColorBox{},
      m_nOffsetX(0),
      m_nOffsetY(0) {
  // In physical pixels, which the desktop shows the wallpaper in, also when the host is
  // not DPI-aware and its own metrics are logical.
  const SIZE screen = PrimaryScreenPixels();
  m_cxScreen = screen.cx;
  m_cyScreen = screen.cy;
}

CWallPaper::~CWallPaper() {
  // The wrapper goes, the panel window it was attached to stays.
  if (m_pDlgWnd) {
    m_pDlgWnd->Detach();
    delete m_pDlgWnd;
    m_pDlgWnd = nullptr;
  }
  ReleaseSource();
  if (m_hMonitorDib) {
    GlobalFree(m_hMonitorDib);
    m_hMonitorDib = nullptr;
  }
  // The buttons and then the colour boxes are destroyed in reverse declaration order.
}

int CWallPaper::AttachBuffer(const char* pszName, HBUF32 hBuf, HPALETTE hPal) {
  // A name that does not fit beside the wallpaper's folder is refused rather than cut,
  // which would write the wallpaper under another name; so is one that is not a plain
  // file name or names a file that is not a bitmap.
  if (!BuildWallPaperPath(m_szWallPath, pszName)) return 0;
  m_bOwnSource = 0;
  m_hSource = hBuf;
  m_hPalette = hPal;
  AdoptSource();
  return 1;
}

void CWallPaper::AdoptSource() {
  // A released or foreign handle reads as depth 0; the first step that needs its
  // pixels fails on it.
  BUFFERINFO info;
  ReadBufferInfo(m_hSource, &info);
  m_nColorType = GetColorType(info.nBits, m_hPalette);
  // A colour the user chose for an earlier image is dropped with every new one.
  m_crDesktop = GetSysColor(COLOR_BACKGROUND);
  m_crBackground = m_crDesktop;
  m_crPattern = GetSysColor(COLOR_WINDOWTEXT);
  InitPattern();
}

void CWallPaper::ReleaseSource() {
  if (m_bOwnSource) {
    if (m_hPalette) DeleteObject(m_hPalette);
    if (IsBufferLive(m_hSource)) spyBuf32FreeRel(m_hSource);
    m_bOwnSource = 0;
  }
  m_hSource = 0;
  m_hPalette = nullptr;
}

void CWallPaper::Reset() {
  ReleaseSource();
  m_szWallPath[0] = '\0';
  ReleaseBuffer(&m_hPattern);
}

void CWallPaper::SetLayout(HGLOBAL hLayout) {
  m_wFlip = 0;
  m_nOffsetX = 0;
  m_nOffsetY = 0;
  // A block smaller than the record counts as one that cannot be locked, so that nothing
  // reads past it.
  const CGlobalLock<const WALLPAPERLAYOUT> layout(hLayout, sizeof(WALLPAPERLAYOUT));
  if (!layout) return;
  m_wFlip = layout->wFlip;
  m_nOffsetX = layout->nOffsetX;
  m_nOffsetY = layout->nOffsetY;
}

int CWallPaper::GetLayout(HGLOBAL* phLayout) {
  if (!phLayout) return 0;
  // The new block belongs to the host once its handle is in the record.
  if (!*phLayout)
    *phLayout = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(WALLPAPERLAYOUT));
  if (!*phLayout) return 0;
  const CGlobalLock<WALLPAPERLAYOUT> layout(*phLayout, sizeof(WALLPAPERLAYOUT));
  if (!layout) return 0;
  // The reserved fields are the host's and stay as they are.
  layout->wFlip = static_cast<WORD>(m_wFlip);
  layout->nOffsetX = m_nOffsetX;
  layout->nOffsetY = m_nOffsetY;
  return 1;
}

int CWallPaper::InitPattern() {
  if (!ReadDesktopPattern(m_abPattern)) return 1;
  if (m_hPattern) return 1;
  if (!buf32Alloc(&m_hPattern, kPatternBits, kPatternSide, kPatternSide, 0, 0)) {
    // Without a buffer the desktop is shown without its pattern.
    m_hPattern = 0;
    return 0;
  }
  return 1;
}

void CWallPaper::RefreshPattern() {
  if (ReadDesktopPattern(m_abPattern)) {
    if (!m_hPattern && !buf32Alloc(&m_hPattern, kPatternBits, kPatternSide, kPatternSide, 0, 0))
      m_hPattern = 0;
  } else {
    ReleaseBuffer(&m_hPattern);
  }
}

void CWallPaper::ReleaseBuffer(HBUF32* phBuf) {
  if (!phBuf || !*phBuf) return;
  if (IsBufferLive(*phBuf)) spyBuf32FreeRel(*phBuf);
  *phBuf = 0;
}

BOOL CWallPaper::IsBufferLive(HBUF32 hBuf) {
  return hBuf != 0 && buf32GetInfo(hBuf, nullptr) != 0 ? TRUE : FALSE;
}
