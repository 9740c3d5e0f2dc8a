// Times SetWallPaper with WPOP_APPLY on a large host buffer, all in interleaved rounds:
// each composing mode; centre + fit on the library's threads and on one, beside its
// floors (one read of the source on a spinning team of the library's threads and on one,
// the atomic floor of the 6 MB file's write: temporary, one write, flush, move; the
// desktop update done bare: the tiling written, the key flushed, SystemParametersInfo)
// and its parts (the resample alone and the resample with the file write, on each
// thread count); and the module's own steps one by one (the folder probe, the check that
// the old file is a bitmap, the whole path of an attach, the writer and its rows alone,
// the desktop key's reads, writes and flush, SystemParametersInfo, the read-back). Then
// the writer beside plain WriteFile calls of the same bytes.
//   apply_bench.exe SOURCE.ppm [ROUNDS]
// SOURCE is a binary PPM (P6, 8 bits); its pixels go straight into a 24-bit q32Base
// buffer, which is what a host hands over. Prints medians in milliseconds, and
// "FIGURE name ms" and "TIMES name ms..." lines.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/desktop.h"
#include "common/read_floor.h"
#include "common/timing.h"
#include "common/write_floor.h"
#include "imageio/bmpwriter.h"
#include "layout_block.h"
#include "wallrules/replacement.h"
#include "wallrules/system_answers.h"
#include "q32base.h"
#include "q32base_testing.h"
#include "q32file.h"
#include "wallpaper/wallfolder.h"
#include "wallpaper/wallpaper.h"
#include "wallpaper_plugin.h"

namespace {

using bench::SetWallPaperFn;

// SetWallPaper gets this bare name, while the writer, the resample parts and the bare desktop
// update use it joined to the Windows folder.
const char kBenchName[] = "wpbench-apply.bmp";

using bench::Figures;
using bench::NowMs;
using bench::Summarise;

// The spread is printed beside the median because one slow round moves the maximum but hardly the
// median.
void Print(const char* label, const Figures& f, int repeats) {
  std::printf("%-40s median %8.1f ms  (min %.1f, max %.1f, %d runs)\n", label, f.median, f.low,
              f.high, repeats);
}

// Owns one HBUF32 and releases it when it goes out of scope, so each early return of main frees
// its buffers. Copying is deleted because two owners would release the same handle twice. Call
// Alloc once per object: it writes over m_h without releasing an earlier handle.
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

// Closes a file handle at the end of its scope. The value for no file is INVALID_HANDLE_VALUE,
// which is what CreateFile returns on failure, and not null.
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
  // Zero-filled, and read one byte short of its size, so that sscanf finds a terminator whatever
  // the file holds.
  char head[64] = {};
  DWORD got = 0;
  if (!ReadFile(f.get(), head, sizeof head - 1, &got, nullptr)) return false;
  int w = 0, h = 0, maxval = 0, used = 0;
  // %n stores the number of characters used but does not count as a conversion, so a good header
  // gives 3. For "P6 4000 3000 255" and a newline, used becomes 16, and the step past the newline
  // puts the first sample at offset 17. A header with a comment line in it fails here, since %d
  // does not match "#".
  if (std::sscanf(head, "P6 %d %d %d%n", &w, &h, &maxval, &used) != 3 || maxval != 255) return false;
  ++used;  // the one white-space byte before the samples
  if (!pBuf->Alloc(24, w, h)) return false;
  BYTE* p = nullptr;
  if (!buf32Lock(pBuf->get(), BUFLOCK_ADDRESS, &p) || !p) return false;
  // The cast comes first so that the whole product is worked out in size_t and not in int.
  const size_t total = static_cast<size_t>(w) * h * 3;
  SetFilePointer(f.get(), used, nullptr, FILE_BEGIN);
  size_t done = 0;
  // Reads at most 16 MB per call. A failed read or an early end of the file leaves the loop with
  // done below total; the buffer is still unlocked, and the function then returns false.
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

// One way of composing the picture. ApplyOnce hands over the mode and the fit from here; flips and
// offsets reach SetWallPaper in the layout block passed beside the case, so build that block from
// the same values.
struct Case {
  const char* label;
  int nMode;
  BOOL bFit;
  WORD wFlip;
  int nOffsetX, nOffsetY;
};

// One SetWallPaper apply of the case; false when it does not succeed.
bool ApplyOnce(SetWallPaperFn pfnSet, HBUF32 hSource, const Case& c, HGLOBAL hLayout) {
  char prev[MAX_PATH] = "";
  WALLPAPERPARAMS params = {};
  params.pszPrevPaper = prev;
  params.cbPrevPaper = sizeof prev;
  params.nMode = c.nMode;
  params.bFit = c.bFit;
  params.hLayout = hLayout;
  // Both window and palette are null. Any result other than 1 counts as a failure and is printed,
  // because the timing loop reports no more than which task failed.
  const int r = pfnSet(nullptr, nullptr, hSource, nullptr, WPOP_APPLY, kBenchName, &params);
  if (r != 1) std::fprintf(stderr, "%s: SetWallPaper returned %d\n", c.label, r);
  return r == 1;
}

// Pulls every row of the buffer through the writer's row procedure in requests of 32
// rows, as the file library does: the writer's own share of a write, without the file.
bool PullRows(HBUF32 hBuf, int w, int h) {
  // Lives on the stack for the whole loop, because the row procedure is given its address through
  // params. That address travels in a DWORD, which holds a whole pointer in a 32-bit build.
  WRITESOURCE source = {hBuf, 24};
  FILEPARAMS32 params = {};
  params.dwCaller = static_cast<DWORD>(reinterpret_cast<uintptr_t>(&source));
  // The row procedure also works from the global g_Writer, so its width and thumbnail setting must
  // be in place before the first request.
  g_Writer.cxSource = static_cast<WORD>(w);
  g_Writer.nThumb = 0;
  bool ok = buf32Lock(hBuf, BUFLOCK_READ, nullptr) != 0;
  // The last request takes what is left: 1080 rows make 33 requests of 32 rows and one of 24. A
  // failed lock skips the loop, and a null result ends it.
  for (int y = 0; ok && y < h; y += 32)
    ok = WriteRowsProc(&params, 0, y, w, std::min(32, h - y), FDF_MAIN, 0, 0) != nullptr;
  buf32Unlock(hBuf);
  // Runs inside the timed task, and also after a failed row, so its cost is part of the figure.
  ReleaseRowMemory();
  return ok;
}

const char kDesktopKey[] = "Control Panel\\desktop";

// The desktop key, opened for the steps that need it.
class DesktopKey {
 public:
  // A failed open leaves the handle null, which callers test through get() before they use the
  // key.
  explicit DesktopKey(REGSAM access) {
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kDesktopKey, 0, access, &m_h) != ERROR_SUCCESS) m_h = nullptr;
  }
  ~DesktopKey() {
    if (m_h) RegCloseKey(m_h);
  }
  DesktopKey(const DesktopKey&) = delete;
  DesktopKey& operator=(const DesktopKey&) = delete;
  HKEY get() const { return m_h; }
  // The stored length of a REG_SZ value includes its terminator, so "0" is written as 2 bytes.
  bool Write(const char* pszValue, const char* pszText) const {
    return RegSetValueExA(m_h, pszValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(pszText),
                          static_cast<DWORD>(std::strlen(pszText) + 1)) == ERROR_SUCCESS;
  }
  // The text is thrown away, since the read itself is what is timed. A value longer than the 520
  // bytes here makes the call fail and gives false.
  bool Read(const char* pszValue) const {
    BYTE data[2 * MAX_PATH];
    DWORD cb = sizeof data, type = 0;
    return RegQueryValueExA(m_h, pszValue, nullptr, &type, data, &cb) == ERROR_SUCCESS;
  }
  bool ReadWide(const wchar_t* pwszValue, wchar_t* pBuffer, DWORD cch) const {
    // The registry counts bytes and cch counts characters: 260 characters make 520 bytes.
    DWORD cb = cch * sizeof(wchar_t);
    return RegQueryValueExW(m_h, pwszValue, nullptr, nullptr, reinterpret_cast<BYTE*>(pBuffer), &cb) == ERROR_SUCCESS;
  }

 private:
  HKEY m_h = nullptr;
};

// One CreateFile, WriteFile and CloseHandle of the bytes; with bFlush, FlushFileBuffers
// before the close (the data on the disk, not only in the system's cache).
bool WriteOnce(const std::string& path, DWORD disposition, const std::vector<BYTE>& bytes,
               bool bFlush = false) {
  // The share mode is 0, so nobody else can open the file during the write. The File object closes
  // the handle on return, which puts the close inside the timed call.
  File f(CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, disposition, FILE_ATTRIBUTE_NORMAL,
                     nullptr));
  if (f.get() == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  // The order matters: the flush is reached after a complete write, and a short write already
  // counts as a failure.
  return WriteFile(f.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
         written == bytes.size() && (!bFlush || FlushFileBuffers(f.get()));
}

// Returns the file's bytes, or an empty vector when it cannot be opened or read. The final resize
// cuts the vector to what really arrived.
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
    std::fprintf(stderr, "usage: apply_bench SOURCE.ppm [ROUNDS]\n");
    return 64;
  }
  // Text that is not a number gives 0 from atoi, which is raised to 1, so there is at least one
  // round to take a median of.
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 9;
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
  // Must be built before the first apply, because it records the desktop values as they are now.
  // Its destructor writes them back on each return from main below this line, failures included.
  bench::DesktopValues keep;

  // The screen-sized picture of centre + fit, for the writer's figures.
  Buffer screen;
  if (!screen.Alloc(24, cx, cy)) return 1;
  {
    SIZE size = {cx, cy};
    HBUF32 hScaled = 0;
    if (!q32BufferResampleEx(&size, source.get(), &hScaled, 0, nullptr, 2) || !hScaled) return 1;
    // The resampled picture is copied into a plain 24-bit buffer that lasts for the whole run, so
    // the writer's steps can be timed without a resample.
    buf32MergeBuf(hScaled, 0, 0, cx, cy, screen.get(), 0, 0);
    spyBuf32FreeRel(hScaled);
  }
  // Puts the file in place before any timing: the first timed write then replaces an existing file
  // as later ones do, the bitmap check has a bitmap to look at, and the next line can take its
  // exact bytes.
  if (WriteWallPaperBmp(wallPath.c_str(), screen.get(), nullptr) <= 0) return 1;
  // These bytes are the payload of the write floors and the plain writes, so they move the same
  // amount as the writer. At 1920 x 1080 a row is 5760 bytes, which makes 6,220,800 bytes of
  // pixels plus the headers.
  const std::vector<BYTE> bytes = ReadAll(wallPath);

  const int pool = q32TestResampleThreads(-1);
  std::printf("library threads %d\nLIBRARY_THREADS %d\n", pool, pool);
  BYTE* pSource = nullptr;
  // The lock is held through all the timed rounds, because the read floors use the raw address. It
  // is given back after the first TimeRounds.
  buf32Lock(source.get(), BUFLOCK_ADDRESS, &pSource);
  const size_t cbSource = static_cast<size_t>(w) * h * 3;
  // The loop is picked on one thread over this very source, and both read floors then use it, so
  // they differ in thread count and not in the way of reading.
  const bench::ReadLoop fastest = bench::FastestReadLoop(bench::ReadLoops(), pSource, cbSource);
  std::printf("memory floors read with: %s\n", fastest.pszLabel);
  // The team counts the calling thread as one of its members, so it starts pool - 1 threads, which
  // sleep until Wake.
  bench::SpinningTeam team(pool);
  const std::string floorTarget = std::string(dir) + "\\wpbench-floor.bmp";
  // Volatile, so that the compiler must carry out the reads and checks whose results nothing else
  // uses.
  volatile uint64_t sink = 0;
  // The thread count is set for this one run and put back to the library's own choice with 0, so
  // that the tasks after it are not affected. With write set, the file is written under the same
  // count, before the reset.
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
  wchar_t wszWall[MAX_PATH];
  MultiByteToWideChar(CP_ACP, 0, wallPath.c_str(), -1, wszWall, MAX_PATH);
  // The desktop update that the module must make, done bare: the tiling written and the
  // key flushed before the system is told.
  const auto bareDesktop = [&] {
    {
      // The inner block closes the key before the system is told, so opening, writing, flushing
      // and closing all fall within the timed update.
      const DesktopKey key(KEY_SET_VALUE);
      if (!key.get() || !key.Write("TileWallPaper", "0")) return false;
      RegFlushKey(key.get());
    }
    return SystemParametersInfoW(SPI_SETDESKWALLPAPER, 0, wszWall, SPIF_UPDATEINIFILE | SPIF_SENDWININICHANGE) != 0;
  };
  // The three layout blocks are shared by all rounds and must stay allocated until the timing is
  // over.
  HGLOBAL hLayout = hostcall::NewLayoutBlock(0, 0, 0);
  HGLOBAL hFlipLayout = hostcall::NewLayoutBlock(WPFLIP_HORZ | WPFLIP_VERT, 0, 0);
  // Half the difference in size, negated, centres the image: a 4000 x 3000 source on a 1920 x 1080
  // screen gives -1040 and -960. A source narrower than the screen gives a positive offset.
  HGLOBAL hUserLayout = hostcall::NewLayoutBlock(0, -(w - cx) / 2, -(h - cy) / 2);
  const Case centre = {"apply centre + fit", WPMODE_CENTER, TRUE, 0, 0, 0};
  const Case tile = {"apply tile + fit + both flips", WPMODE_TILE, TRUE, WPFLIP_HORZ | WPFLIP_VERT, 0, 0};
  // The middle of the image on the screen: a screen-sized canvas and a cut-out copy.
  const Case user = {"apply user-defined", WPMODE_USER, FALSE, 0, -(w - cx) / 2, -(h - cy) / 2};
  // The key is opened before the timed call and closed after it, so the write and flush steps
  // leave out the cost of opening. The pointer lives outside the tasks because those separate
  // lambdas share it.
  const auto keyOpen = [](std::unique_ptr<DesktopKey>& key) { key = std::make_unique<DesktopKey>(KEY_READ | KEY_SET_VALUE); };
  std::unique_ptr<DesktopKey> openKey;
  // The name goes into the figure lines and is what med looks up; the label is for people. Both
  // are bare pointers, so the text must outlive the list.
  struct Named {
    const char* name;
    const char* label;
    bench::Task task;
  };
  // Each task holds the timed call first, then what is done before it and what is done after it,
  // outside the timing. Several names are repeated in the med calls below, so rename them in both
  // places.
  std::vector<Named> tasks = {
      {"apply_centre_fit", "apply centre + fit, library threads", {[&] { return ApplyOnce(pfnSet, source.get(), centre, hLayout); }, {}, {}, {}}},
      {"apply_centre_fit_1", "apply centre + fit, one thread",
       {[&] { return ApplyOnce(pfnSet, source.get(), centre, hLayout); }, [] { q32TestResampleThreads(1); },
        [] { q32TestResampleThreads(0); }, {}}},
      {"apply_tile_fit_flips", "apply tile + fit + both flips", {[&] { return ApplyOnce(pfnSet, source.get(), tile, hFlipLayout); }, {}, {}, {}}},
      {"apply_user", "apply user-defined", {[&] { return ApplyOnce(pfnSet, source.get(), user, hUserLayout); }, {}, {}, {}}},
      {"floor_read_pool", "floor: one read of the source, spinning team of the library's threads",
       {[&] {
          // Waking the team happens before the timed call and resting it after, so this measures
          // the read without wake-ups, and the spinning threads take no processor from the other
          // tasks.
          sink = sink + bench::ReadOnce(team, fastest.pfn, pSource, cbSource);
          return true;
        },
        [&] { team.Wake(); }, [&] { team.Rest(); }, {}}},
      {"floor_read_1", "floor: one read of the source, one thread",
       {[&] {
          sink = sink + fastest.pfn(pSource, cbSource);
          return true;
        }, {}, {}, {}}},
      {"floor_desktop", "floor: desktop update bare (tiling, flush, SystemParametersInfo)", {bareDesktop, {}, {}, {}}},
      {"resample_pool", "part: resample to the screen, library threads", {[&] { return resample(0, false); }, {}, {}, {}}},
      {"resample_1", "part: resample to the screen, one thread", {[&] { return resample(1, false); }, {}, {}, {}}},
      {"resample_write_pool", "part: resample + file write, library threads", {[&] { return resample(0, true); }, {}, {}, {}}},
      {"resample_write_1", "part: resample + file write, one thread", {[&] { return resample(1, true); }, {}, {}, {}}},
      {"step_wall_path", "step: the wallpaper path of an attach, whole", {[&] {
         char szPath[MAX_PATH];
         return BuildWallPaperPath(szPath, kBenchName) != 0;
       }, {}, {}, {}}},
      {"step_object", "step: the call's CWallPaper made and gone (the screen's size read)", {[&] {
         // Timed alone so that it can be set against the next step, which makes the same object
         // and then attaches the buffer to it.
         CWallPaper wp;
         return wp.m_cxScreen > 0;
       }, {}, {}, {}}},
      {"step_attach", "step: the object and its AttachBuffer, whole", {[&] {
         CWallPaper wp;
         return wp.AttachBuffer(kBenchName, source.get(), nullptr) != 0;
       }, {}, {}, {}}},
      {"step_prev_paper", "step: the previous wallpaper read for the host", {[&] {
         int nTile = 0;
         char szPrev[MAX_PATH];
         return ReadDesktopWallPaper(&nTile, szPrev, MAX_PATH) != 0;
       }, {}, {}, {}}},
      {"step_virtualization", "step: the token's file virtualization", {[&] {
         // Either answer is a good result here, so the value goes into the sink and the task
         // succeeds regardless.
         sink = sink + wallrules::IsFileVirtualizationOn();
         return true;
       }, {}, {}, {}}},
      {"step_probe", "step: the folder probe file, made and gone", {[&] {
         // A folder that refuses new files fails the task, which ends the benchmark.
         return !wallrules::RefusesNewFiles(dir);
       }, {}, {}, {}}},
      {"step_bitmap_check", "step: the old file checked to be a bitmap", {[&] { return wallrules::CheckReplacement(wallPath.c_str(), wallrules::HeldFile::kMayBe) == wallrules::ReplaceCause::kMay; }, {}, {}, {}}},
      {"step_writer", "step: the writer, the screen-sized image (WriteWallPaperBmp)", {[&] { return WriteWallPaperBmp(wallPath.c_str(), screen.get(), nullptr) > 0; }, {}, {}, {}}},
      {"step_staged_backwards", "step: the 6 MB in 1 MB writes, end first, flushed, renamed (as staged)",
       {[&] { return bench::write_floors::Staged(dir, floorTarget, bytes, false); }, {}, {}, {}}},
      {"step_staged_sized", "step: the same, the temporary given its length first",
       {[&] { return bench::write_floors::Staged(dir, floorTarget, bytes, true); }, {}, {}, {}}},
      {"step_staged_forward", "step: the same in 1 MB writes from the start",
       {[&] { return bench::write_floors::Staged(dir, floorTarget, bytes, false, true); }, {}, {}, {}}},
      {"step_sweep", "step: the search for stale temporaries in the folder", {[&] {
         // Walks through the matches without deleting any. Finding none is the usual
         // INVALID_HANDLE_VALUE result and counts as success.
         WIN32_FIND_DATAA data;
         const HANDLE hFind = FindFirstFileA((std::string(dir) + "\\~qfw*.tmp").c_str(), &data);
         if (hFind != INVALID_HANDLE_VALUE) {
           while (FindNextFileA(hFind, &data)) {
           }
           FindClose(hFind);
         }
         return true;
       }, {}, {}, {}}},
      {"step_writer_rows", "step: the writer's rows alone, no file", {[&] { return PullRows(screen.get(), cx, cy); }, {}, {}, {}}},
      {"step_key_open_read", "step: desktop key opened, the three values kept", {[&] {
         const DesktopKey key(KEY_READ | KEY_SET_VALUE);
         wchar_t wsz[MAX_PATH + 1];
         // WallPaper and TileWallPaper must be readable, but WallpaperStyle may be absent: the
         // comma operator drops the result of that read and yields true.
         return key.get() && key.ReadWide(L"WallPaper", wsz, MAX_PATH) && key.Read("TileWallPaper") && (key.Read("WallpaperStyle"), true);
       }, {}, {}, {}}},
      {"step_key_writes", "step: the tiling and the style written", {[&] { return openKey->Write("TileWallPaper", "0") && openKey->Write("WallpaperStyle", "0"); },
        [&] { keyOpen(openKey); }, [&] { openKey.reset(); }, {}}},
      {"step_key_flush", "step: the key flushed after its writes", {[&] { return RegFlushKey(openKey->get()) == ERROR_SUCCESS; },
        [&] { keyOpen(openKey); openKey->Write("TileWallPaper", "0"); openKey->Write("WallpaperStyle", "0"); }, [&] { openKey.reset(); }, {}}},
      {"step_spi", "step: SystemParametersInfo alone", {[&] {
         return SystemParametersInfoW(SPI_SETDESKWALLPAPER, 0, wszWall, SPIF_UPDATEINIFILE | SPIF_SENDWININICHANGE) != 0;
       }, {}, {}, {}}},
      {"step_read_back", "step: the read-back of what the desktop names", {[&] {
         const DesktopKey key(KEY_READ);
         wchar_t wsz[MAX_PATH + 1];
         return key.get() && key.ReadWide(L"WallPaper", wsz, MAX_PATH);
       }, {}, {}, {}}},
  };
  // Every way of the atomic write floor; the floor is the fastest of them in these rounds.
  const std::vector<bench::WriteFloor> writeFloors = bench::AtomicWriteFloors();
  // These strings own the text that the tasks point to. They are all added before the second loop
  // takes any c_str(), because a growing vector moves its strings and would leave earlier pointers
  // dangling.
  std::vector<std::string> floorNames, floorLabels;
  for (const bench::WriteFloor& f : writeFloors) {
    floorNames.push_back(std::string("floor_write_") + f.pszName);
    floorLabels.push_back(std::string("floor: atomic write of the 6 MB file, ") + f.pszLabel);
  }
  for (size_t i = 0; i < writeFloors.size(); ++i) {
    // Captured by value, since this variable ends with the loop pass while the task runs much
    // later. What the lambda takes by reference belongs to main and lives long enough.
    const bench::WriteFloorFn pfn = writeFloors[i].pfn;
    tasks.push_back({floorNames[i].c_str(), floorLabels[i].c_str(), {[&, pfn] { return pfn(dir, floorTarget, bytes); }, {}, {}, {}}});
  }
  // Keeps the order of tasks, so that t[i] and nFailed index both lists alike.
  std::vector<bench::Task> runs;
  for (const Named& t : tasks) runs.push_back(t.task);
  std::vector<std::vector<double>> t;
  size_t nFailed = 0;
  if (!bench::TimeRounds(rounds, runs, &t, &nFailed)) {
    std::fprintf(stderr, "%s failed\n", tasks[nFailed].label);
    return 1;
  }
  GlobalFree(hLayout);
  GlobalFree(hFlipLayout);
  GlobalFree(hUserLayout);
  buf32Unlock(source.get());
  DeleteFileA(floorTarget.c_str());
  std::printf("%d interleaved rounds:\n", rounds);
  for (size_t i = 0; i < tasks.size(); ++i) {
    Print(tasks[i].label, Summarise(t[i]), rounds);
    bench::PrintFigure(tasks[i].name, t[i]);
  }
  // Starts at task 0, which is not a write floor, so the first floor found is taken whatever its
  // median; after that a strictly lower median is needed. Medians of 14.2, 11.8 and 12.5 select
  // the second. The 12 is the length of "floor_write_".
  size_t bestWrite = 0;
  for (size_t i = 0; i < tasks.size(); ++i) {
    if (std::strncmp(tasks[i].name, "floor_write_", 12)) continue;
    if (std::strncmp(tasks[bestWrite].name, "floor_write_", 12) || bench::Median(t[i]) < bench::Median(t[bestWrite])) bestWrite = i;
  }
  std::printf("atomic write floor: %s\n", tasks[bestWrite].label);
  bench::PrintFigure("floor_atomic_write", t[bestWrite]);
  // Gives the median of a task by name. The name floor_atomic_write belongs to no task and stands
  // for the fastest floor chosen above. An unknown name silently gives 0.0, so check the spelling
  // when adding a ratio.
  const auto med = [&](const char* name) {
    if (!std::strcmp(name, "floor_atomic_write")) return bench::Median(t[bestWrite]);
    for (size_t i = 0; i < tasks.size(); ++i)
      if (!std::strcmp(tasks[i].name, name)) return bench::Median(t[i]);
    return 0.0;
  };
  // The least that an apply has to do, as a sum of separately measured medians. With 6 + 12 + 20 =
  // 38 ms and an apply of 41.8 ms, the ratio printed is 1.100.
  const double floors = med("resample_pool") + med("floor_atomic_write") + med("floor_desktop");
  std::printf("centre + fit / (resample on the library's threads + atomic write floor + bare desktop update): "
              "%.2f / %.2f = %.3f\n", med("apply_centre_fit"), floors, med("apply_centre_fit") / floors);
  // Just the resample changes with the thread count; the write floor and the desktop update are
  // the same figures as above.
  const double floors1 = med("resample_1") + med("floor_atomic_write") + med("floor_desktop");
  std::printf("the same on one thread: %.2f / %.2f = %.3f\n", med("apply_centre_fit_1"), floors1, med("apply_centre_fit_1") / floors1);
  std::printf("writer / atomic write floor: %.2f / %.2f = %.3f\n", med("step_writer"), med("floor_atomic_write"),
              med("step_writer") / med("floor_atomic_write"));

  // The writer beside plain WriteFile calls of the same bytes, in interleaved rounds.
  const std::string rawPath = std::string(dir) + "\\wpbench-raw.bmp";
  // The order is used below, where the ratios pick results by index. CREATE_NEW fails on an
  // existing file, hence the deletion before those tasks, while the in-place write needs the file
  // to exist already at its turn.
  const std::vector<Named> writes = {
      {"write_writer", "write: WriteWallPaperBmp (replacing)", {[&] { return WriteWallPaperBmp(wallPath.c_str(), screen.get(), nullptr) > 0; }, {}, {}, {}}},
      {"write_new", "write: one WriteFile to a new file", {[&] { return WriteOnce(rawPath, CREATE_NEW, bytes); },
        [&] { DeleteFileA(rawPath.c_str()); }, {}, {}}},
      {"write_in_place", "write: one WriteFile over it in place", {[&] { return WriteOnce(rawPath, OPEN_EXISTING, bytes); }, {}, {}, {}}},
      {"write_truncated", "write: one WriteFile over it, truncated", {[&] { return WriteOnce(rawPath, CREATE_ALWAYS, bytes); }, {}, {}, {}}},
      {"write_new_flushed", "write: new file, WriteFile + flush", {[&] { return WriteOnce(rawPath, CREATE_NEW, bytes, true); },
        [&] { DeleteFileA(rawPath.c_str()); }, {}, {}}},
  };
  // The second timing reuses runs and t, so med and bestWrite, which refer to the first results,
  // must not be used from here on.
  runs.clear();
  for (const Named& task : writes) runs.push_back(task.task);
  if (!bench::TimeRounds(rounds, runs, &t, &nFailed)) {
    std::fprintf(stderr, "%s failed\n", writes[nFailed].label);
    return 1;
  }
  DeleteFileA(rawPath.c_str());
  DeleteFileA(wallPath.c_str());
  std::printf("file of %lu bytes (%d x %d, 24 bits), %d interleaved rounds\n", static_cast<unsigned long>(bytes.size()), cx, cy, rounds);
  for (size_t i = 0; i < writes.size(); ++i) {
    Print(writes[i].label, Summarise(t[i]), rounds);
    bench::PrintFigure(writes[i].name, t[i]);
  }
  // Index 1 is the single write to a new file, the base of the four ratios: a writer at 6.0 ms
  // against 4.0 ms prints 1.50.
  const double fresh = bench::Median(t[1]);
  std::printf("writer / new-file WriteFile: %.2f; in place: %.2f; truncated: %.2f; flushed new file: %.2f\n",
              bench::Median(t[0]) / fresh, bench::Median(t[2]) / fresh, bench::Median(t[3]) / fresh, bench::Median(t[4]) / fresh);
  return 0;
}
