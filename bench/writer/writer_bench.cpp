// Times the bitmap writer on large buffers, in interleaved rounds: BMP files, the object
// container with its sampled thumbnail, the rows alone, and one WriteFile of the same
// number of bytes beside them.
//   writer_bench.exe DIRECTORY [REPEATS]
// Prints medians in milliseconds and the pixel throughput.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/timing.h"
#include "imageio/bmpwriter.h"
#include "q32base.h"
#include "q32file.h"

namespace {

bool WritePlain(const std::string& path, const std::vector<BYTE>& bytes) {
  DeleteFileA(path.c_str());
  HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD cb = 0;
  const BOOL ok = WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &cb, nullptr);
  CloseHandle(h);
  return ok && cb == bytes.size();
}

// Pulls every row of the buffer through the write procedure in requests of 32 rows, as
// the file library does: the writer's own share of a write.
bool PullRows(HBUF32 hBuf, int nBits, int w, int h) {
  WRITESOURCE source = {hBuf, nBits};
  FILEPARAMS32 params = {};
  params.dwCaller = reinterpret_cast<DWORD_PTR>(&source);
  g_Writer.cxSource = static_cast<WORD>(w);
  g_Writer.nThumb = 0;
  bool ok = buf32Lock(hBuf, BUFLOCK_READ, nullptr) != 0;
  for (int y = 0; ok && y < h; y += 32)
    ok = WriteRowsProc(&params, 0, y, w, std::min(32, h - y), FDF_MAIN, 0, 0) != nullptr;
  buf32Unlock(hBuf);
  ReleaseRowMemory();
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: writer_bench DIRECTORY [REPEATS]\n");
    return 2;
  }
  const std::string dir = argv[1];
  const int nRepeats = argc > 2 ? std::max(1, std::atoi(argv[2])) : 9;
  const int nQfo = q32FileGetFormatID("qfo", 0);
  struct Case {
    int nBits, w, h;
  } cases[] = {{24, 1920, 1080}, {24, 6000, 4000}, {8, 6000, 4000}, {1, 6000, 4000}};

  std::printf("%-22s %10s %10s %14s %14s %14s\n", "source", "rows ms", "bmp ms",
              "qfo+thumb ms", "WriteFile ms", "bmp Mpixel/s");
  for (const Case& c : cases) {
    HBUF32 hBuf = 0;
    if (!buf32Alloc(&hBuf, c.nBits, c.w, c.h, 0, 0)) return 1;
    BYTE* p = nullptr;
    buf32Lock(hBuf, BUFLOCK_ADDRESS, &p);
    const size_t cb = (static_cast<size_t>(c.nBits) * c.w + 7) / 8 * c.h;
    for (size_t i = 0; i < cb; ++i) p[i] = static_cast<BYTE>(i * 31 + i / 977);
    buf32Unlock(hBuf);

    const std::string bmp = dir + "\\writer_bench.bmp";
    const std::string qfo = dir + "\\writer_bench.qfo";
    const std::string raw = dir + "\\writer_bench.raw";
    const std::vector<BYTE> bytes(cb, 0x5A);
    // The four in interleaved rounds, so that the machine's changing load falls on all.
    std::vector<std::vector<double>> t;
    const bool ok = bench::TimeRounds(nRepeats, {[&] {
      DeleteFileA(bmp.c_str());
      return WriteWallPaperBmp(bmp.c_str(), hBuf, nullptr) == 1;
    }, [&] {
      DeleteFileA(qfo.c_str());
      return WriteImageFile(qfo.c_str(), hBuf, nullptr, nQfo) == 1;
    }, [&] { return PullRows(hBuf, c.nBits, c.w, c.h); }, [&] { return WritePlain(raw, bytes); }}, &t);
    const double msBmp = ok ? bench::Median(t[0]) : -1, msQfo = ok ? bench::Median(t[1]) : -1;
    const double msRows = ok ? bench::Median(t[2]) : -1, msPlain = ok ? bench::Median(t[3]) : -1;
    char label[32];
    std::snprintf(label, sizeof label, "%d-bit %d x %d", c.nBits, c.w, c.h);
    std::printf("%-22s %10.1f %10.1f %14.1f %14.1f %14.1f\n", label, msRows, msBmp, msQfo, msPlain,
                msBmp > 0 ? c.w * static_cast<double>(c.h) / msBmp / 1000.0 : 0.0);
    DeleteFileA(bmp.c_str());
    DeleteFileA(qfo.c_str());
    DeleteFileA(raw.c_str());
    spyBuf32FreeRel(hBuf);
  }
  std::printf("(%d interleaved rounds, medians; rows: every row pulled through the write procedure;\n"
              " WriteFile: the pixel bytes in one call to a new file)\n",
              nRepeats);
  return 0;
}
