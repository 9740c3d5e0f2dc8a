// Mirror tiles, replication across and down a buffer, and the background fills that the
// final composition and the preview share.
#include <algorithm>
#include <optional>

#include "platform/guards.h"
#include "platform/scratch.h"
#include "q32comm.h"
#include "wallpaper/wallpaper.h"

namespace {
// Routine numbers of the error records.
constexpr int kRoutineMirrorTile = 23;
constexpr int kRoutineReplicateAcross = 25;
constexpr int kRoutineReplicateDown = 26;

// The pattern buffer is always 8 × 8 pixels.
constexpr int kPatternSide = 8;

[[noreturn]] void ThrowOutOfMemory(int nRoutine) {
  c32SetDLLErrInfo(0, ERR_NOMEMORY, 0, UNIT_COMPOSE, nRoutine, 1);
  throw -1;
}

// Writes a line of pixels held in memory into consecutive bands of one row (or column)
// of the destination: bands at nFirst, nFirst + 2 × nBand, ... below nEnd, each cut at
// nEnd. Positions are 64-bit so that a huge band size cannot wrap.
template <typename WriteBand>
void WriteAlternateBands(int nBand, int nFirst, int nEnd, WriteBand write) {
  for (long long p = nFirst; p < nEnd; p += 2LL * nBand)
    write(static_cast<int>(p), static_cast<int>(std::min<long long>(nBand, nEnd - p)));
}
}  // namespace

HBUF32 CWallPaper::MakeMirrorTile(HBUF32 hSource, WORD wFlags) {
  // A released or foreign source reads as 0 x 0, so its tile cannot be made.
  BUFFERINFO src;
  ReadBufferInfo(hSource, &src);
  const int w = src.nWidth;
  const int h = src.nHeight;
  WORD wFlip = wFlags & (WPFLIP_HORZ | WPFLIP_VERT);
  // A tile that already spans the screen in one direction is not doubled in it.
  if (w >= m_cxScreen) wFlip &= ~WPFLIP_HORZ;
  if (h >= m_cyScreen) wFlip &= ~WPFLIP_VERT;
  if (!wFlip) return hSource;
  const bool bHorz = (wFlip & WPFLIP_HORZ) != 0;
  const bool bVert = (wFlip & WPFLIP_VERT) != 0;

  COwnedBuffer tile;
  if (!buf32Alloc(tile.Receive(), src.nBits, bHorz ? 2 * w : w, bVert ? 2 * h : h, 0, 0) ||
      !tile.Get())
    throw -1;  // the library has nothing to report here
  const HBUF32 hTile = tile.Get();
  {
    // Declared after the tile: a throw unlocks both before the tile is released.
    CBufferLock srcLock(hSource, BUFLOCK_READWRITE);
    CBufferLock tileLock(hTile, BUFLOCK_READWRITE);

    if (bHorz) {
      buf32MergeBuf(hSource, 0, 0, w, h, hTile, 0, 0);
      if (src.nBits == 1) {
        // Packed bits cannot be copied column by column: reverse each row as bytes.
        const int cbPacked = w / 8 + 1;
        CScratch scratch(static_cast<unsigned long long>(cbPacked) + w);
        if (!scratch.Data()) ThrowOutOfMemory(kRoutineMirrorTile);
        BYTE* const pPacked = scratch.Data();
        BYTE* const pExpanded = pPacked + cbPacked;
        for (int y = 0; y < h; ++y) {
          buf32GetMem(hSource, 0, y, w, 1, pPacked);
          mem32BitToByteExt(pExpanded, pPacked, w);
          ReverseRow(pExpanded, 1, w);
          mem32ByteToBit(pPacked, pExpanded, w, 0);
          buf32MergeMem(hTile, w, y, pPacked, w, 1);
        }
      } else {
        for (int i = 0; i < w; ++i) buf32MergeBuf(hTile, i, 0, 1, h, hTile, 2 * w - 1 - i, 0);
      }
    }
    if (bVert) {
      if (!bHorz) buf32MergeBuf(hSource, 0, 0, w, h, hTile, 0, 0);
      const int r = bHorz ? 2 * w : w;
      for (int i = 0; i < h; ++i) buf32MergeBuf(hTile, 0, i, r, 1, hTile, 0, 2 * h - 1 - i);
    }
  }
  return tile.Detach();
}

void CWallPaper::ReplicateAcross(HBUF32 hSource, HBUF32 hDest, int nTileWidth,
                                 int nTileHeight, BOOL bMirror) {
  const bool bSame = hSource == hDest;
  if (!bSame) buf32GetWHU(hSource, &nTileWidth, &nTileHeight, nullptr);
  int dw = 0, dh = 0, b = 0;
  buf32GetWHU(hDest, &dw, &dh, &b);
  // Nothing to repeat; a band of width 0 would also never advance.
  if (nTileWidth < 1 || b < 1) return;
  const int nRows = std::min(nTileHeight, dh);

  CScratch row(static_cast<unsigned long long>(nTileWidth) * b);
  if (!row.Data()) ThrowOutOfMemory(kRoutineReplicateAcross);
  BYTE* const pRow = row.Data();

  CBufferLock srcLock(hSource, BUFLOCK_READ);
  std::optional<CBufferLock> destLock;
  if (!bSame) destLock.emplace(hDest, BUFLOCK_READWRITE);

  for (int y = 0; y < nRows; ++y) {
    buf32GetMem(hSource, 0, y, nTileWidth, 1, pRow);
    auto writeRow = [&](int x, int n) { buf32MergeMem(hDest, x, y, pRow, n, 1); };
    WriteAlternateBands(nTileWidth, 0, dw, writeRow);
    if (nTileWidth < dw) {
      if (bMirror) ReverseRow(pRow, b, nTileWidth);
      WriteAlternateBands(nTileWidth, nTileWidth, dw, writeRow);
    }
  }
}

void CWallPaper::ReplicateDown(HBUF32 hSource, HBUF32 hDest, int nTileWidth,
                               int nTileHeight) {
  const bool bSame = hSource == hDest;
  if (!bSame) buf32GetWHU(hSource, &nTileWidth, &nTileHeight, nullptr);
  int dw = 0, dh = 0, b = 0;
  buf32GetWHU(hDest, &dw, &dh, &b);
  if (nTileHeight < 1 || b < 1) return;
  // On one buffer the band above holds the whole width already (ReplicateAcross).
  const int nColumns = bSame ? dw : std::min(nTileWidth, dw);

  CScratch column(static_cast<unsigned long long>(nTileHeight) * b);
  if (!column.Data()) ThrowOutOfMemory(kRoutineReplicateDown);
  BYTE* const pColumn = column.Data();

  CBufferLock srcLock(hSource, BUFLOCK_READWRITE);
  std::optional<CBufferLock> destLock;
  if (!bSame) destLock.emplace(hDest, BUFLOCK_READWRITE);

  for (int x = 0; x < nColumns; ++x) {
    buf32GetMem(hSource, x, 0, 1, nTileHeight, pColumn);
    auto writeColumn = [&](int y, int n) { buf32MergeMem(hDest, x, y, pColumn, 1, n); };
    WriteAlternateBands(nTileHeight, 0, dh, writeColumn);
    if (nTileHeight < dh) {
      ReverseRow(pColumn, b, nTileHeight);
      WriteAlternateBands(nTileHeight, nTileHeight, dh, writeColumn);
    }
  }
}

void CWallPaper::ReverseRow(BYTE* pMem, int nPixelBytes, int nCount) {
  for (int k = 0; k < nCount / 2; ++k) {
    BYTE* const a = pMem + static_cast<size_t>(k) * nPixelBytes;
    BYTE* const z = pMem + static_cast<size_t>(nCount - 1 - k) * nPixelBytes;
    std::swap_ranges(a, a + nPixelBytes, z);
  }
}

void CWallPaper::FillBackground(HBUF32 hBuf, COLORREF crColor, HBUF32 hPattern) {
  int w = 0, h = 0, b = 0;
  buf32GetWHU(hBuf, &w, &h, &b);
  if (!hPattern) {
    // Three bytes per pixel are written: a shallower buffer would overflow.
    if (b != 3) return;
    CBufferLock lock(hBuf, BUFLOCK_ADDRESS);
    if (!lock.Address()) return;
    const BYTE rgb[3] = {GetRValue(crColor), GetGValue(crColor), GetBValue(crColor)};
    mem32Fill(lock.Address(), rgb, 3, w * h);
    return;
  }
  // The pattern buffer already holds the background colour; copies at the edges are
  // clipped by the library.
  for (int y = 0; y < h; y += kPatternSide)
    for (int x = 0; x < w; x += kPatternSide)
      buf32MergeBuf(hPattern, 0, 0, kPatternSide, kPatternSide, hBuf, x, y);
}

void CWallPaper::BuildPatternBuffer(const BYTE* pPatternBytes, HBUF32 hPatternBuf,
                                    COLORREF crBackground) {
  if (!hPatternBuf) return;
  CBufferLock lock(hPatternBuf, BUFLOCK_ADDRESS);
  if (!lock.Locked()) return;
  for (int i = 0; i < kPatternSide; ++i) {
    for (int j = 0; j < kPatternSide; ++j) {
      BYTE* const p = buf32PointAddr(hPatternBuf, j, i);
      if (!p) continue;
      const COLORREF cr = (pPatternBytes[i] & (0x80 >> j)) ? m_crPattern : crBackground;
      p[0] = GetRValue(cr);
      p[1] = GetGValue(cr);
      p[2] = GetBValue(cr);
    }
  }
}
