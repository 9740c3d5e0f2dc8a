/*
 * Draws the host's side of a call from a random generator: a buffer handle and palette for
 * HostImage, and the mode, fit flag, layout block and parameters for HostCall. The choices come
 * from the generator alone, so the same generator state gives the same choices again, and adding,
 * dropping or reordering a draw changes those that follow. Making an image first releases the
 * previous one, and ownership flags record what there is to release. A text built alongside
 * describes what was drawn.
 */
#include "host_inputs.h"

#include <climits>
#include <cstring>
#include <vector>

#include "layout_block.h"
#include "q32base.h"

namespace fuzz {
namespace {

// Most buffers are small enough for hundreds of calls a second; a few are large, a few
// are one pixel high or wide and long.
SIZE DrawSize(std::mt19937& rng) {
  // Sixteen draws in twenty take the default. The largest case, 3000 x 2000 at 32 bits, comes to
  // 24,000,000 bytes.
  switch (rng() % 20) {
    case 0: return {1 + static_cast<LONG>(rng() % 20000), 1 + static_cast<LONG>(rng() % 3)};
    case 1: return {1 + static_cast<LONG>(rng() % 3), 1 + static_cast<LONG>(rng() % 20000)};
    case 2: return {1 + static_cast<LONG>(rng() % 3000), 1 + static_cast<LONG>(rng() % 2000)};
    case 3: return {1, 1};
    default: return {1 + static_cast<LONG>(rng() % 700), 1 + static_cast<LONG>(rng() % 500)};
  }
}

void FillPixels(HBUF32 hBuf, size_t cb, std::mt19937& rng, std::string* pWhat) {
  BYTE* p = nullptr;
  if (!buf32Lock(hBuf, BUFLOCK_ADDRESS, &p) || !p) return;
  switch (rng() % 4) {
    case 0:
      std::memset(p, static_cast<int>(rng() & 0xFF), cb);
      *pWhat += ", one byte everywhere";
      break;
    case 1: {
      // Noise, a word at a time.
      size_t i = 0;
      for (; i + 4 <= cb; i += 4) {
        const uint32_t v = rng();
        std::memcpy(p + i, &v, 4);
      }
      // The last one to three bytes when cb is not a multiple of 4.
      for (; i < cb; ++i) p[i] = static_cast<BYTE>(rng());
      *pWhat += ", noise";
      break;
    }
    default: {
      const unsigned step = rng() % 251, seed = rng();
      // Wraps modulo 256: seed 10 and step 3 give 10, 13, 16. The last term shifts the ramp by one
      // every 4099 bytes.
      for (size_t i = 0; i < cb; ++i) p[i] = static_cast<BYTE>(seed + i * step + i / 4099);
      *pWhat += ", ramps";
      break;
    }
  }
  buf32Unlock(hBuf);
}

HPALETTE RandomPalette(std::mt19937& rng, int nEntries) {
  // LOGPALETTE already contains one entry, so this has room for one more than needed.
  std::vector<BYTE> mem(sizeof(LOGPALETTE) + nEntries * sizeof(PALETTEENTRY));
  auto* lp = reinterpret_cast<LOGPALETTE*>(mem.data());
  lp->palVersion = 0x300;
  lp->palNumEntries = static_cast<WORD>(nEntries);
  for (int i = 0; i < nEntries; ++i) {
    const uint32_t v = rng();
    lp->palPalEntry[i] = {static_cast<BYTE>(v), static_cast<BYTE>(v >> 8), static_cast<BYTE>(v >> 16), 0};
  }
  return CreatePalette(lp);
}

}  // namespace

// Stale and made-up handles and deleted palettes are never marked as owned, so they are only
// forgotten here. Clearing the fields lets a second call do nothing.
void HostImage::Release() {
  if (m_bOwned) spyBuf32FreeRel(m_hBuf);
  if (m_bPaletteOwned && m_hPal) DeleteObject(m_hPal);
  m_hBuf = 0;
  m_hPal = nullptr;
  m_bOwned = m_bPaletteOwned = false;
}

void HostImage::Make(std::mt19937& rng, std::string* pWhat) {
  Release();
  const unsigned kind = rng() % 40;
  if (kind == 0) {
    // Released before the call: a stale handle.
    buf32Alloc(&m_hBuf, 24, 10, 10, 0, 0);
    // m_bOwned stays false, so Release won't free this handle a second time.
    spyBuf32FreeRel(m_hBuf);
    *pWhat = "a released buffer";
    return;
  }
  if (kind == 1) {
    m_hBuf = static_cast<HBUF32>(rng());
    *pWhat = "a made-up handle " + std::to_string(m_hBuf);
    return;
  }
  static const int kDepths[] = {1, 8, 8, 16, 24, 24, 32};
  const int nBits = kDepths[rng() % 7];
  const SIZE size = DrawSize(rng);
  if (!buf32Alloc(&m_hBuf, nBits, size.cx, size.cy, 0, 0) || !m_hBuf) {
    m_hBuf = 0;
    *pWhat = "no buffer (allocation refused)";
    return;
  }
  m_bOwned = true;
  *pWhat = std::to_string(nBits) + "-bit buffer " + std::to_string(size.cx) + " x " + std::to_string(size.cy);
  // Rows are counted in whole bytes without further padding: 9 pixels at 1 bit take (9 + 7) / 8 =
  // 2 bytes.
  FillPixels(m_hBuf, (static_cast<size_t>(nBits) * size.cx + 7) / 8 * size.cy, rng, pWhat);
  // Above 8 bits only one buffer in eight gets as far as the palette draw; at 8 bits or fewer each
  // one does.
  if (nBits > 8 && rng() % 8) return;
  switch (rng() % 8) {
    case 0:
    case 1:
    case 2: return;  // none
    case 3: {
      // Deleted before the call.
      HPALETTE hGone = RandomPalette(rng, 16);
      DeleteObject(hGone);
      m_hPal = hGone;
      *pWhat += ", a deleted palette";
      return;
    }
    case 4:
      // Not a palette at all: the host's mistake, which the module must survive.
      m_hPal = reinterpret_cast<HPALETTE>(CreateSolidBrush(rng() & 0xFFFFFF));
      m_bPaletteOwned = true;
      *pWhat += ", a brush as the palette";
      return;
    default: {
      const int n = 1 + static_cast<int>(rng() % 256);
      m_hPal = RandomPalette(rng, n);
      m_bPaletteOwned = true;
      *pWhat += ", a palette of " + std::to_string(n);
      return;
    }
  }
}

HostCall::HostCall(std::mt19937& rng) {
  static const int kModes[] = {WPMODE_CENTER, WPMODE_TILE, WPMODE_USER, WPMODE_TILE, WPMODE_CENTER,
                               WPMODE_USER, WPMODE_COLORONLY, 7, -1};
  const int nMode = kModes[rng() % 9];
  const BOOL bFit = static_cast<BOOL>(rng() % 3 == 0);
  const WORD wFlips = static_cast<WORD>((rng() & 1 ? WPFLIP_HORZ : 0) | (rng() & 1 ? WPFLIP_VERT : 0));
  int x = static_cast<int>(rng() % 1200) - 100, y = static_cast<int>(rng() % 900) - 100;
  // One call in sixteen swaps the usual offsets, -100 to 1099 across and -100 to 799 down, for
  // extreme ones.
  if (rng() % 16 == 0) {
    static const int kEdges[] = {INT_MIN, INT_MAX, -2001, 2001, 65536, -65536};
    x = kEdges[rng() % 6];
    y = kEdges[rng() % 6];
  }
  const unsigned nBlock = rng() % 16;
  if (nBlock == 0) {
    layout = kNoBlock;
    what = "no layout block";
  } else if (nBlock == 1) {
    // The drawn flips and offsets are stored only in the last branch, where the block carries
    // them.
    layout = kShortBlock;
    hLayout = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 4);
    what = "a layout block of 4 bytes";
  } else {
    wFlip = wFlips;
    nX = x;
    nY = y;
    hLayout = hostcall::NewLayoutBlock(wFlips, x, y);
    what = "flips " + std::to_string(wFlips) + ", at " + std::to_string(x) + "," + std::to_string(y);
  }
  what = "mode " + std::to_string(nMode) + (bFit ? ", fit, " : ", ") + what;
  // params refers to szPrev and to the block that the destructor frees, so it must not be used
  // after this object is gone.
  params = {0, szPrev, sizeof szPrev, 0, nMode, bFit, hLayout};
}

HostCall::~HostCall() {
  if (hLayout) GlobalFree(hLayout);
}

}  // namespace fuzz
