/* A host of the wallpaper module in plain C, linked against its import library:
 *
 *   sample apply IMAGE     makes the image file the wallpaper, centred and fitted
 *   sample buffer          hands the module an image buffer of the host, tiled with both flips
 *   sample dialog IMAGE    runs the modal Wallpaper dialog and prints the settings chosen
 *   sample panel IMAGE     a window of its own that embeds the wallpaper panel
 *
 * Every result is printed; the exit status is 0 for the result 1, 1 for 0, 2 for -1 and
 * 64 for a bad command line. README.txt beside this file has the build lines. */
#include <windows.h>
#include <commctrl.h>

#include <stdio.h>
#include <string.h>

#include "q32base.h"
#include "wallpaper_plugin.h"

#define WALLPAPER_NAME "sample.bmp"

static int ExitStatus(int nResult) { return nResult == 1 ? 0 : nResult == 0 ? 1 : 2; }

/* A layout block as the record holds it: movable global memory that the host owns. */
static HGLOBAL NewLayout(WORD wFlip) {
  HGLOBAL hLayout = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(WALLPAPERLAYOUT));
  WALLPAPERLAYOUT* pLayout = hLayout ? (WALLPAPERLAYOUT*)GlobalLock(hLayout) : NULL;
  if (pLayout) {
    pLayout->wFlip = wFlip;
    GlobalUnlock(hLayout);
  }
  return hLayout;
}

static void InitParams(WALLPAPERPARAMS* pParams, char* pszPrev, int cbPrev, int nMode, BOOL bFit,
                       HGLOBAL hLayout) {
  memset(pParams, 0, sizeof *pParams);
  pParams->pszPrevPaper = pszPrev;
  pParams->cbPrevPaper = cbPrev;
  pParams->nMode = nMode;
  pParams->bFit = bFit;
  pParams->hLayout = hLayout;
}

static int ApplyFile(const char* pszImage) {
  char szPrev[MAX_PATH] = "";
  WALLPAPERPARAMS params;
  int nResult;
  InitParams(&params, szPrev, sizeof szPrev, WPMODE_CENTER, TRUE, NULL);
  nResult = SetWallPaper(NULL, pszImage, 0, NULL, WPOP_APPLY, WALLPAPER_NAME, &params);
  printf("apply %s: result %d, previous wallpaper \"%s\"\n", pszImage, nResult, szPrev);
  return ExitStatus(nResult);
}

/* A 64 x 48 picture of the host's own: a gradient with a dark diagonal. */
static int ApplyBuffer(void) {
  HBUF32 hBuf = 0;
  BYTE* pPixels = NULL;
  HGLOBAL hLayout;
  WALLPAPERPARAMS params;
  int x, y, nResult;
  if (!buf32Alloc(&hBuf, 24, 64, 48, 0, 0) || !buf32Lock(hBuf, BUFLOCK_ADDRESS, &pPixels)) {
    fprintf(stderr, "sample: no image buffer\n");
    return 2;
  }
  for (y = 0; y < 48; ++y) {
    for (x = 0; x < 64; ++x) {
      BYTE* p = pPixels + (y * 64 + x) * 3; /* rows without gaps: red, green, blue */
      p[0] = (BYTE)(x * 4);
      p[1] = (BYTE)(y * 5);
      p[2] = (BYTE)(x == y ? 0 : 160);
    }
  }
  buf32Unlock(hBuf);
  hLayout = NewLayout(WPFLIP_HORZ | WPFLIP_VERT);
  InitParams(&params, NULL, 0, WPMODE_TILE, FALSE, hLayout);
  nResult = SetWallPaper(NULL, NULL, hBuf, NULL, WPOP_APPLY, WALLPAPER_NAME, &params);
  /* The buffer was lent: it is still the host's, to release. */
  printf("buffer: result %d, host buffer %s\n", nResult, buf32GetInfo(hBuf, NULL) ? "live" : "released");
  spyBuf32FreeRel(hBuf);
  GlobalFree(hLayout);
  return ExitStatus(nResult);
}

/* The panel's host window: it sizes the panel to its client area, answers the panel's
 * messages, forwards the broadcasts a child never gets, and closes on WPM_CLOSE. */
static HWND g_hPanel;

static void Say(const char* pszLine) {
  printf("%s\n", pszLine);
  fflush(stdout);
}

static LRESULT CALLBACK HostProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  switch (uMsg) {
    case WM_SIZE:
      if (g_hPanel) MoveWindow(g_hPanel, 0, 0, LOWORD(lParam), HIWORD(lParam), TRUE);
      return 0;
    case WPM_CLOSE:
      Say("panel: WPM_CLOSE");
      DestroyWindow(hWnd);
      return 0;
    case WPM_HELP:
      Say("panel: WPM_HELP");
      return 0;
    case WPM_QUERYAPPLY:
      Say("panel: WPM_QUERYAPPLY, Apply may go ahead");
      return TRUE;
    case WM_NOTIFY:
      if (((NMHDR*)lParam)->code == TTN_SHOW) return 0; /* a tip of the panel shows */
      break;
    case WM_SYSCOLORCHANGE:
    case WM_SETTINGCHANGE:
      if (g_hPanel) SendMessageA(g_hPanel, uMsg, wParam, lParam);
      break;
    case WM_DESTROY:
      if (g_hPanel) DestroyWindow(g_hPanel); /* releases all the panel holds */
      g_hPanel = NULL;
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcA(hWnd, uMsg, wParam, lParam);
}

/* A top-level window of the host. It repaints what lies behind the panel: no
 * WS_CLIPCHILDREN. */
static HWND NewHostWindow(const char* pszTitle) {
  WNDCLASSA wc;
  memset(&wc, 0, sizeof wc);
  wc.lpfnWndProc = HostProc;
  wc.hInstance = GetModuleHandleA(NULL);
  wc.hCursor = LoadCursor(NULL, IDC_ARROW);
  wc.hbrBackground = (HBRUSH)(COLOR_BTNFACE + 1);
  wc.lpszClassName = "SampleHost";
  RegisterClassA(&wc);
  return CreateWindowA("SampleHost", pszTitle, WS_OVERLAPPEDWINDOW, 0, 0, 260, 640, NULL, NULL,
                       wc.hInstance, NULL);
}

/* The dialog is owned by the host's main window, as a host opens it from a menu. */
static int RunDialog(const char* pszImage) {
  WALLPAPERPARAMS params;
  HGLOBAL hLayout = NULL;
  HWND hMain = NewHostWindow("sample");
  int nResult;
  if (!hMain) return 2;
  ShowWindow(hMain, SW_SHOW);
  SetForegroundWindow(hMain);
  InitParams(&params, NULL, 0, WPMODE_TILE, FALSE, NULL);
  nResult = SetWallPaper(hMain, pszImage, 0, NULL, WPOP_DIALOG, WALLPAPER_NAME, &params);
  DestroyWindow(hMain);
  printf("dialog: result %d (%s)\n", nResult,
         nResult == 1 ? "OK" : nResult == 0 ? "cancelled" : "not shown");
  if (nResult == 1) {
    WALLPAPERLAYOUT* pLayout;
    hLayout = params.hLayout; /* made by the module after OK: the host's to free */
    pLayout = hLayout ? (WALLPAPERLAYOUT*)GlobalLock(hLayout) : NULL;
    printf("chosen: mode %d, fit %d, flips 0x%04x\n", params.nMode, params.bFit,
           pLayout ? pLayout->wFlip : 0);
    if (pLayout) GlobalUnlock(hLayout);
    GlobalFree(hLayout);
  }
  return ExitStatus(nResult);
}

static int RunPanel(const char* pszImage) {
  HWND hHost = NewHostWindow("sample panel");
  WALLPAPERPARAMS params;
  WALLPAPERPANELINFO info;
  RECT rc;
  MSG msg;
  int nResult;
  if (!hHost) return 2;
  InitParams(&params, NULL, 0, WPMODE_TILE, TRUE, NULL);
  memset(&info, 0, sizeof info);
  info.hHostInst = NULL; /* no monitor picture: the panel shows its preview alone */
  nResult = SetJX2WallPaper(hHost, pszImage, 0, WALLPAPER_NAME, &params, &info);
  printf("panel: result %d\n", nResult);
  if (nResult != 1) {
    DestroyWindow(hHost);
    return ExitStatus(nResult);
  }
  g_hPanel = info.hWndPanel;
  GetClientRect(hHost, &rc);
  MoveWindow(g_hPanel, 0, 0, rc.right, rc.bottom, TRUE);
  ShowWindow(hHost, SW_SHOW);
  SetForegroundWindow(hHost);
  /* The keyboard goes to the panel's first control. */
  SetFocus(GetNextDlgTabItem(g_hPanel, NULL, FALSE));
  Say("panel: shown");
  while (GetMessageA(&msg, NULL, 0, 0) > 0) {
    if (g_hPanel && IsDialogMessageA(g_hPanel, &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  return 0;
}

int main(int argc, char** argv) {
  int nStatus = 64;
  if (argc == 3 && strcmp(argv[1], "apply") == 0) nStatus = ApplyFile(argv[2]);
  if (argc == 2 && strcmp(argv[1], "buffer") == 0) nStatus = ApplyBuffer();
  if (argc == 3 && strcmp(argv[1], "dialog") == 0) nStatus = RunDialog(argv[2]);
  if (argc == 3 && strcmp(argv[1], "panel") == 0) nStatus = RunPanel(argv[2]);
  if (nStatus == 64) fprintf(stderr, "usage: sample apply IMAGE | buffer | dialog IMAGE | panel IMAGE\n");
  fflush(stdout);
  return nStatus;
}
