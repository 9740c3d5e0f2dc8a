// Peak memory of the module's read of one image file (LoadImageFile: the file library's
// description, the host's buffer, the pixels delivered into it), in a process that has
// done nothing else: how far the process's peak working set rose over what it was
// before, beside the buffer, the decoded copy that the platform's decoder makes for the
// formats it decodes whole, and the file's size. The process is large-address-aware.
//
//   readmemory_bench FILE [WARMUP]
//
// WARMUP, a small file of the same format, is read first, so that the decoder's code and
// the library's first allocations are in place before the measure (start-up in neither
// figure).
// Prints the figures, and FIGURE lines for the run script.
#include <windows.h>
#include <psapi.h>

#include <cstdio>

#include "imageio/readers.h"
#include "q32base.h"

namespace {

size_t PeakWorkingSet(size_t* pNow) {
  PROCESS_MEMORY_COUNTERS c = {};
  c.cb = sizeof c;
  GetProcessMemoryInfo(GetCurrentProcess(), &c, sizeof c);
  if (pNow) *pNow = c.WorkingSetSize;
  return c.PeakWorkingSetSize;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: readmemory_bench FILE [WARMUP]\n");
    return 64;
  }
  if (argc == 3) {
    HPALETTE hWarmPal = nullptr;
    const HBUF32 hWarm = LoadImageFile(argv[2], &hWarmPal);
    if (!hWarm) {
      std::fprintf(stderr, "readmemory_bench: %s was not read\n", argv[2]);
      return 1;
    }
    spyBuf32FreeRel(hWarm);
    if (hWarmPal) DeleteObject(hWarmPal);
  }
  WIN32_FILE_ATTRIBUTE_DATA file = {};
  if (!GetFileAttributesExA(argv[1], GetFileExInfoStandard, &file)) {
    std::fprintf(stderr, "readmemory_bench: %s cannot be looked at\n", argv[1]);
    return 1;
  }
  const double cbFile = double(file.nFileSizeLow) + double(file.nFileSizeHigh) * 4294967296.0;
  size_t before = 0;
  PeakWorkingSet(&before);
  HPALETTE hPal = nullptr;
  const DWORD t0 = GetTickCount();
  const HBUF32 hBuf = LoadImageFile(argv[1], &hPal);
  const DWORD ms = GetTickCount() - t0;
  const size_t peak = PeakWorkingSet(nullptr);
  if (!hBuf) {
    std::fprintf(stderr, "readmemory_bench: %s was not read\n", argv[1]);
    return 1;
  }
  int w = 0, h = 0, bytes = 0;
  buf32GetWHU(hBuf, &w, &h, &bytes);
  const double buffer = double(w) * h * bytes;
  const double rise = double(peak) - double(before);
  std::printf("%s: %d x %d, file %.1f MB, buffer %.1f MB; peak working set %.1f MB over the %.1f MB "
              "before: %.1f MB = %.3f x the buffer = buffer + %.3f x (buffer + file) (read in %lu ms)\n",
              argv[1], w, h, cbFile / 1e6, buffer / 1e6, double(peak) / 1e6, double(before) / 1e6, rise / 1e6, rise / buffer,
              (rise - buffer) / (buffer + cbFile), ms);
  std::printf("FIGURE rise_mb %.1f\nFIGURE buffer_mb %.1f\nFIGURE file_mb %.1f\n", rise / 1e6, buffer / 1e6,
              cbFile / 1e6);
  spyBuf32FreeRel(hBuf);
  if (hPal) DeleteObject(hPal);
  return 0;
}
