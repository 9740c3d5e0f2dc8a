// Times, in one run: WIC's decode of the file alone (read, decode, one copy out, into
// memory already touched); the file library's read alone (rows delivered and dropped);
// reading the file into a new buffer (LoadImageFile); the whole apply from that file
// through the exported SetWallPaper (read, fit to the screen, write the BMP, set the
// desktop); and the same apply from the image already in a host buffer. Prints medians
// in milliseconds.
//   readers_bench.exe FILE [REPEATS]
#include <windows.h>
#include <wincodec.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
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
    std::fprintf(stderr, "usage: readers_bench FILE [REPEATS]\n");
    return 64;
  }
  const char* pszFile = argv[1];
  const int nRepeats = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;

  const bench::SetWallPaperFn pfnSet = bench::LoadSetWallPaper();
  if (!pfnSet) {
    std::fprintf(stderr, "wallpaper.dll or SetWallPaper not found\n");
    return 1;
  }
  std::printf("screen %d x %d\n", GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));

  std::vector<double> wic, library, read, apply, applyBuffer;
  {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    const std::string narrow(pszFile);
    const std::wstring wide(narrow.begin(), narrow.end());
    std::vector<BYTE> pixels;
    for (int i = -1; i < nRepeats; ++i) {
      const double t0 = bench::NowMs();
      if (!bench::BareWicDecode(wide, pixels)) {
        std::fprintf(stderr, "WIC cannot decode the file\n");
        return 1;
      }
      if (i >= 0) wic.push_back(bench::NowMs() - t0);
    }
    CoUninitialize();
  }
  for (int i = 0; i < nRepeats; ++i) {
    const double t0 = bench::NowMs();
    if (!LibraryReadOnly(pszFile)) {
      std::fprintf(stderr, "the file library cannot read the file\n");
      return 1;
    }
    library.push_back(bench::NowMs() - t0);
  }
  int cx = 0, cy = 0;
  for (int i = 0; i < nRepeats; ++i) {
    HPALETTE hPal = nullptr;
    const double t0 = bench::NowMs();
    HBUF32 hBuf = LoadImageFile(pszFile, &hPal);
    const double t1 = bench::NowMs();
    if (!hBuf) {
      std::fprintf(stderr, "LoadImageFile failed\n");
      return 1;
    }
    buf32GetWHU(hBuf, &cx, &cy, nullptr);
    spyBuf32FreeRel(hBuf);
    if (hPal) DeleteObject(hPal);
    read.push_back(t1 - t0);
  }
  std::printf("image %d x %d\n", cx, cy);

  bench::DesktopValues keep;
  for (int i = 0; i < nRepeats; ++i) {
    WALLPAPERPARAMS params{};
    params.nMode = WPMODE_CENTER;
    params.bFit = TRUE;
    const double t0 = bench::NowMs();
    const int r = pfnSet(nullptr, pszFile, 0, nullptr, WPOP_APPLY, "wpbench.bmp", &params);
    const double t1 = bench::NowMs();
    if (r != 1) {
      std::fprintf(stderr, "SetWallPaper returned %d\n", r);
      return 1;
    }
    apply.push_back(t1 - t0);
  }
  // The same apply from a host buffer holding the image.
  {
    HPALETTE hPal = nullptr;
    HBUF32 hBuf = LoadImageFile(pszFile, &hPal);
    if (!hBuf) return 1;
    for (int i = -1; i < nRepeats; ++i) {
      WALLPAPERPARAMS params{};
      params.nMode = WPMODE_CENTER;
      params.bFit = TRUE;
      const double t0 = bench::NowMs();
      const int r = pfnSet(nullptr, nullptr, hBuf, hPal, WPOP_APPLY, "wpbench.bmp", &params);
      const double t1 = bench::NowMs();
      if (r != 1) return 1;
      if (i >= 0) applyBuffer.push_back(t1 - t0);
    }
    spyBuf32FreeRel(hBuf);
    if (hPal) DeleteObject(hPal);
  }
  char szWall[MAX_PATH];
  GetWindowsDirectoryA(szWall, MAX_PATH);
  DeleteFileA((std::string(szWall) + "\\wpbench.bmp").c_str());

  std::printf("WIC decode alone median %.1f ms over %d runs\n", bench::Median(wic), nRepeats);
  std::printf("library read alone median %.1f ms over %d runs\n", bench::Median(library), nRepeats);
  std::printf("LoadImageFile median %.1f ms over %d runs\n", bench::Median(read), nRepeats);
  std::printf("SetWallPaper apply median %.1f ms over %d runs\n", bench::Median(apply), nRepeats);
  std::printf("SetWallPaper apply from a buffer median %.1f ms over %d runs\n", bench::Median(applyBuffer), nRepeats);
  return 0;
}
