// The preview pipeline: the source scaled once into a working buffer at preview scale,
// and the preview buffer composed from it for the current settings.
#include <algorithm>

#include "compose/conversion_modes.h"
#include "compose/preview_geometry.h"
#include "platform/guards.h"
#include "wallpaper/wallpaper.h"

namespace {

// A buffer that could not be made ends the step; the caller releases what it built.
[[noreturn]] void Fail() { throw -1; }

// hSource scaled to cx x cy, a new buffer the caller owns.
HBUF32 Resampled(HBUF32 hSource, HPALETTE hPalette, int cx, int cy) {
  SIZE size = {cx, cy};
  COwnedBuffer out;
  if (!q32BufferResampleEx(&size, hSource, out.Receive(), 0, hPalette, kResampleMode) ||
      !out.Get())
    Fail();
  return out.Detach();
}

int BufferWidth(HBUF32 hBuf) {
  int w = 0, h = 0;
  buf32GetWHU(hBuf, &w, &h, nullptr);
  return w;
}

int BufferHeight(HBUF32 hBuf) {
  int w = 0, h = 0;
  buf32GetWHU(hBuf, &w, &h, nullptr);
  return h;
}

}  // namespace

void CWallPaper::ComputePreviewScale(int nImageWidth, int nImageHeight) {
  const PreviewScale s =
      ComputeScaleFor(m_rcScreen.right - m_rcScreen.left, m_rcScreen.bottom - m_rcScreen.top,
                      m_cxScreen, m_cyScreen, nImageWidth, nImageHeight);
  m_fScaleX = s.fScaleX;
  m_fScaleY = s.fScaleY;
  m_cxScaled = s.cxScaled;
  m_cyScaled = s.cyScaled;
}

void CWallPaper::MakeWorkBuffer() {
  ReleaseBuffer(&m_hWork);
  if (!m_hSource) return;
  m_fScaleX = 1.0f;
  m_fScaleY = 1.0f;
  int w = 0, h = 0;
  if (!buf32GetWHU(m_hSource, &w, &h, nullptr)) Fail();
  ComputePreviewScale(w, h);
  const int W = m_rcScreen.right - m_rcScreen.left;
  const int H = m_rcScreen.bottom - m_rcScreen.top;
  m_hWork = Resampled(m_hSource, m_hPalette, std::max(m_cxScaled, W), std::max(m_cyScaled, H));
}

void CWallPaper::PrepareWork(BOOL bPaint) {
  if (!m_hSource) return;
  try {
    ReleaseBuffer(&m_hPreview);
    MakeWorkBuffer();

    COwnedBuffer converted;
    if (!cvt32BufType(kConvertTo24, m_hWndDlg, m_nColorType, kConvertMode, m_hWork,
                      converted.Receive(), 0, m_hPalette, 0, 0, 0) ||
        !converted.Get())
      Fail();
    ReleaseBuffer(&m_hWork);
    m_hWork = converted.Detach();

    BUFFERINFO work;
    ReadBufferInfo(m_hWork, &work);
    const int W = m_rcScreen.right - m_rcScreen.left;
    const int H = m_rcScreen.bottom - m_rcScreen.top;
    if (!buf32Alloc(&m_hPreview, work.nBits, W, H, 0, 0) || !m_hPreview) {
      m_hPreview = 0;
      Fail();
    }
    buf32MergeBuf(m_hWork, 0, 0, W, H, m_hPreview, 0, 0);
    UpdatePreview(FALSE);
  } catch (...) {
    // No buffer is left half made.
    ReleaseBuffer(&m_hWork);
    ReleaseBuffer(&m_hPreview);
    throw;
  }
  if (bPaint) {
    const CScopedDC dc(m_hWndDlg);
    if (dc.Get()) Paint(dc.Get());
  }
}

void CWallPaper::UpdatePreview(BOOL bPaint) {
  {
    const CCursorSwap wait(LoadCursor(nullptr, IDC_WAIT));
    RenderPreview();
  }
  if (bPaint && m_hPreview) {
    const CScopedDC dc(m_hWndDlg);
    if (dc.Get()) ShowBuffer(m_hPreview, m_rcScreen, dc.Get());
  }
}

int CWallPaper::RenderPreview() {
  if (!m_hPreview) return 1;
  const int W = m_rcScreen.right - m_rcScreen.left;
  const int H = m_rcScreen.bottom - m_rcScreen.top;
  const int nMode = PreviewMode(m_nMode);

  if (nMode == WPMODE_COLORONLY) {
    BuildPatternBuffer(m_abPattern, m_hPattern, m_crDesktop);
    FillBackground(m_hPreview, m_crDesktop, m_hPattern);
    return 1;
  }
  BuildPatternBuffer(m_abPattern, m_hPattern, m_crBackground);

  switch (nMode) {
    case WPMODE_CENTER:
      if (m_bFit) {
        // Stretched over the whole area: no background shows.
        const HBUF32 hStretched = Resampled(m_hWork, nullptr, W, H);
        ReleaseBuffer(&m_hPreview);
        m_hPreview = hStretched;
      } else {
        FillBackground(m_hPreview, m_crBackground, m_hPattern);
        const COwnedBuffer scaled(Resampled(m_hWork, nullptr, m_cxScaled, m_cyScaled));
        const PreviewCopy c = CenteredCopy(W, H, m_cxScaled, m_cyScaled);
        buf32MergeBuf(scaled.Get(), c.sx, c.sy, c.cx, c.cy, m_hPreview, c.dx, c.dy);
      }
      break;
    case WPMODE_TILE:
      RenderTiles(W, H);
      break;
    case WPMODE_USER: {
      FillBackground(m_hPreview, m_crBackground, m_hPattern);
      const int x0 = static_cast<int>(static_cast<float>(m_nOffsetX) * m_fScaleX);
      const int y0 = static_cast<int>(static_cast<float>(m_nOffsetY) * m_fScaleY);
      const PreviewCopy c = PlacedCopy(W, H, x0, y0, m_cxScaled, m_cyScaled);
      // Fit has no effect here; wholly off the area, only the background shows.
      if (!c.Empty()) {
        const COwnedBuffer scaled(Resampled(m_hWork, nullptr, m_cxScaled, m_cyScaled));
        buf32MergeBuf(scaled.Get(), c.sx, c.sy, c.cx, c.cy, m_hPreview, c.dx, c.dy);
      }
      break;
    }
  }
  return 1;
}

void CWallPaper::RenderTiles(int W, int H) {
  int tw = m_cxScaled;
  int th = m_cyScaled;
  if (m_bFit) {
    // Computed once per preview and kept across setting changes, as the file uses it.
    if (!m_cxTile) m_cxTile = FitTileSize(BufferWidth(m_hSource), m_cxScreen);
    if (!m_cyTile) m_cyTile = FitTileSize(BufferHeight(m_hSource), m_cyScreen);
    tw = ScaledTileSide(m_cxTile, m_fScaleX);
    th = ScaledTileSide(m_cyTile, m_fScaleY);
  }
  {
    // What lies outside the preview is cut; the tiles cover everything else.
    const COwnedBuffer tile(Resampled(m_hWork, nullptr, tw, th));
    buf32MergeBuf(tile.Get(), 0, 0, tw, th, m_hPreview, 0, 0);
  }
  const WORD wFlip = static_cast<WORD>(m_wFlip);
  if (wFlip == WPFLIP_VERT) {
    ReplicateDown(m_hPreview, m_hPreview, tw, th);
    // The first column of tiles holds the whole height now: copy it across.
    for (long long x = tw; x < W; x += tw)
      buf32MergeBuf(m_hPreview, 0, 0, tw, H, m_hPreview, static_cast<int>(x), 0);
  } else if (wFlip == (WPFLIP_HORZ | WPFLIP_VERT)) {
    ReplicateAcross(m_hPreview, m_hPreview, tw, th, TRUE);
    ReplicateDown(m_hPreview, m_hPreview, tw, th);
  } else {
    ReplicateAcross(m_hPreview, m_hPreview, tw, th, wFlip == WPFLIP_HORZ);
    // The first row of tiles holds the whole width now: copy it down.
    for (long long y = th; y < H; y += th)
      buf32MergeBuf(m_hPreview, 0, 0, W, th, m_hPreview, 0, static_cast<int>(y));
  }
}

void CWallPaper::ReleasePreview() {
  ReleaseBuffer(&m_hPreview);
  ReleaseBuffer(&m_hWork);
  // The next preview, or the file, computes the fitted tile size afresh.
  m_cxTile = 0;
  m_cyTile = 0;
}
