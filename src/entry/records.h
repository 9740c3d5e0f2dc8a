// Records that cross the boundary between the host and the module.
#pragma once
#include <windows.h>

#include <cstddef>

// Operation codes of SetWallPaper.
enum {
  WPOP_DIALOG = 1,
  WPOP_APPLY = 2,
  WPOP_DIALOGAPPLY = 4,
};

// The host's parameter record; the module uses its first 28 bytes.
struct WALLPAPERPARAMS {
  DWORD dwReserved;     // 0: not used by the module
  char* pszPrevPaper;   // 4: receives the wallpaper path in force before the call; 0 = not wanted
  int cbPrevPaper;      // 8: size of that buffer in bytes; 0 = not wanted
  int nPrevTile;        // 12: tiling before the call: WPMODE_TILE or WPMODE_CENTER
  int nMode;            // 16: display mode
  BOOL bFit;            // 20: "Fit in window"
  HGLOBAL hLayout;      // 24: WALLPAPERLAYOUT block, or 0
};
static_assert(offsetof(WALLPAPERPARAMS, pszPrevPaper) == 4);
static_assert(offsetof(WALLPAPERPARAMS, cbPrevPaper) == 8);
static_assert(offsetof(WALLPAPERPARAMS, nPrevTile) == 12);
static_assert(offsetof(WALLPAPERPARAMS, nMode) == 16);
static_assert(offsetof(WALLPAPERPARAMS, bFit) == 20);
static_assert(offsetof(WALLPAPERPARAMS, hLayout) == 24);
static_assert(sizeof(WALLPAPERPARAMS) == 28);

// Layout block (16 bytes of movable global memory) owned by the host.
struct WALLPAPERLAYOUT {
  DWORD dwReserved;     // 0: not used by the module
  WORD wFlip;           // 4: WPFLIP_HORZ | WPFLIP_VERT
  WORD wReserved;       // 6: not used by the module
  int nOffsetX;         // 8
  int nOffsetY;         // 12
};
static_assert(offsetof(WALLPAPERLAYOUT, wFlip) == 4);
static_assert(offsetof(WALLPAPERLAYOUT, nOffsetX) == 8);
static_assert(offsetof(WALLPAPERLAYOUT, nOffsetY) == 12);
static_assert(sizeof(WALLPAPERLAYOUT) == 16);

// Panel information exchanged with SetJX2WallPaper.
struct WALLPAPERPANELINFO {
  HWND hWndPanel;       // 0: out, the panel window
  HINSTANCE hHostInst;  // 4: in, the host module holding the monitor picture
};
static_assert(offsetof(WALLPAPERPANELINFO, hHostInst) == 4);
static_assert(sizeof(WALLPAPERPANELINFO) == 8);
