/* A host of the test's own that links the module and the stand-ins through their import
 * libraries alone: it calls SetWallPaper and the stand-in error log's readers as imported
 * functions, without the C runtime, so that it links with the mingw-w64 toolchain
 * (libwallpaper.dll.a, ...) and with lld-link in the Microsoft linker's way (wallpaper.lib,
 * ...) alike.
 *
 *   import_host FILE...
 *
 * For each FILE: SetWallPaper of the file, centred, and the error records it left, each
 * "{code unit routine place}". Then a 4 x 2 host buffer, tiled. Exit status 0 when the
 * buffer's apply returned 1. */
#include <windows.h>
#include <shellapi.h>

#include "q32base.h"
#include "q32standin.h"
#include "wallpaper_plugin.h"

static void Print(const char* pszText) {
  DWORD cb;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), pszText, (DWORD)lstrlenA(pszText), &cb, NULL);
}

static void PrintRecords(void) {
  char szLine[128];
  C32ERRRECORD r;
  int i, n = c32TestLogCount();
  wsprintfA(szLine, ", %d records", n);
  Print(szLine);
  for (i = 0; i < n && c32TestLogGet(i, &r); ++i) {
    wsprintfA(szLine, " {%d %d %d %d}", r.nCode, r.nUnit, r.nRoutine, r.nPlace);
    Print(szLine);
  }
  Print("\r\n");
}

static int Apply(const char* pszFile, HBUF32 hBuf, int nMode) {
  WALLPAPERPARAMS params;
  params.dwReserved = 0;
  params.pszPrevPaper = NULL;
  params.cbPrevPaper = 0;
  params.nPrevTile = 0;
  params.nMode = nMode;
  params.bFit = FALSE;
  params.hLayout = NULL;
  return SetWallPaper(NULL, pszFile, hBuf, NULL, WPOP_APPLY, "import-host.bmp", &params);
}

int __cdecl HostEntry(void) {
  char szLine[MAX_PATH + 64];
  int nArgs = 0, i, nResult;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &nArgs);
  HBUF32 hBuf = 0;
  BYTE* p = NULL;
  for (i = 1; argv && i < nArgs; ++i) {
    char szFile[MAX_PATH];
    WideCharToMultiByte(CP_ACP, 0, argv[i], -1, szFile, sizeof szFile, NULL, NULL);
    c32TestLogClear();
    nResult = Apply(szFile, 0, WPMODE_CENTER);
    wsprintfA(szLine, "%s: result %d", szFile, nResult);
    Print(szLine);
    PrintRecords();
  }
  if (!buf32Alloc(&hBuf, 24, 4, 2, 0, 0) || !buf32Lock(hBuf, BUFLOCK_ADDRESS, &p)) return 2;
  for (i = 0; i < 4 * 2 * 3; ++i) p[i] = (BYTE)(i * 10);
  buf32Unlock(hBuf);
  c32TestLogClear();
  nResult = Apply(NULL, hBuf, WPMODE_TILE);
  wsprintfA(szLine, "buffer: result %d", nResult);
  Print(szLine);
  PrintRecords();
  spyBuf32FreeRel(hBuf);
  return nResult == 1 ? 0 : 1;
}

#ifndef IMPORT_HOST_NO_CRT
int main(void) { return HostEntry(); }
#else
/* Without the C runtime this is where the process starts. */
void __cdecl HostStart(void) { ExitProcess((UINT)HostEntry()); }
#endif
