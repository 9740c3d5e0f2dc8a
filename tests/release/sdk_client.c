/* A host written in C against the SDK's headers alone: it prints the records' sizes and
 * field offsets and the protocol's constants as this compiler sees them, then loads the
 * module, hands it a buffer of the host's image library and applies it, tiled with both
 * flips.
 *
 *   sdk_client MODULE NAME
 *
 * MODULE is the path of wallpaper.dll (its own DLLs are looked for beside it), NAME the
 * wallpaper's file name. The image is 5 x 3 pixels, pixel (x, y) = (40x + 1, 60y + 2,
 * 11(x + y) + 3). Exit status 0 when the call returned 1, 1 for any other result, 2 when
 * the module or the buffer could not be had. */
#include <windows.h>

#include <stddef.h>
#include <stdio.h>

#include "q32base.h"
#include "q32file.h"
#include "wallpaper_plugin.h"

#define IMAGE_WIDTH 5
#define IMAGE_HEIGHT 3

static void PrintLayout(void) {
  printf(
      "WALLPAPERPARAMS size %u: pszPrevPaper %u cbPrevPaper %u nPrevTile %u nMode %u "
      "bFit %u hLayout %u\n",
      (unsigned)sizeof(WALLPAPERPARAMS), (unsigned)offsetof(WALLPAPERPARAMS, pszPrevPaper),
      (unsigned)offsetof(WALLPAPERPARAMS, cbPrevPaper),
      (unsigned)offsetof(WALLPAPERPARAMS, nPrevTile), (unsigned)offsetof(WALLPAPERPARAMS, nMode),
      (unsigned)offsetof(WALLPAPERPARAMS, bFit), (unsigned)offsetof(WALLPAPERPARAMS, hLayout));
  printf("WALLPAPERLAYOUT size %u: wFlip %u (%u bytes) nOffsetX %u nOffsetY %u\n",
         (unsigned)sizeof(WALLPAPERLAYOUT), (unsigned)offsetof(WALLPAPERLAYOUT, wFlip),
         (unsigned)sizeof(((WALLPAPERLAYOUT*)0)->wFlip),
         (unsigned)offsetof(WALLPAPERLAYOUT, nOffsetX),
         (unsigned)offsetof(WALLPAPERLAYOUT, nOffsetY));
  printf("WALLPAPERPANELINFO size %u: hWndPanel %u hHostInst %u\n",
         (unsigned)sizeof(WALLPAPERPANELINFO), (unsigned)offsetof(WALLPAPERPANELINFO, hWndPanel),
         (unsigned)offsetof(WALLPAPERPANELINFO, hHostInst));
  printf("FILEDATA32 size %u: main %u bThumbnail %u thumb %u; IMAGEINFO32 size %u: hPalette %u; "
         "FILEPARAMS32 size %u: dwCaller %u (%u bytes)\n",
         (unsigned)sizeof(FILEDATA32), (unsigned)offsetof(FILEDATA32, main),
         (unsigned)offsetof(FILEDATA32, bThumbnail), (unsigned)offsetof(FILEDATA32, thumb),
         (unsigned)sizeof(IMAGEINFO32), (unsigned)offsetof(IMAGEINFO32, hPalette),
         (unsigned)sizeof(FILEPARAMS32), (unsigned)offsetof(FILEPARAMS32, dwCaller),
         (unsigned)sizeof(((FILEPARAMS32*)0)->dwCaller));
  printf("modes %d %d %d %d, flips 0x%04x 0x%04x, operations %d %d %d\n", WPMODE_COLORONLY,
         WPMODE_CENTER, WPMODE_TILE, WPMODE_USER, WPFLIP_HORZ, WPFLIP_VERT, WPOP_DIALOG, WPOP_APPLY,
         WPOP_DIALOGAPPLY);
  printf("messages %d %d %d %d %d %d %d\n", WPM_CLOSE, WPM_SETIMAGE, WPM_HELP, WPM_QUERYAPPLY,
         WPM_SETTIPS, WPM_COLORCHOSEN, WPM_COLORBOXCLICK);
}

/* A 24-bit buffer of the host's library holding the test image; 0 when it cannot be made. */
static HBUF32 MakeImage(void) {
  HBUF32 hBuf = 0;
  BYTE* pPixels = NULL;
  int x, y;
  if (!buf32Alloc(&hBuf, 24, IMAGE_WIDTH, IMAGE_HEIGHT, 0, 0) || !hBuf) return 0;
  if (!buf32Lock(hBuf, BUFLOCK_ADDRESS, &pPixels) || !pPixels) {
    spyBuf32FreeRel(hBuf);
    return 0;
  }
  for (y = 0; y < IMAGE_HEIGHT; ++y) {
    for (x = 0; x < IMAGE_WIDTH; ++x) {
      /* Rows without gaps; a pixel is red, green, blue. */
      BYTE* p = pPixels + (y * IMAGE_WIDTH + x) * 3;
      p[0] = (BYTE)(40 * x + 1);
      p[1] = (BYTE)(60 * y + 2);
      p[2] = (BYTE)(11 * (x + y) + 3);
    }
  }
  buf32Unlock(hBuf);
  return hBuf;
}

int main(int argc, char** argv) {
  HMODULE hModule;
  PFN_SETWALLPAPER pfnSetWallPaper;
  HBUF32 hBuf;
  HGLOBAL hLayout;
  WALLPAPERLAYOUT* pLayout;
  WALLPAPERPARAMS params;
  char szPrevPaper[MAX_PATH] = "";
  int nResult;

  if (argc != 3) {
    fprintf(stderr, "usage: sdk_client MODULE NAME\n");
    return 64;
  }
  PrintLayout();

  hModule = LoadLibraryExA(argv[1], NULL, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (!hModule) {
    fprintf(stderr, "sdk_client: %s cannot be loaded (error %lu)\n", argv[1], GetLastError());
    return 2;
  }
  /* GetProcAddress returns a FARPROC: the real type is the caller's to know. It goes
   * through void (*)(void), the type C compilers take as any function's. */
  pfnSetWallPaper = (PFN_SETWALLPAPER)(void (*)(void))GetProcAddress(hModule, "SetWallPaper");
  hBuf = MakeImage();
  hLayout = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(WALLPAPERLAYOUT));
  pLayout = hLayout ? (WALLPAPERLAYOUT*)GlobalLock(hLayout) : NULL;
  if (!pfnSetWallPaper || !hBuf || !pLayout) {
    fprintf(stderr, "sdk_client: no SetWallPaper, image buffer or layout block\n");
    return 2;
  }
  pLayout->wFlip = WPFLIP_HORZ | WPFLIP_VERT;
  GlobalUnlock(hLayout);

  ZeroMemory(&params, sizeof params);
  params.pszPrevPaper = szPrevPaper;
  params.cbPrevPaper = sizeof szPrevPaper;
  params.nMode = WPMODE_TILE;
  params.bFit = FALSE;
  params.hLayout = hLayout;
  nResult = pfnSetWallPaper(NULL, NULL, hBuf, NULL, WPOP_APPLY, argv[2], &params);

  printf("result %d\n", nResult);
  printf("previous tiling %d\n", params.nPrevTile);
  /* The buffer was lent: it is still the host's, and still alive. */
  printf("host buffer %s\n", buf32GetInfo(hBuf, NULL) ? "live" : "released");
  spyBuf32FreeRel(hBuf);
  GlobalFree(hLayout);
  FreeLibrary(hModule);
  return nResult == 1 ? 0 : 1;
}
