// Times SetWallPaper with WPOP_APPLY on a large host buffer for each composing mode; then,
// in interleaved rounds, centre + fit beside its floors (one read of the source on the
// library's threads and on one, the atomic floor of the 6 MB file write, the desktop
// update alone) and its parts (the resample alone and the resample with the file write,
// each on the library's threads and on one); and the write of the wallpaper file beside
// plain WriteFile calls of the same bytes.
//   apply_bench.exe SOURCE.ppm [REPEATS]
// SOURCE is a binary PPM (P6, 8 bits); its pixels go straight into a 24-bit q32Base
// buffer, which is what a host hands over. Prints medians in milliseconds, and
// "FIGURE name ms" and "TIMES name ms..." lines.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "common/desktop.h"
#include "common/read_floor.h"
#include "common/timing.h"
#include "common/write_floor.h"
#include "imageio/bmpwriter.h"
#include "layout_block.h"
#include "q32base.h"
#include "q32base_testing.h"
#include "wallpaper/wallpaper.h"
#include "wallpaper_plugin.h"

namespace {

using bench::SetWallPaperFn;

const char kBenchName[] = "wpbench-apply.bmp";

using bench::Figures;
using bench::NowMs;
using bench::Summarise;

void Print(const char* label, const Figures& f, int repeats) {
  std::printf("%-40s median %8.1f ms  (min %.1f, max %.1f, %d runs)\n", label, f.median, f.low,
              f.high, repeats);
}

class Buffer {
 public:
  Buffer() = default;
  ~Buffer() {
    if (m_h) spyBuf32FreeRel(m_h);
  }
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;
  bool Alloc(int bits, int w, int h) { return buf32Alloc(&m_h, bits, w, h, 0, 0) && m_h; }
  HBUF32 get() const { return m_h; }

 private:
  HBUF32 m_h = 0;
};

class File {
 public:
  explicit File(HANDLE h) : m_h(h) {}
  ~File() {
    if (m_h != INVALID_HANDLE_VALUE) CloseHandle(m_h);
  }
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  HANDLE get() const { return m_h; }

 private:
  HANDLE m_h;
};

// Reads a P6 PPM of 8-bit samples into a new 24-bit buffer: both hold rows of red, green,
// blue from the top, without gaps.
bool ReadPpm(const char* path, Buffer* pBuf, int* pW, int* pH) {
  File f(CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                     FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (f.get() == INVALID_HANDLE_VALUE) return false;
  char head[64] = {};
  DWORD got = 0;
  if (!ReadFile(f.get(), head, sizeof head - 1, &got, nullptr)) return false;
  int w = 0, h = 0, maxval = 0, used = 0;
  if (std::sscanf(head, "P6 %d %d %d%n", &w, &h, &maxval, &used) != 3 || maxval != 255) return false;
  ++used;  // the one white-space byte before the samples
  if (!pBuf->Alloc(24, w, h)) return false;
  BYTE* p = nullptr;
  if (!buf32Lock(pBuf->get(), BUFLOCK_ADDRESS, &p) || !p) return false;
  const size_t total = static_cast<size_t>(w) * h * 3;
  SetFilePointer(f.get(), used, nullptr, FILE_BEGIN);
  size_t done = 0;
  while (done < total) {
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(total - done, 1 << 24));
    if (!ReadFile(f.get(), p + done, chunk, &got, nullptr) || got == 0) break;
    done += got;
  }
  buf32Unlock(pBuf->get());
  *pW = w;
  *pH = h;
  return done == total;
}

struct Case {
  const char* label;
  int nMode;
  BOOL bFit;
  WORD wFlip;
  int nOffsetX, nOffsetY;
};

// Times one apply case; false when a call does not succeed.
bool TimeApply(SetWallPaperFn pfnSet, HBUF32 hSource, const Case& c, int repeats,
               std::vector<double>* pTimes) {
  HGLOBAL hLayout = hostcall::NewLayoutBlock(c.wFlip, c.nOffsetX, c.nOffsetY);
  if (!hLayout) return false;
  char prev[MAX_PATH];
  WALLPAPERPARAMS params;
  const auto prepare = [&] {
    prev[0] = '\0';
    params = {};
    params.pszPrevPaper = prev;
    params.cbPrevPaper = sizeof prev;
    params.nMode = c.nMode;
    params.bFit = c.bFit;
    params.hLayout = hLayout;
  };
  const auto apply = [&] {
    const int r = pfnSet(nullptr, nullptr, hSource, nullptr, WPOP_APPLY, kBenchName, &params);
    if (r != 1) std::fprintf(stderr, "%s: SetWallPaper returned %d\n", c.label, r);
    return r == 1;
  };
  // One call first that is not counted: the first write creates the file and the first
  // desktop update loads the system's wallpaper code.
  const bool ok = bench::TimeRuns(1, repeats, apply, prepare, pTimes);
  GlobalFree(hLayout);
  return ok;
}

// One CreateFile, WriteFile and CloseHandle of the bytes; with bFlush, FlushFileBuffers
// before the close (the data on the disk, not only in the system's cache).
bool WriteOnce(const std::string& path, DWORD disposition, const std::vector<BYTE>& bytes,
               bool bFlush = false) {
  File f(CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, disposition, FILE_ATTRIBUTE_NORMAL,
                     nullptr));
  if (f.get() == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  return WriteFile(f.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
         written == bytes.size() && (!bFlush || FlushFileBuffers(f.get()));
}

std::vector<BYTE> ReadAll(const std::string& path) {
  File f(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  std::vector<BYTE> bytes;
  if (f.get() == INVALID_HANDLE_VALUE) return bytes;
  bytes.resize(GetFileSize(f.get(), nullptr));
  DWORD got = 0;
  if (!ReadFile(f.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr)) got = 0;
  bytes.resize(got);
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: apply_bench SOURCE.ppm [REPEATS]\n");
    return 64;
  }
  const int repeats = argc > 2 ? std::max(1, std::atoi(argv[2])) : 15;
  const int cx = GetSystemMetrics(SM_CXSCREEN), cy = GetSystemMetrics(SM_CYSCREEN);
  std::printf("screen %d x %d\n", cx, cy);

  const SetWallPaperFn pfnSet = bench::LoadSetWallPaper();
  if (!pfnSet) {
    std::fprintf(stderr, "wallpaper.dll or its SetWallPaper cannot be loaded\n");
    return 1;
  }

  Buffer source;
  int w = 0, h = 0;
  if (!ReadPpm(argv[1], &source, &w, &h)) {
    std::fprintf(stderr, "cannot read %s\n", argv[1]);
    return 1;
  }
  std::printf("source %d x %d, 24 bits, host buffer\n", w, h);

  char dir[MAX_PATH] = "";
  GetWindowsDirectoryA(dir, MAX_PATH);
  const std::string wallPath = std::string(dir) + "\\" + kBenchName;

  bench::DesktopValues keep;
  const Case cases[] = {
      {"apply centre + fit", WPMODE_CENTER, TRUE, 0, 0, 0},
      {"apply tile + fit + both flips", WPMODE_TILE, TRUE, WPFLIP_HORZ | WPFLIP_VERT, 0, 0},
      // The middle of the image on the screen: a screen-sized canvas and a cut-out copy.
      {"apply user-defined", WPMODE_USER, FALSE, 0, -(w - cx) / 2, -(h - cy) / 2},
  };
  for (const Case& c : cases) {
    std::vector<double> times;
    if (!TimeApply(pfnSet, source.get(), c, repeats, &times)) return 1;
    Print(c.label, Summarise(times), repeats);
  }

  // The screen-sized picture of centre + fit, for the writer's figures.
  Buffer screen;
  if (!screen.Alloc(24, cx, cy)) return 1;
  {
    SIZE size = {cx, cy};
    HBUF32 hScaled = 0;
    if (!q32BufferResampleEx(&size, source.get(), &hScaled, 0, nullptr, 2) || !hScaled) return 1;
    buf32MergeBuf(hScaled, 0, 0, cx, cy, screen.get(), 0, 0);
    spyBuf32FreeRel(hScaled);
  }
  if (WriteWallPaperBmp(wallPath.c_str(), screen.get(), nullptr) <= 0) return 1;
  const std::vector<BYTE> bytes = ReadAll(wallPath);

  // Centre + fit, its floors and its parts in interleaved rounds, so that the machine's
  // changing load falls on all alike.
  const int pool = q32TestResampleThreads(-1);
  std::printf("library threads %d\nLIBRARY_THREADS %d\n", pool, pool);
  BYTE* pSource = nullptr;
  buf32Lock(source.get(), BUFLOCK_ADDRESS, &pSource);
  const size_t cbSource = static_cast<size_t>(w) * h * 3;
  const bench::ReadLoop fastest = bench::FastestReadLoop(bench::ReadLoops(), pSource, cbSource);
  std::printf("memory floors read with: %s\n", fastest.pszLabel);
  bench::SpinningTeam team(pool);
  const std::string floorTarget = std::string(dir) + "\\wpbench-floor.bmp";
  volatile uint64_t sink = 0;
  const auto resample = [&](int threads, bool write) {
    q32TestResampleThreads(threads);
    SIZE size = {cx, cy};
    HBUF32 hScaled = 0;
    bool ok = q32BufferResampleEx(&size, source.get(), &hScaled, 0, nullptr, 2) && hScaled;
    if (ok && write) ok = WriteWallPaperBmp(wallPath.c_str(), hScaled, nullptr) > 0;
    spyBuf32FreeRel(hScaled);
    q32TestResampleThreads(0);
    return ok;
  };
  std::string desktopPath;
  HGLOBAL hLayout = hostcall::NewLayoutBlock(0, 0, 0);
  struct Task {
    const char* name;
    const char* label;
    std::function<bool()> run;
  } tasks[] = {
      {"apply_centre_fit", "apply centre + fit (again, in the rounds)", [&] {
         char prev[MAX_PATH] = "";
         WALLPAPERPARAMS params = {};
         params.pszPrevPaper = prev;
         params.cbPrevPaper = sizeof prev;
         params.nMode = WPMODE_CENTER;
         params.bFit = TRUE;
         params.hLayout = hLayout;
         return pfnSet(nullptr, nullptr, source.get(), nullptr, WPOP_APPLY, kBenchName, &params) == 1;
       }},
      {"floor_read_pool", "floor: one read of the source, library threads", [&] {
         sink = sink + bench::ReadOnce(team, fastest.pfn, pSource, cbSource);
         return true;
       }},
      {"floor_read_1", "floor: one read of the source, one thread", [&] {
         sink = sink + fastest.pfn(pSource, cbSource);
         return true;
       }},
      {"floor_atomic_write", "floor: atomic write of the 6 MB file", [&] {
         return bench::AtomicFloor(dir, floorTarget, bytes);
       }},
      {"desktop_update", "the desktop update alone", [&] {
         desktopPath = wallPath;
         SystemParametersInfoA(SPI_SETDESKWALLPAPER, 0, desktopPath.data(), SPIF_UPDATEINIFILE | SPIF_SENDWININICHANGE);
         return true;
       }},
      {"resample_pool", "part: resample to the screen, library threads", [&] { return resample(0, false); }},
      {"resample_1", "part: resample to the screen, one thread", [&] { return resample(1, false); }},
      {"resample_write_pool", "part: resample + file write, library threads", [&] { return resample(0, true); }},
      {"resample_write_1", "part: resample + file write, one thread", [&] { return resample(1, true); }},
  };
  const size_t nTasks = sizeof tasks / sizeof tasks[0];
  std::vector<std::function<bool()>> runs;
  for (const Task& task : tasks) runs.push_back(task.run);
  std::vector<std::vector<double>> t;
  size_t nFailed = 0;
  if (!bench::TimeRounds(repeats, runs, &t, &nFailed)) {
    std::fprintf(stderr, "%s failed\n", tasks[nFailed].label);
    return 1;
  }
  GlobalFree(hLayout);
  buf32Unlock(source.get());
  DeleteFileA(floorTarget.c_str());
  for (size_t i = 0; i < nTasks; ++i) {
    Print(tasks[i].label, Summarise(t[i]), repeats);
    bench::PrintFigure(tasks[i].name, t[i]);
  }
  const double floors = bench::Median(t[1]) + bench::Median(t[3]) + bench::Median(t[4]);
  std::printf("centre + fit / (read floor on the library's threads + atomic write floor + desktop update): "
              "%.2f / %.2f = %.3f\n", bench::Median(t[0]), floors, bench::Median(t[0]) / floors);
  std::printf("FIGURE apply_over_floors %.3f\n", bench::Median(t[0]) / floors);

  std::vector<double> writer, fresh, inPlace, truncated, flushed;
  const bool bWritten = bench::TimeRuns(1, repeats, [&] {
    const int r = WriteWallPaperBmp(wallPath.c_str(), screen.get(), nullptr);
    if (r <= 0) std::fprintf(stderr, "WriteWallPaperBmp returned %d\n", r);
    return r > 0;
  }, &writer);
  if (!bWritten) return 1;
  const std::string rawPath = std::string(dir) + "\\wpbench-raw.bmp";
  for (int i = -1; i < repeats; ++i) {
    DeleteFileA(rawPath.c_str());
    double t0 = NowMs();
    if (!WriteOnce(rawPath, CREATE_NEW, bytes)) return 1;
    double t1 = NowMs();
    if (i >= 0) fresh.push_back(t1 - t0);
    t0 = NowMs();
    if (!WriteOnce(rawPath, OPEN_EXISTING, bytes)) return 1;
    t1 = NowMs();
    if (i >= 0) inPlace.push_back(t1 - t0);
    t0 = NowMs();
    if (!WriteOnce(rawPath, CREATE_ALWAYS, bytes)) return 1;
    t1 = NowMs();
    if (i >= 0) truncated.push_back(t1 - t0);
    DeleteFileA(rawPath.c_str());
    t0 = NowMs();
    if (!WriteOnce(rawPath, CREATE_NEW, bytes, true)) return 1;
    t1 = NowMs();
    if (i >= 0) flushed.push_back(t1 - t0);
  }
  DeleteFileA(rawPath.c_str());
  DeleteFileA(wallPath.c_str());

  const Figures fw = Summarise(writer), ff = Summarise(fresh), fi = Summarise(inPlace);
  const Figures ft = Summarise(truncated), fl = Summarise(flushed);
  std::printf("file of %lu bytes (%d x %d, 24 bits)\n", static_cast<unsigned long>(bytes.size()), cx, cy);
  Print("write: WriteWallPaperBmp (replacing)", fw, repeats);
  Print("write: one WriteFile to a new file", ff, repeats);
  Print("write: one WriteFile over it in place", fi, repeats);
  Print("write: one WriteFile over it, truncated", ft, repeats);
  Print("write: new file, WriteFile + flush", fl, repeats);
  std::printf("writer / new-file WriteFile: %.2f\n", fw.median / ff.median);
  std::printf("in-place / new-file WriteFile: %.2f\n", fi.median / ff.median);
  std::printf("truncated / new-file WriteFile: %.2f\n", ft.median / ff.median);
  std::printf("flushed new file / new-file WriteFile: %.2f\n", fl.median / ff.median);
  return 0;
}
