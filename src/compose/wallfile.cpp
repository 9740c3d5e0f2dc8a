// The final composition: shapes the wallpaper file to suit the display mode and writes
// it as a BMP to the wallpaper path. A failure is reported to the caller by its cause,
// which the dialogs turn into what the user reads.
#include <algorithm>

#include "compose/conversion_modes.h"
#include "imageio/bmpwriter.h"
#include "platform/guards.h"
#include "wallpaper/wallfolder.h"
#include "wallpaper/wallpaper.h"

namespace {

enum class Canvas { kMade, kOffScreen, kFailed };

// What the user hears of a write that failed, by the cause the writer left: the file
// held by another program, memory running out, an image larger than the file can hold,
// or else the disk.
WallFileFailure WriteFailure(DWORD dwCause) {
  switch (dwCause) {
    case ERROR_SHARING_VIOLATION: return WallFileFailure::kInUse;
    case ERROR_NOT_ENOUGH_MEMORY: return WallFileFailure::kNoMemory;
    case ERROR_NOT_SUPPORTED: return WallFileFailure::kTooLarge;
    default: return WallFileFailure::kDisk;
  }
}

// The result of MakeWallPaperFile, with its cause where the caller asked for it.
int Made(WallFileFailure failure, WallFileFailure* pFailure) {
  if (pFailure) *pFailure = failure;
  return failure == WallFileFailure::kNone ? 1 : 0;
}

// The user-defined mode: a screen-sized picture of the desktop background with the
// visible part of the image at the user's offsets.
Canvas ComposeUserCanvas(CWallPaper& wall, COwnedBuffer& canvas) {
  int cxImage = 0, cyImage = 0, nPixelBytes = 0;
  // A released or foreign source has no size; it must fail, not count as off screen.
  if (!buf32GetWHU(wall.m_hSource, &cxImage, &cyImage, &nPixelBytes)) return Canvas::kFailed;
  // 64-bit, so that an offset near the int limits cannot wrap round onto the screen.
  const long long ox = wall.m_nOffsetX;
  const long long oy = wall.m_nOffsetY;
  const long long left = std::max(ox, 0LL);
  const long long top = std::max(oy, 0LL);
  const long long right = std::min(ox + cxImage, static_cast<long long>(wall.m_cxScreen));
  const long long bottom = std::min(oy + cyImage, static_cast<long long>(wall.m_cyScreen));
  if (left >= right || top >= bottom) {
    wall.m_bOnScreen = 0;  // ApplyToDesktop then removes the wallpaper
    return Canvas::kOffScreen;
  }

  COwnedBuffer converted;
  HBUF32 hPlaced = wall.m_hSource;
  if (nPixelBytes != 3) {
    if (!cvt32BufType(kConvertTo24, nullptr, wall.m_nColorType, kConvertMode, wall.m_hSource,
                      converted.Receive(), 0, wall.m_hPalette, 0, 0, 0) ||
        !converted.Get())
      return Canvas::kFailed;
    hPlaced = converted.Get();
  }
  if (!buf32Alloc(canvas.Receive(), 24, wall.m_cxScreen, wall.m_cyScreen, 0, 0) || !canvas.Get())
    return Canvas::kFailed;
  {
    CBufferLock lock(canvas.Get(), BUFLOCK_READWRITE);
    wall.BuildPatternBuffer(wall.m_abPattern, wall.m_hPattern, wall.m_crBackground);
    wall.FillBackground(canvas.Get(), wall.m_crBackground, wall.m_hPattern);
    buf32MergeBuf(hPlaced, static_cast<int>(left - ox), static_cast<int>(top - oy),
                  static_cast<int>(right - left), static_cast<int>(bottom - top), canvas.Get(),
                  static_cast<int>(left), static_cast<int>(top));
  }
  converted.Release();
  wall.m_bOnScreen = 1;
  return Canvas::kMade;
}

}  // namespace

int CWallPaper::MakeWallPaperFile(WallFileFailure* pFailure) {
  if (m_nMode == WPMODE_COLORONLY) {
    // The colour that ApplyToDesktop gives the desktop.
    m_crBackground = m_crDesktop;
    return Made(WallFileFailure::kNone, pFailure);
  }

  // A released or foreign source has no pixels: it fails before anything is written, as
  // its conversion or resampling would, and no message blames the disk for it.
  if (!IsBufferLive(m_hSource)) return Made(WallFileFailure::kUntold, pFailure);

  COwnedBuffer canvas;
  COwnedBuffer resampled;
  HBUF32 hImage = m_hSource;
  try {
    if (m_nMode == WPMODE_USER) {
      switch (ComposeUserCanvas(*this, canvas)) {
        case Canvas::kOffScreen: return Made(WallFileFailure::kNone, pFailure);
        case Canvas::kFailed: return Made(WallFileFailure::kUntold, pFailure);
        case Canvas::kMade: break;
      }
      hImage = canvas.Get();
    } else if (m_bFit) {
      SIZE size = {m_cxScreen, m_cyScreen};
      if (m_nMode == WPMODE_TILE) {
        // Sizes cached by the preview or an earlier call are kept as they are.
        int cxImage = 0, cyImage = 0;
        buf32GetWHU(m_hSource, &cxImage, &cyImage, nullptr);
        if (!m_cxTile) m_cxTile = FitTileSize(cxImage, m_cxScreen);
        if (!m_cyTile) m_cyTile = FitTileSize(cyImage, m_cyScreen);
        size = {m_cxTile, m_cyTile};
      }
      if (!q32BufferResampleEx(&size, m_hSource, resampled.Receive(), 0, m_hPalette,
                               kResampleMode) ||
          !resampled.Get())
        return Made(WallFileFailure::kUntold, pFailure);
      hImage = resampled.Get();
    }
  } catch (...) {
    // FitTileSize has handed its record to the host already.
    return Made(WallFileFailure::kUntold, pFailure);
  }

  COwnedBuffer mirror;
  HBUF32 hWrite = hImage;
  if (m_nMode == WPMODE_TILE) {
    try {
      hWrite = MakeMirrorTile(hImage, static_cast<WORD>(m_wFlip));
    } catch (...) {
      // The image is live (the source was checked above, the others were just made): its
      // tile fails only for want of memory.
      return Made(WallFileFailure::kNoMemory, pFailure);
    }
    if (hWrite != hImage) mirror.Reset(hWrite);  // the image itself stays its owner's
  }
  int nWritten = WriteWallPaperBmp(m_szWallPath, hWrite, m_hPalette, AccessRefusal::kLeaveToCaller);
  DWORD dwCause = GetLastError();
  if (nWritten == 0 && dwCause == ERROR_ACCESS_DENIED) {
    // The Windows directory refused the file for want of access after the attach chose
    // it: the module's own folder takes it instead, once, before the user hears of a
    // failure.
    if (MoveWallPaperPathToUserFolder(m_szWallPath)) {
      nWritten = WriteWallPaperBmp(m_szWallPath, hWrite, m_hPalette);
      dwCause = GetLastError();
    } else {
      RecordWriteFailure(dwCause);
    }
  }
  // A negative result is the file library failing the write: no file to show.
  if (nWritten <= 0) return Made(WriteFailure(dwCause), pFailure);
  return Made(WallFileFailure::kNone, pFailure);
}
