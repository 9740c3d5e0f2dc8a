// The long mutation run: damaged copies of every format the readers take go through the
// exported SetWallPaper of the built module, and so do host buffers of every depth and
// size with made-up palettes and stale handles, one call after another in this process,
// applied in every display mode; the module's embedded panel is handed the same files by
// path and buffers by handle (WPM_SETIMAGE). Each call must return 1 or -1, show no box
// on any thread, and leave no buffer, file block, handle, heap memory, GDI object or
// temporary file behind; a call that crashes the process or outlasts the hang limit is
// caught too. Every failing input is saved.
//
//   fuzz_setwallpaper SEEDDIR OUTDIR SECONDS FIRST [HANGSECONDS]
//
// Input number n is made from a generator seeded with n, so a run can go on after the
// input that ended the previous one (scripts/fuzz restarts it with FIRST = n + 1). The
// counts of this run are kept in OUTDIR\stats.txt after every call.
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "host_inputs.h"
#include "mutate.h"
#include "panel_target.h"
#include "q32base.h"
#include "q32base_testing.h"
#include "q32comm_testing.h"
#include "q32file_testing.h"
#include "seeds.h"
#include "support/box_watch.h"
#include "support/module.h"
#include "support/process_counts.h"
#include "support/temp_files.h"
#include "testenv.h"
#include "wallpaper_plugin.h"

namespace {

constexpr char kWallName[] = "wp-fuzz.bmp";

// Exit statuses that tell scripts/fuzz why the run ended.
enum { EXIT_DONE = 0, EXIT_USAGE = 64, EXIT_SETUP = 65, EXIT_HANG = 97, EXIT_CRASH = 98 };

// What one input is and how it reaches the module.
enum Kind { kFile, kBuffer, kPanelFile, kPanelBuffer, kKinds };
const char* const kKindKeys[kKinds] = {"file", "buffer", "panel_file", "panel_buffer"};

// Calls of a run before growth of handles, heap and GDI objects is counted: the system's
// and the libraries' caches fill during the first calls. A call that takes the process
// beyond the largest counts seen (by a handle, a GDI object or kHeapSlack bytes of heap)
// is run again, and a leak is counted when the repeat grows them again.
constexpr long kWarmUpCalls = 300;
constexpr uint64_t kHeapSlack = 256u << 10;

struct Stats {
  long nNext = 0;  // the input the next run begins with
  long nCalls = 0;
  long nOne = 0;
  long nMinusOne = 0;
  long nOther = 0;
  long nBoxes = 0;
  long nLeakBuffers = 0;
  long nLeakBlocks = 0;
  long nLeakGdi = 0;
  long nLeakHandles = 0;
  long nLeakHeap = 0;
  long nLeakTemps = 0;
  long nPanelLost = 0;
  long nRepeats = 0;  // inputs run again to tell a leak from a cache
  long nSaved = 0;
  long anKind[kKinds] = {};
  ULONGLONG anKindMs[kKinds] = {};  // time spent in the calls of each kind
  support::ProcessCounts first{}, last{};  // after the warm-up, and now
};

Stats g_stats;
// Calls and results 1 of each seed, in the order of the seeds.
struct SeedTally {
  std::string name;
  long nCalls = 0;
  long nOne = 0;
};
std::vector<SeedTally> g_tallies;
std::string g_outDir;
std::string g_current;        // the input being read, under its own extension ("" for buffers)
std::string g_currentNote;    // which seed and what damage
std::atomic<ULONGLONG> g_callStart{0};
std::atomic<int> g_nRefused{0};

void WriteStats(const char* pszEnd) {
  char text[1024];
  std::snprintf(text, sizeof text,
                "next=%ld\ncalls=%ld\nresult_1=%ld\nresult_minus1=%ld\nresult_other=%ld\nboxes=%ld\n"
                "leak_buffers=%ld\nleak_blocks=%ld\nleak_gdi=%ld\nleak_handles=%ld\nleak_heap=%ld\n"
                "leak_temps=%ld\npanel_lost=%ld\nrepeats=%ld\nsaved=%ld\n"
                "handles_first=%ld\nhandles_last=%ld\nheap_first=%llu\nheap_last=%llu\n"
                "gdi_first=%ld\ngdi_last=%ld\nend=%s\n",
                g_stats.nNext, g_stats.nCalls, g_stats.nOne, g_stats.nMinusOne, g_stats.nOther,
                g_stats.nBoxes, g_stats.nLeakBuffers, g_stats.nLeakBlocks, g_stats.nLeakGdi,
                g_stats.nLeakHandles, g_stats.nLeakHeap, g_stats.nLeakTemps, g_stats.nPanelLost,
                g_stats.nRepeats, g_stats.nSaved, g_stats.first.nHandles, g_stats.last.nHandles,
                static_cast<unsigned long long>(g_stats.first.cbHeap),
                static_cast<unsigned long long>(g_stats.last.cbHeap), g_stats.first.nGdi,
                g_stats.last.nGdi, pszEnd);
  std::string all = text;
  for (int k = 0; k < kKinds; ++k) {
    all += "calls_" + std::string(kKindKeys[k]) + "=" + std::to_string(g_stats.anKind[k]) + "\n";
    all += "ms_" + std::string(kKindKeys[k]) + "=" + std::to_string(g_stats.anKindMs[k]) + "\n";
  }
  for (const SeedTally& t : g_tallies)
    all += "seed " + t.name + " " + std::to_string(t.nCalls) + " " + std::to_string(t.nOne) + "\n";
  testenv::WriteText(g_outDir + "\\stats.txt", all);
}

// Keeps the current input under OUTDIR\KIND\, with a note of its seed, damage and why.
// A host buffer is kept as its note: its number makes it again.
void SaveInput(const char* pszKind, const std::string& why) {
  const std::string dir = g_outDir + "\\" + pszKind;
  CreateDirectoryA(dir.c_str(), nullptr);
  const std::string base = dir + "\\" + std::to_string(g_stats.nNext);
  if (!g_current.empty()) {
    const size_t dot = g_current.rfind('.');
    CopyFileA(g_current.c_str(), (base + g_current.substr(dot)).c_str(), FALSE);
  }
  testenv::WriteText(base + ".txt", g_currentNote + "\n" + why + "\n");
  ++g_stats.nSaved;
}

// The call in progress has run longer than the limit: its input is kept and the process
// ends, for scripts/fuzz to start the next run after it.
void WatchForHangs(DWORD dwLimitMs) {
  for (;;) {
    Sleep(200);
    const ULONGLONG start = g_callStart.load();
    if (start && GetTickCount64() - start > dwLimitMs) {
      SaveInput("hangs", "no return within " + std::to_string(dwLimitMs / 1000) + " s");
      WriteStats("hang");
      std::printf("hang on input %ld: %s\n", g_stats.nNext, g_currentNote.c_str());
      std::fflush(stdout);
      TerminateProcess(GetCurrentProcess(), EXIT_HANG);
    }
  }
}

LONG WINAPI OnCrash(EXCEPTION_POINTERS* pInfo) {
  char why[96];
  std::snprintf(why, sizeof why, "exception %08lX at %p",
                static_cast<unsigned long>(pInfo->ExceptionRecord->ExceptionCode),
                pInfo->ExceptionRecord->ExceptionAddress);
  SaveInput("crashes", why);
  WriteStats("crash");
  std::printf("crash on input %ld: %s, %s\n", g_stats.nNext, g_currentNote.c_str(), why);
  std::fflush(stdout);
  TerminateProcess(GetCurrentProcess(), EXIT_CRASH);
  return EXCEPTION_EXECUTE_HANDLER;
}

// A box on the calling thread is refused before it shows, so that the call goes on at
// once; boxes of other threads are answered by the watch. The panel is a dialog too, but
// a child window.
LRESULT CALLBACK RefuseBoxes(int nCode, WPARAM wParam, LPARAM lParam) {
  if (nCode == HCBT_CREATEWND) {
    const CREATESTRUCTA* pCreate = reinterpret_cast<const CBT_CREATEWNDA*>(lParam)->lpcs;
    const char* pszClass = pCreate->lpszClass;
    const bool bDialog = IS_INTRESOURCE(pszClass) ? reinterpret_cast<ULONG_PTR>(pszClass) == 32770
                                                  : lstrcmpiA(pszClass, "#32770") == 0;
    if (bDialog && !(pCreate->style & WS_CHILD)) {
      ++g_nRefused;
      return 1;
    }
  }
  return CallNextHookEx(nullptr, nCode, wParam, lParam);
}

// Files most often; the panel least, as each of its inputs paints a preview (some 80 ms
// here against 6 ms for a file through SetWallPaper).
Kind DrawKind(std::mt19937& rng) {
  const unsigned r = rng() % 20;
  if (r < 11) return kFile;
  if (r < 17) return kBuffer;
  if (r < 19) return kPanelFile;
  return kPanelBuffer;
}

// What the checks after a call compare with.
struct Held {
  int nBuffers = 0;
  int nBlocks = 0;
  support::ProcessCounts most{};  // the largest counts seen after a call
};

// The buffer library shares large shrinks among threads that it starts on the first one
// and keeps for the process: they are started here, before anything is counted.
void StartLastingThreads() {
  HBUF32 hLarge = 0, hSmall = 0;
  if (!buf32Alloc(&hLarge, 24, 1600, 1200, 0, 0)) return;
  SIZE size = {100, 75};
  if (q32BufferResampleEx(&size, hLarge, &hSmall, 0, nullptr, 2) && hSmall) spyBuf32FreeRel(hSmall);
  spyBuf32FreeRel(hLarge);
}

// Makes input number n from a generator seeded with n and hands it to the module: the
// same number gives the same input, so an input can be run again.
struct InputRunner {
  const support::WallPaperModule& module;
  const std::vector<fuzz::Seed>& seeds;
  fuzz::PanelTarget& panel;

  // Runs input n; *pnSeed is the seed file it came from (files only), *pnResult
  // SetWallPaper's result, or 1 / 0 for the panel still there / gone.
  Kind Run(long n, size_t* pnSeed, int* pnResult) {
    std::mt19937 rng(static_cast<unsigned>(n) * 2654435761u + 12345u);
    const Kind kind = DrawKind(rng);
    fuzz::HostImage image;
    std::string what;
    if (kind == kFile || kind == kPanelFile) {
      *pnSeed = rng() % seeds.size();
      const fuzz::Seed& seed = seeds[*pnSeed];
      const std::vector<BYTE> input = fuzz::Mutate(seed.bytes, seed.ext, rng, &what);
      g_current = g_outDir + "\\current." + seed.ext;
      g_currentNote = "input " + std::to_string(n) + ", " + kKindKeys[kind] + " from " + seed.name + ": " + what;
      testenv::WriteBytes(g_current, input);
    } else {
      image.Make(rng, &what);
      g_current.clear();
      g_currentNote = "input " + std::to_string(n) + ", " + kKindKeys[kind] + ": " + what;
    }
    testenv::WriteText(g_outDir + "\\current.txt", g_currentNote + "\n");
    WriteStats("running");

    g_nRefused = 0;
    g_callStart = GetTickCount64();
    if (kind == kFile || kind == kBuffer) {
      fuzz::HostCall call(rng);
      g_currentNote += " (" + call.what + ")";
      const char* pszFile = kind == kFile ? g_current.c_str() : nullptr;
      *pnResult = module.pSetWallPaper(nullptr, pszFile, image.Handle(), image.Palette(), WPOP_APPLY, kWallName,
                                       &call.params);
    } else {
      const LPARAM lParam = kind == kPanelFile ? reinterpret_cast<LPARAM>(g_current.c_str())
                                               : static_cast<LPARAM>(image.Handle());
      // Now and then the host takes its buffer back while the panel still shows it.
      const bool bEarlyRelease = kind == kPanelBuffer && rng() % 8 == 0;
      if (bEarlyRelease) g_currentNote += " (released while shown)";
      bool bAlive = panel.SetImage(kind == kPanelBuffer, lParam);
      if (bEarlyRelease) image.Release();
      // The panel without an image holds nothing of the last one.
      bAlive = bAlive && panel.SetImage(false, 0);
      *pnResult = bAlive ? 1 : 0;
    }
    g_callStart = 0;
    return kind;
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: fuzz_setwallpaper SEEDDIR OUTDIR SECONDS FIRST [HANGSECONDS]\n");
    return EXIT_USAGE;
  }
  const std::string seedDir = argv[1];
  g_outDir = argv[2];
  const ULONGLONG dwDeadline = GetTickCount64() + std::strtoul(argv[3], nullptr, 10) * 1000ull;
  g_stats.nNext = std::strtol(argv[4], nullptr, 10);
  const DWORD dwHangMs = (argc > 5 ? std::strtoul(argv[5], nullptr, 10) : 30) * 1000;
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
  SetUnhandledExceptionFilter(OnCrash);

  const support::WallPaperModule module = support::LoadWallPaperModule();
  if (!module.pSetWallPaper || !module.pSetJX2WallPaper) {
    std::fprintf(stderr, "wallpaper.dll or its exports cannot be loaded\n");
    return EXIT_SETUP;
  }
  const std::string workDir = g_outDir + "\\seeds";
  CreateDirectoryA(workDir.c_str(), nullptr);
  const std::vector<fuzz::Seed> seeds = fuzz::LoadSeeds(seedDir, workDir);
  if (seeds.size() < 10) {
    std::fprintf(stderr, "only %zu seed files\n", seeds.size());
    return EXIT_SETUP;
  }
  if (g_stats.nNext == 0) {
    std::printf("%zu seed files:", seeds.size());
    for (const fuzz::Seed& s : seeds) std::printf(" %s", s.name.c_str());
    std::printf("\n");
  }
  for (const fuzz::Seed& s : seeds) g_tallies.push_back({s.name});
  const std::string windows = testenv::WindowsDir();
  const std::string wallPath = windows + "\\" + kWallName;
  HHOOK hHook = SetWindowsHookExA(WH_CBT, RefuseBoxes, nullptr, GetCurrentThreadId());
  support::BoxWatch boxWatch;
  fuzz::PanelTarget panel;
  if (!panel.Open(module)) {
    std::fprintf(stderr, "the panel cannot be opened\n");
    return EXIT_SETUP;
  }
  std::thread(WatchForHangs, dwHangMs).detach();

  StartLastingThreads();
  Held held;
  held.nBuffers = q32TestLiveBuffers();
  held.nBlocks = q32FileTestOpenBlocks();
  held.most = support::CountProcess();
  long nCallsThisRun = 0;
  InputRunner runner{module, seeds, panel};
  int r = 0;

  while (GetTickCount64() < dwDeadline) {
    size_t nSeed = 0;
    const ULONGLONG start = GetTickCount64();
    const Kind kind = runner.Run(g_stats.nNext, &nSeed, &r);
    g_stats.anKindMs[kind] += GetTickCount64() - start;
    ++g_stats.nCalls;
    ++nCallsThisRun;
    ++g_stats.anKind[kind];
    if (kind == kFile || kind == kPanelFile) {
      ++g_tallies[nSeed].nCalls;
      if (r == 1) ++g_tallies[nSeed].nOne;
    }

    std::string problems;
    if (kind == kPanelFile || kind == kPanelBuffer) {
      if (r != 1) {
        ++g_stats.nPanelLost;
        problems += "the panel is gone; ";
      }
    } else if (r == 1) {
      ++g_stats.nOne;
    } else if (r == -1) {
      ++g_stats.nMinusOne;
    } else {
      ++g_stats.nOther;
      problems += "result " + std::to_string(r) + "; ";
    }
    const int nRefused = g_nRefused.load();
    if (nRefused) {
      g_stats.nBoxes += nRefused;
      problems += std::to_string(nRefused) + " boxes; ";
    }
    for (const support::SeenBox& box : boxWatch.Take()) {
      ++g_stats.nBoxes;
      problems += "box on thread " + std::to_string(box.dwThread) + ": \"" + box.text + "\"; ";
    }
    const int nBuffers = q32TestLiveBuffers();
    if (nBuffers > held.nBuffers) {
      ++g_stats.nLeakBuffers;
      problems += std::to_string(nBuffers - held.nBuffers) + " buffers left; ";
    }
    held.nBuffers = nBuffers;
    const int nBlocks = q32FileTestOpenBlocks();
    if (nBlocks > held.nBlocks) {
      ++g_stats.nLeakBlocks;
      problems += std::to_string(nBlocks - held.nBlocks) + " file blocks left; ";
    }
    held.nBlocks = nBlocks;
    support::ProcessCounts now = support::CountProcess();
    if (nCallsThisRun > kWarmUpCalls && support::Grew(now, held.most, kHeapSlack)) {
      // Caches and lazily made objects grow once; a leak grows again with the same input.
      const support::ProcessCounts first = now;
      int rAgain = 0;
      runner.Run(g_stats.nNext, &nSeed, &rAgain);
      ++g_stats.nRepeats;
      now = support::CountProcess();
      if (now.nHandles > first.nHandles) {
        ++g_stats.nLeakHandles;
        problems += std::to_string(now.nHandles - first.nHandles) + " handles more, again when repeated; ";
      }
      if (now.cbHeap > first.cbHeap + kHeapSlack) {
        ++g_stats.nLeakHeap;
        problems += std::to_string((now.cbHeap - first.cbHeap) >> 10) + " KB more heap, again when repeated; ";
      }
      if (now.nGdi > first.nGdi) {
        ++g_stats.nLeakGdi;
        problems += std::to_string(now.nGdi - first.nGdi) + " GDI objects more, again when repeated; ";
      }
      boxWatch.Take();
      c32TestLogClear();
    }
    held.most = support::Largest(held.most, now);
    if (nCallsThisRun == kWarmUpCalls) g_stats.first = now;
    g_stats.last = now;
    if (!support::TemporariesLeftBehind(windows).empty()) {
      ++g_stats.nLeakTemps;
      problems += "temporary file left; ";
    }
    if (!problems.empty()) {
      const bool bResult = (kind == kFile || kind == kBuffer) && r != 1 && r != -1;
      SaveInput(bResult ? "results" : "leaks", problems);
      std::printf("input %ld: %s(%s)\n", g_stats.nNext, problems.c_str(), g_currentNote.c_str());
      std::fflush(stdout);
    }
    c32TestLogClear();
    ++g_stats.nNext;
    if (g_stats.nCalls % 1000 == 0) {
      std::printf("%ld calls: %ld gave 1, %ld gave -1; %ld handles, %llu KB of heap, %ld GDI objects\n",
                  g_stats.nCalls, g_stats.nOne, g_stats.nMinusOne, now.nHandles,
                  static_cast<unsigned long long>(now.cbHeap >> 10), now.nGdi);
      std::fflush(stdout);
    }
    if (!panel.Alive()) {
      panel.Close();
      panel.Open(module);
    }
  }
  WriteStats("done");
  panel.Close();
  if (hHook) UnhookWindowsHookEx(hHook);
  DeleteFileA(wallPath.c_str());
  if (!g_current.empty()) DeleteFileA(g_current.c_str());
  FreeLibrary(module.hModule);
  return EXIT_DONE;
}
