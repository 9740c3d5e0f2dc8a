// q32File speed: a 6000 x 4000 JPEG read through qfFileGetFileData and qfFileRead by
// rows, beside WIC decoding the same file on its own (the file read, the decode and one
// copy of the pixels out); a 1920 x 1080 24-bit BMP written through qfFileWrite (a
// temporary file, flushed and moved over the target), beside the same bytes written by
// one WriteFile, by one WriteFile and a flush, and by the atomic floor (temporary file,
// one write, flush, move), all in one run. Medians of
// --reps interleaved rounds in one process (the read beside WIC's decode; the writes, each
// atomic floor of bench/common/write_floor.h among them); prints "FIGURE name
// milliseconds" lines.
// The write figures are taken in DIR, and again in --memdir (a tmpfs, where a flush costs
// nothing) when given, to show the library's own share apart from the disk's.
//   q32file_bench.exe --jpeg FILE --dir DIR [--memdir DIR] [--reps N]
// With --bmp-peak FILE it does one thing alone, in a process that has done nothing else:
// opens the BMP into a host buffer as a host does (qfFileGetFileData, buf32Alloc, qfFileRead
// copying each row into the buffer) and prints how far the process's peak memory (its
// working set's high-water mark) rose over what it was before, beside the buffer's size.
#include <windows.h>
#include <wincodec.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "common/timing.h"
#include "common/wic_decode.h"
#include "common/write_floor.h"
#include "q32base.h"
#include "q32file.h"

#include <psapi.h>

namespace {

void Figure(const char* name, double ms) { std::printf("FIGURE %s %.2f\n", name, ms); }

// The reader's side of a read: each row copied into the image it builds.
std::vector<BYTE> g_image;
size_t g_stride = 0;
long long g_rows = 0;

int CopyRow(int, int, int y, int, int, BYTE** ppData, int, int, int) {
  std::memcpy(g_image.data() + g_stride * y, *ppData, g_stride);
  ++g_rows;
  return 1;
}

// Rows served straight from the source image, as the module's writer does.
std::vector<BYTE> g_source;
std::vector<BYTE*> g_rowPtrs;
const size_t kBmpStride = 1920 * 3;

BYTE** ServeRows(void*, int, int y, int, int rows, int, int, int) {
  g_rowPtrs.resize(rows);
  for (int k = 0; k < rows; ++k) g_rowPtrs[k] = g_source.data() + kBmpStride * (y + k);
  return g_rowPtrs.data();
}

bool WriteWhole(const std::string& path, const std::vector<BYTE>& bytes, bool flush) {
  HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD done = 0;
  const bool ok = WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr) && done == bytes.size();
  if (flush) FlushFileBuffers(h);
  CloseHandle(h);
  return ok;
}

std::vector<BYTE> ReadWhole(const std::string& path) {
  std::vector<BYTE> out;
  HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return out;
  out.resize(GetFileSize(h, nullptr));
  DWORD done = 0;
  ReadFile(h, out.data(), static_cast<DWORD>(out.size()), &done, nullptr);
  CloseHandle(h);
  return out;
}

// The BMP write figures in one directory, named with the suffix, in interleaved rounds.
// The atomic floor is the fastest of its ways in the same rounds.
bool WriteFigures(const std::string& dir, const std::string& suffix, int reps) {
  const std::string ours = dir + "\\bench-q32file.bmp";
  HGLOBAL block = qfFileGetFileData(nullptr, 0);
  auto* fd = static_cast<FILEDATA32*>(GlobalLock(block));
  fd->nFormatId = q32FileGetFormatID("bmp", 0);
  lstrcpyA(fd->szPath, ours.c_str());
  fd->main = IMAGEINFO32{24, 1920, 1080, 1200000, 1200000, CT_OTHER, nullptr};
  GlobalUnlock(block);
  FILEPARAMS32 params{};
  params.bMain = 1;
  params.nMainFlags = FDF_STANDARD;
  const auto writeOurs = [&] { return qfFileWrite(block, &params, ServeRows) > 0; };
  if (!writeOurs()) return false;
  const std::vector<BYTE> bytes = ReadWhole(ours);
  const std::string plain = dir + "\\bench-plain.bmp";
  const std::string floorTarget = dir + "\\bench-floor.bmp";
  WriteWhole(floorTarget, bytes, false);
  const auto removeOurs = [&] { DeleteFileA(ours.c_str()); };
  const auto removePlain = [&] { DeleteFileA(plain.c_str()); };
  struct Named {
    std::string name;
    bench::Task task;
  };
  std::vector<Named> tasks = {
      {"bmp_qffilewrite_new", {writeOurs, removeOurs, {}, {}}},
      {"bmp_qffilewrite_replacing", {writeOurs, {}, {}, {}}},
      {"bmp_one_writefile_new", {[&] { return WriteWhole(plain, bytes, false); }, removePlain, {}, {}}},
      {"bmp_one_writefile_flushed_new", {[&] { return WriteWhole(plain, bytes, true); }, removePlain, {}, {}}},
  };
  const std::vector<bench::WriteFloor> floors = bench::AtomicWriteFloors();
  // The floors replace a file, as the library's replacing write does.
  for (const bench::WriteFloor& f : floors) {
    const bench::WriteFloorFn pfn = f.pfn;
    tasks.push_back({std::string("bmp_atomic_floor_") + f.pszName, {[&, pfn] { return pfn(dir, floorTarget, bytes); }, {}, {}, {}}});
  }
  std::vector<bench::Task> runs;
  for (const Named& t : tasks) runs.push_back(t.task);
  std::vector<std::vector<double>> t;
  const bool ok = bench::TimeRounds(reps, runs, &t);
  q32FileFreeFileData(block);
  DeleteFileA(plain.c_str());
  DeleteFileA(ours.c_str());
  DeleteFileA(floorTarget.c_str());
  if (!ok) return false;
  size_t best = 4;
  for (size_t i = 0; i < tasks.size(); ++i) {
    Figure((tasks[i].name + suffix).c_str(), bench::Median(t[i]));
    if (i > 4 && bench::Median(t[i]) < bench::Median(t[best])) best = i;
  }
  std::printf("atomic floor%s: %s\n", suffix.c_str(), floors[best - 4].pszLabel);
  Figure(("bmp_atomic_floor_replacing" + suffix).c_str(), bench::Median(t[best]));
  return bytes.size() == 54 + kBmpStride * 1080;
}

size_t PeakWorkingSet(size_t* pNow) {
  PROCESS_MEMORY_COUNTERS c = {};
  c.cb = sizeof c;
  GetProcessMemoryInfo(GetCurrentProcess(), &c, sizeof c);
  if (pNow) *pNow = c.WorkingSetSize;
  return c.PeakWorkingSetSize;
}

// The host's side of a read into its buffer: each row stored where it belongs.
BYTE* g_pBuffer = nullptr;

int StoreRow(int, int, int y, int, int, BYTE** ppData, int nFlags, int, int) {
  if (nFlags & FDF_MAIN) std::memcpy(g_pBuffer + g_stride * y, *ppData, g_stride);
  return 1;
}

int BmpPeak(const std::string& path) {
  size_t before = 0;
  PeakWorkingSet(&before);
  const double t0 = bench::NowMs();
  HGLOBAL block = qfFileGetFileData(path.c_str(), 0);
  if (!block) {
    std::fprintf(stderr, "cannot describe %s\n", path.c_str());
    return 1;
  }
  auto* fd = static_cast<FILEDATA32*>(GlobalLock(block));
  const IMAGEINFO32 info = fd->main;
  GlobalUnlock(block);
  HBUF32 hBuf = 0;
  if (!buf32Alloc(&hBuf, info.nBits, info.nWidth, info.nHeight, 0, 0) || !hBuf) return 1;
  buf32Lock(hBuf, BUFLOCK_ADDRESS, &g_pBuffer);
  g_stride = (static_cast<size_t>(info.nBits) * info.nWidth + 7) / 8;
  FILEPARAMS32 params{};
  params.bMain = 1;
  params.nMainFlags = FDF_STANDARD;
  const bool ok = qfFileRead(block, &params, StoreRow) > 0;
  q32FileFreeFileData(block);
  const double t1 = bench::NowMs();
  const double peak = static_cast<double>(PeakWorkingSet(nullptr));
  buf32Unlock(hBuf);
  spyBuf32FreeRel(hBuf);
  if (!ok) {
    std::fprintf(stderr, "the read failed\n");
    return 1;
  }
  const double buffer = static_cast<double>(g_stride) * info.nHeight;
  std::printf("BMP %d x %d, %d bits, opened into a host buffer of %.1f MB in %.1f ms\n", info.nWidth,
              info.nHeight, info.nBits, buffer / 1e6, t1 - t0);
  std::printf("peak working set %.1f MB over the %.1f MB before: %.1f MB, %.3f x the buffer\n", peak / 1e6,
              static_cast<double>(before) / 1e6, (peak - static_cast<double>(before)) / 1e6,
              (peak - static_cast<double>(before)) / buffer);
  std::printf("FIGURE bmp_open_peak_over_buffer %.3f\n", (peak - static_cast<double>(before)) / buffer);
  std::printf("FIGURE bmp_open_ms %.2f\n", t1 - t0);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && !std::strcmp(argv[1], "--bmp-peak")) return BmpPeak(argv[2]);
  std::string jpeg, dir, memdir;
  int reps = 7;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    if (a == "--jpeg") jpeg = argv[i + 1];
    if (a == "--dir") dir = argv[i + 1];
    if (a == "--memdir") memdir = argv[i + 1];
    if (a == "--reps") reps = std::max(1, std::atoi(argv[i + 1]));
  }
  if (jpeg.empty() || dir.empty()) {
    std::fprintf(stderr, "usage: q32file_bench --jpeg FILE --dir DIR [--reps N]\n");
    return 64;
  }

  // Reading.
  HGLOBAL probe = qfFileGetFileData(jpeg.c_str(), 0);
  if (!probe) {
    std::fprintf(stderr, "cannot describe %s\n", jpeg.c_str());
    return 1;
  }
  auto* fd = static_cast<FILEDATA32*>(GlobalLock(probe));
  const int w = fd->main.nWidth, h = fd->main.nHeight, bits = fd->main.nBits;
  GlobalUnlock(probe);
  q32FileFreeFileData(probe);
  std::printf("jpeg %dx%d, delivered at %d bits\n", w, h, bits);
  g_stride = static_cast<size_t>(w) * bits / 8;
  g_image.assign(g_stride * h, 0);

  double describeMs = 0, deliverMs = 0;
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  std::wstring wide(jpeg.begin(), jpeg.end());
  std::vector<BYTE> pixels;
  // The library's read and WIC's decode alone in interleaved rounds.
  std::vector<std::vector<double>> t;
  const bool readOk = bench::TimeRounds(reps, {[&] {
    const double t0 = bench::NowMs();
    HGLOBAL block = qfFileGetFileData(jpeg.c_str(), 0);
    const double t1 = bench::NowMs();
    FILEPARAMS32 params{};
    params.bMain = 1;
    params.nMainFlags = FDF_STANDARD;
    g_rows = 0;
    const bool ok = block && qfFileRead(block, &params, CopyRow) > 0 && g_rows == h;
    describeMs = t1 - t0;
    deliverMs = bench::NowMs() - t1;
    q32FileFreeFileData(block);
    return ok;
  }, [&] { return bench::BareWicDecode(wide, pixels); }}, &t);
  CoUninitialize();
  if (!readOk) {
    std::fprintf(stderr, "the read or WIC's decode failed\n");
    return 1;
  }
  Figure("jpeg_read_total", bench::Median(t[0]));
  Figure("jpeg_getfiledata_last", describeMs);
  Figure("jpeg_deliver_rows_last", deliverMs);
  Figure("wic_bare_decode", bench::Median(t[1]));

  g_source.resize(kBmpStride * 1080);
  for (size_t i = 0; i < g_source.size(); ++i) g_source[i] = static_cast<BYTE>(i * 7 + (i >> 11));
  if (!WriteFigures(dir, "", reps) || (!memdir.empty() && !WriteFigures(memdir, "_tmpfs", reps))) {
    std::fprintf(stderr, "a write failed\n");
    return 1;
  }
  return 0;
}
