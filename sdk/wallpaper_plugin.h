/* The wallpaper plug-in's protocol, as a host compiles against it: the exported
 * functions, the records that cross the boundary, operation codes, display modes, flip
 * flags and the messages between the embedded panel and its host. INTERFACE.md beside
 * this header describes each of them in full.
 *
 * Plain C (C89 and later) as well as C++. The records hold fixed-width Windows types only,
 * so that C and C++ lay them out alike; the constants are enumerators or macros that are
 * never the type of a field. */
#ifndef WALLPAPER_PLUGIN_H
#define WALLPAPER_PLUGIN_H

/* The resource id of the monitor picture, a bitmap in the host's module
 * (WALLPAPERPANELINFO.hHostInst). A resource script may include this header for it: the
 * resource compiler skips the rest. */
#define WP_MONITOR_BITMAP 560

#ifndef RC_INVOKED

#include <windows.h>
#include <stddef.h>

/* Layout checks at compile time: static_assert in C++, _Static_assert in C11; before C11
 * an array whose size turns negative when the check fails (every check declares the same
 * array of one char, which C allows again and again). */
#ifndef WP_LAYOUT_CHECK
#if defined(__cplusplus)
#define WP_LAYOUT_CHECK(expr, what) static_assert(expr, what)
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define WP_LAYOUT_CHECK(expr, what) _Static_assert(expr, what)
#else
#define WP_LAYOUT_CHECK(expr, what) extern char wp_layout_check[(expr) ? 1 : -1]
#endif
#endif

/* Handle of an image buffer of the host's buffer library (q32base.h); 0 means none. A
 * 32-bit value in 64-bit hosts too: the library hands out numbers, not addresses. */
#ifndef HBUF32_DEFINED
#define HBUF32_DEFINED
typedef DWORD HBUF32;
#endif

/* Display modes: WALLPAPERPARAMS.nMode. */
enum {
  WPMODE_COLORONLY = 0, /* the desktop colour alone, no wallpaper */
  WPMODE_CENTER = 1,    /* the image centred */
  WPMODE_TILE = 2,      /* the image repeated from the top left corner */
  WPMODE_USER = 3       /* the image placed at nOffsetX, nOffsetY of the layout block */
};

/* Flip flags: WALLPAPERLAYOUT.wFlip, a WORD. They mirror neighbouring tiles in the tile
 * mode; the other modes ignore them. */
#define WPFLIP_HORZ 0x0001 /* every second tile across is the mirror image */
#define WPFLIP_VERT 0x0010 /* every second tile down is the upside-down image */

/* Operation codes of SetWallPaper. */
enum {
  WPOP_DIALOG = 1,     /* the modal dialog; after OK the settings go back into the record */
  WPOP_APPLY = 2,      /* apply the record's settings, no dialog */
  WPOP_DIALOGAPPLY = 4 /* the modal dialog; after OK the settings go back and are applied */
};

/* The host's parameter record, owned by the host; the module uses its first 28 bytes in
 * a 32-bit host and its first 40 in a 64-bit one, where the pointer and the handle take 8
 * bytes on an 8-byte boundary (natural alignment) and the other fields stay 32-bit. */
typedef struct WALLPAPERPARAMS {
  DWORD dwReserved;   /* 0: not read or written by the module */
  char* pszPrevPaper; /* 4 (64-bit: 8): in: a buffer, or 0; out: the path of the wallpaper
                       * that was in force before the call, cut to cbPrevPaper - 1
                       * characters */
  int cbPrevPaper;    /* 8 (16): in: the size of that buffer in bytes; 0 = not wanted */
  int nPrevTile;      /* 12 (20): out: WPMODE_TILE when the desktop was tiled, else
                       * WPMODE_CENTER */
  int nMode;          /* 16 (24): in, out: display mode (WPMODE_*) */
  BOOL bFit;          /* 20 (28): in, out: "Fit in window", non-zero = on */
  HGLOBAL hLayout;    /* 24 (32): in, out: a WALLPAPERLAYOUT block, or 0 (the module may
                       * allocate one after OK; it belongs to the host then) */
} WALLPAPERPARAMS;
#if defined(_WIN64)
WP_LAYOUT_CHECK(offsetof(WALLPAPERPARAMS, pszPrevPaper) == 8, "pszPrevPaper at 8");
WP_LAYOUT_CHECK(offsetof(WALLPAPERPARAMS, cbPrevPaper) == 16, "cbPrevPaper at 16");
WP_LAYOUT_CHECK(offsetof(WALLPAPERPARAMS, nPrevTile) == 20, "nPrevTile at 20");
WP_LAYOUT_CHECK(offsetof(WALLPAPERPARAMS, nMode) == 24, "nMode at 24");
WP_LAYOUT_CHECK(offsetof(WALLPAPERPARAMS, bFit) == 28, "bFit at 28");
WP_LAYOUT_CHECK(offsetof(WALLPAPERPARAMS, hLayout) == 32, "hLayout at 32");
WP_LAYOUT_CHECK(sizeof(WALLPAPERPARAMS) == 40, "WALLPAPERPARAMS is 40 bytes");
#else
WP_LAYOUT_CHECK(offsetof(WALLPAPERPARAMS, pszPrevPaper) == 4, "pszPrevPaper at 4");
WP_LAYOUT_CHECK(offsetof(WALLPAPERPARAMS, cbPrevPaper) == 8, "cbPrevPaper at 8");
WP_LAYOUT_CHECK(offsetof(WALLPAPERPARAMS, nPrevTile) == 12, "nPrevTile at 12");
WP_LAYOUT_CHECK(offsetof(WALLPAPERPARAMS, nMode) == 16, "nMode at 16");
WP_LAYOUT_CHECK(offsetof(WALLPAPERPARAMS, bFit) == 20, "bFit at 20");
WP_LAYOUT_CHECK(offsetof(WALLPAPERPARAMS, hLayout) == 24, "hLayout at 24");
WP_LAYOUT_CHECK(sizeof(WALLPAPERPARAMS) == 28, "WALLPAPERPARAMS is 28 bytes");
#endif

/* The layout block: 16 bytes of movable global memory (GlobalAlloc), owned by the host;
 * the same 16 bytes in 32-bit and 64-bit hosts. */
typedef struct WALLPAPERLAYOUT {
  DWORD dwReserved; /* 0: not read or written by the module */
  WORD wFlip;       /* 4: WPFLIP_HORZ, WPFLIP_VERT or both */
  WORD wReserved;   /* 6: not read or written by the module */
  int nOffsetX;     /* 8: X of the image in the user-defined mode, screen pixels */
  int nOffsetY;     /* 12: Y of the image in the user-defined mode */
} WALLPAPERLAYOUT;
/* One rule on every path: an offset at which some of the image lies on the screen (in
   physical pixels) reaches the file as given, through WPOP_APPLY, the dialog's OK and the
   panel's Apply alike; the dialog and the panel take every such offset, and never fewer
   than -2000 to 2000. One that shows nothing of the image and lies outside that range
   starts at the nearest bound in their fields; WPOP_APPLY applies it as given (the
   wallpaper is then removed). */
WP_LAYOUT_CHECK(offsetof(WALLPAPERLAYOUT, wFlip) == 4, "wFlip at 4");
WP_LAYOUT_CHECK(offsetof(WALLPAPERLAYOUT, nOffsetX) == 8, "nOffsetX at 8");
WP_LAYOUT_CHECK(offsetof(WALLPAPERLAYOUT, nOffsetY) == 12, "nOffsetY at 12");
WP_LAYOUT_CHECK(sizeof(WALLPAPERLAYOUT) == 16, "WALLPAPERLAYOUT is 16 bytes");

/* Panel information exchanged with SetJX2WallPaper, owned by the host: two handles, 4
 * bytes each in a 32-bit host, 8 in a 64-bit one. */
typedef struct WALLPAPERPANELINFO {
  HWND hWndPanel;      /* 0: out: the panel window, written only when it was created */
  HINSTANCE hHostInst; /* 4 (64-bit: 8): in: the host module holding the monitor picture
                        * (bitmap WP_MONITOR_BITMAP) */
} WALLPAPERPANELINFO;
#if defined(_WIN64)
WP_LAYOUT_CHECK(offsetof(WALLPAPERPANELINFO, hHostInst) == 8, "hHostInst at 8");
WP_LAYOUT_CHECK(sizeof(WALLPAPERPANELINFO) == 16, "WALLPAPERPANELINFO is 16 bytes");
#else
WP_LAYOUT_CHECK(offsetof(WALLPAPERPANELINFO, hHostInst) == 4, "hHostInst at 4");
WP_LAYOUT_CHECK(sizeof(WALLPAPERPANELINFO) == 8, "WALLPAPERPANELINFO is 8 bytes");
#endif

/* Messages between the panel and its host window (m_hWndParent, the panel's parent). */
enum {
  /* Panel to host, posted; wParam 0, lParam 0: the user pressed "Close". The panel stays
   * until the host destroys it. */
  WPM_CLOSE = WM_USER + 10,
  /* Host to panel, sent. wParam non-zero: lParam is an HBUF32 that stays the host's and
   * must stay alive while the panel shows it (it has no palette: hand over a 24-bit
   * buffer for a palette image). wParam 0: lParam is a zero-terminated file path, read
   * into the panel's own buffer. lParam 0: the panel drops its image. Returns 0 when the
   * image was taken or dropped, -1 when the image given could not be attached (the panel
   * is then without an image). */
  WPM_SETIMAGE = WM_USER + 11,
  /* Panel to host, posted; wParam 0, lParam 0: the user pressed "Help". */
  WPM_HELP = WM_USER + 12,
  /* Panel to host, sent before an Apply; wParam 0, lParam 0. The host returns non-zero
   * to let Apply go ahead, 0 to stop it. */
  WPM_QUERYAPPLY = WM_USER + 13,
  /* Host to panel, sent; lParam is the host's tooltip object (CZobTip*, commonui.h),
   * which the colour boxes use. Returns 0. */
  WPM_SETTIPS = WM_USER + 14,
  /* The colour boxes to the panel: a colour was chosen (lParam 0x00BBGGRR), a box was
   * clicked. Internal to the panel; a host never sends them. */
  WPM_COLORCHOSEN = WM_USER + 100,
  WPM_COLORBOXCLICK = WM_USER + 101
};

/* The module's exports, by name, C calling convention: load them with GetProcAddress.
 * Strings are zero-terminated text in the system's ANSI code page.
 *
 * SetWallPaper returns 1 on success, -1 on failure and 0 for a cancelled dialog or an
 * operation code other than 1, 2 and 4. Without an image (pszFile null, hBuf 0) it
 * reports the wallpaper in force into pParams, when given, removes it and returns 1.
 * hBuf and hPal stay the host's.
 *
 * SetJX2WallPaper creates the panel as a child of hWndParent and returns at once: 1 with
 * pInfo->hWndPanel set, or -1. The host destroys the panel with DestroyWindow. */
typedef int(__cdecl* PFN_SETWALLPAPER)(HWND hWndParent, const char* pszFile, HBUF32 hBuf,
                                       HPALETTE hPal, int nOp, const char* pszName,
                                       WALLPAPERPARAMS* pParams);
typedef int(__cdecl* PFN_SETJX2WALLPAPER)(HWND hWndParent, const char* pszFile, HBUF32 hBuf,
                                          const char* pszName, WALLPAPERPARAMS* pParams,
                                          WALLPAPERPANELINFO* pInfo);

#ifdef __cplusplus
extern "C" {
#endif

/* The same functions, for a host that links the module's import library. */
int __cdecl SetWallPaper(HWND hWndParent, const char* pszFile, HBUF32 hBuf, HPALETTE hPal,
                         int nOp, const char* pszName, WALLPAPERPARAMS* pParams);
int __cdecl SetJX2WallPaper(HWND hWndParent, const char* pszFile, HBUF32 hBuf,
                            const char* pszName, WALLPAPERPARAMS* pParams,
                            WALLPAPERPANELINFO* pInfo);

#ifdef __cplusplus
}
#endif

#endif /* RC_INVOKED */

#endif /* WALLPAPER_PLUGIN_H */
