// The layout block of the module's record (WALLPAPERPARAMS.hLayout) as a host makes and
// reads it: a WALLPAPERLAYOUT in movable global memory, which the host allocates and frees
// (a block the module allocates for the record after OK becomes the host's as well).
// wphost, the tests, the fuzz run and the benchmarks make theirs here.
#pragma once
#include <windows.h>

#include "lock_guards.h"
#include "owned_handle.h"
#include "wallpaper_plugin.h"

namespace hostcall {

// A new block holding layout; null when no memory is to be had. The caller frees it.
inline HGLOBAL NewLayoutBlock(const WALLPAPERLAYOUT& layout) {
  COwnedGlobal block(GlobalAlloc(GMEM_MOVEABLE, sizeof layout));
  {
    const CGlobalLock<WALLPAPERLAYOUT> lock(block.Get());
    if (!lock) return nullptr;
    *lock.Get() = layout;
  }
  return block.Detach();
}

// A new block with these flips and offsets, its reserved fields zero.
inline HGLOBAL NewLayoutBlock(WORD wFlip, int nOffsetX, int nOffsetY) {
  return NewLayoutBlock(WALLPAPERLAYOUT{0, wFlip, 0, nOffsetX, nOffsetY});
}

// What the block holds; false for no block or one that cannot be locked.
inline bool ReadLayoutBlock(HGLOBAL h, WALLPAPERLAYOUT* pOut) {
  const CGlobalLock<const WALLPAPERLAYOUT> lock(h);
  if (!lock) return false;
  *pOut = *lock.Get();
  return true;
}

}  // namespace hostcall
