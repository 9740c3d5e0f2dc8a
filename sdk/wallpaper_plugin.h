// The wallpaper plug-in's protocol, as a host compiles against it: the exported
// functions, the records that cross the boundary, operation codes, display modes, flip
// flags and the messages between the embedded panel and its host.
#pragma once
#include <windows.h>

#include <cstddef>

// Handle of an image buffer of the host's buffer library (q32base.h); 0 means none.
typedef DWORD HBUF32;

// Display modes.
enum {
  WPMODE_COLORONLY = 0,
  WPMODE_CENTER = 1,
  WPMODE_TILE = 2,
  WPMODE_USER = 3,
};

// Flip flags (16 bits).
enum : WORD {
  WPFLIP_HORZ = 0x0001,
  WPFLIP_VERT = 0x0010,
};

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

// Messages between the panel and its host window.
enum : UINT {
  WPM_CLOSE = WM_USER + 10,       // panel to host, posted: the user pressed "Close"
  WPM_SETIMAGE = WM_USER + 11,    // host to panel: wParam non-zero, lParam an HBUF32;
                                  // wParam 0, lParam a file path; lParam 0: no image
                                  // returns 0, or -1 when the image could not be attached
  WPM_HELP = WM_USER + 12,        // panel to host, posted: the user pressed "Help"
  WPM_QUERYAPPLY = WM_USER + 13,  // panel to host, sent: non-zero lets "Apply" go ahead
  WPM_SETTIPS = WM_USER + 14,     // host to panel: lParam is the host's CZobTip
  WPM_COLORCHOSEN = WM_USER + 100,    // colour boxes to their parent: lParam the colour
  WPM_COLORBOXCLICK = WM_USER + 101,  // colour boxes to their parent: a box was clicked
};

// The module's exports, by name, C calling convention. Both return 1 on success and -1
// on failure; SetWallPaper returns 0 for a cancelled dialog or another operation code.
typedef int(__cdecl* PFN_SETWALLPAPER)(HWND hWndParent, const char* pszFile, HBUF32 hBuf,
                                       HPALETTE hPal, int nOp, const char* pszName,
                                       WALLPAPERPARAMS* pParams);
typedef int(__cdecl* PFN_SETJX2WALLPAPER)(HWND hWndParent, const char* pszFile, HBUF32 hBuf,
                                          const char* pszName, WALLPAPERPARAMS* pParams,
                                          WALLPAPERPANELINFO* pInfo);
