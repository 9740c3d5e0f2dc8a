// The module's exported functions: plain C functions, C calling convention, exported by
// name from wallpaper.def.
#pragma once
#include <windows.h>

#include "q32base.h"
#include "wallpaper_plugin.h"

extern "C" {

// Serves one request inside the call: attaches the image (the file when pszFile is given,
// else hBuf with hPal) and, by nOp, runs the modal dialog, applies the settings, or both.
// Without an image it reports the desktop's wallpaper and tiling into *pParams (when not
// null) and removes the wallpaper. Returns 1, -1 on failure, 0 for Cancel or another nOp.
// hBuf and hPal stay the host's.
int __cdecl SetWallPaper(HWND hWndParent, const char* pszFile, HBUF32 hBuf, HPALETTE hPal,
                         int nOp, const char* pszName, WALLPAPERPARAMS* pParams);

// Creates the embedded panel as a child of hWndParent and returns at once; the panel
// owns its wallpaper object from then on. Returns 1 with pInfo->hWndPanel set, -1 when
// nothing was created.
int __cdecl SetJX2WallPaper(HWND hWndParent, const char* pszFile, HBUF32 hBuf,
                            const char* pszName, WALLPAPERPARAMS* pParams,
                            WALLPAPERPANELINFO* pInfo);

}  // extern "C"
