// Times, in interleaved rounds after one untimed round: WIC's decode of the file alone
// (read, decode, one copy out, into memory already touched); the file library's read
// alone (rows delivered and dropped); reading the file into a new buffer
// (LoadImageFile); the whole apply from that file through the exported SetWallPaper
// (read, fit to the screen, write the BMP, set the desktop); and the same apply from the
// image already in a host buffer. Prints medians in milliseconds, and "FIGURE name ms"
// and "TIMES name ms..." lines.
//   readers_bench.exe FILE [ROUNDS]
#include <windows.h>
#include <wincodec.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "common/desktop.h"
#include "common/timing.h"
#include "common/wic_decode.h"
#include "imageio/readers.h"
#include "q32base.h"
#include "q32file.h"
#include "wallpaper/wallpaper.h"
#include "wallpaper_plugin.h"

namespace {

// The file library's own part of a read: the file opened and described, and every row
// delivered to a procedure that keeps nothing.
int DiscardRows(int, int, int, int, int, BYTE**, int, int, int) { return 1; }

bool LibraryReadOnly(const char* pszFile) {
  HGLOBAL hBlock = qfFileGetFileData(pszFile, 0);
  if (!hBlock) return false;
  FILEPARAMS32 params{};
  params.bMain = 1;
  params.nMainFlags = FDF_STANDARD;
  const int r = qfFileRead(hBlock, &params, DiscardRows);
  q32FileFreeFileData(hBlock);
  return r > 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: readers_bench FILE [ROUNDS]\n");
    return 64;
  }
  const char* pszFile = argv[1];
  const int nRounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;

  const bench::SetWallPaperFn pfnSet = bench::LoadSetWallPaper();
  if (!pfnSet) {
    std::fprintf(stderr, "wallpaper.dll or SetWallPaper not found\n");
    return 1;
  }
  std::printf("screen %d x %d\n", GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));

  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  const std::string narrow(pszFile);
  const std::wstring wide(narrow.begin(), narrow.end());
  std::vector<BYTE> pixels;
  HPALETTE hHeldPal = nullptr;
  HBUF32 hHeld = LoadImageFile(pszFile, &hHeldPal);
  if (!hHeld) {
    std::fprintf(stderr, "LoadImageFile failed\n");
    return 1;
  }
  int cx = 0, cy = 0;
  buf32GetWHU(hHeld, &cx, &cy, nullptr);
  std::printf("image %d x %d\n", cx, cy);
  bench::DesktopValues keep;
  const auto apply = [&](HBUF32 hBuf, HPALETTE hPal) {
    WALLPAPERPARAMS params{};
    params.nMode = WPMODE_CENTER;
    params.bFit = TRUE;
    const int r = pfnSet(nullptr, hBuf ? nullptr : pszFile, hBuf, hPal, WPOP_APPLY, "wpbench.bmp", &params);
    if (r != 1) std::fprintf(stderr, "SetWallPaper returned %d\n", r);
    return r == 1;
  };
  const struct {
    const char* name;
    const char* label;
    std::function<bool()> run;
  } tasks[] = {
      {"wic_alone", "WIC decode alone", [&] { return bench::BareWicDecode(wide, pixels); }},
      {"library_read", "library read alone", [&] { return LibraryReadOnly(pszFile); }},
      {"load_image_file", "LoadImageFile", [&] {
         HPALETTE hPal = nullptr;
         HBUF32 hBuf = LoadImageFile(pszFile, &hPal);
         if (!hBuf) return false;
         spyBuf32FreeRel(hBuf);
         if (hPal) DeleteObject(hPal);
         return true;
       }},
      {"apply_from_file", "SetWallPaper apply", [&] { return apply(0, nullptr); }},
      {"apply_from_buffer", "SetWallPaper apply from a buffer", [&] { return apply(hHeld, hHeldPal); }},
  };
  std::vector<std::function<bool()>> runs;
  for (const auto& t : tasks) runs.push_back(t.run);
  std::vector<std::vector<double>> t;
  size_t nFailed = 0;
  const bool ok = bench::TimeRounds(nRounds, runs, &t, &nFailed);
  spyBuf32FreeRel(hHeld);
  if (hHeldPal) DeleteObject(hHeldPal);
  CoUninitialize();
  char szWall[MAX_PATH];
  GetWindowsDirectoryA(szWall, MAX_PATH);
  DeleteFileA((std::string(szWall) + "\\wpbench.bmp").c_str());
  if (!ok) {
    std::fprintf(stderr, "%s failed\n", tasks[nFailed].label);
    return 1;
  }
  for (size_t i = 0; i < std::size(tasks); ++i) {
    std::printf("%s median %.1f ms over %d rounds\n", tasks[i].label, bench::Median(t[i]), nRounds);
    bench::PrintFigure(tasks[i].name, t[i]);
  }
  return 0;
}
