// The long mutation run: damaged copies of every format the readers take go through the
// exported SetWallPaper of the built module, and so do host buffers of every depth and
// size with made-up palettes and stale handles, one call after another in this process,
// applied in every display mode under names from the edges of the name rules, with every
// operation that needs no window; the module's embedded panel is handed the same files
// by path and buffers by handle (WPM_SETIMAGE). Each call must give the result that the
// interface promises, show no box on any thread, and leave no buffer, file block, handle,
// heap memory, GDI object or temporary file behind; the file written for a host buffer
// must be what an independent composer gives. A call that crashes the process or
// outlasts the hang limit is caught too. Every failing input is saved.
//
//   fuzz_setwallpaper SEEDDIR OUTDIR SECONDS FIRST [HANGSECONDS]
//
// Input number n is made from a generator seeded with n, so a run can go on after the
// input that ended the previous one (scripts/fuzz restarts it with FIRST = n + 1). The
// run also ends, for a fresh process to go on with the next input, before its address
// space runs low. The counts of this run are kept in OUTDIR\stats.txt after every call.
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "input_runner.h"
#include "panel_target.h"
#include "platform_decode.h"
#include "q32base.h"
#include "q32base_testing.h"
#include "q32comm_testing.h"
#include "q32file_testing.h"
#include "seeds.h"
#include "support/box_watch.h"
#include "support/dir_listing.h"
#include "support/module.h"
#include "support/process_counts.h"
#include "support/temp_files.h"
#include "testenv.h"
#include "wall_names.h"
#include "wallpaper_plugin.h"

namespace {

using fuzz::Kind;

// Exit statuses that tell scripts/fuzz why the run ended.
enum { EXIT_DONE = 0, EXIT_USAGE = 64, EXIT_SETUP = 65, EXIT_FRESH = 96, EXIT_HANG = 97, EXIT_CRASH = 98 };

// Calls of a run before growth of handles, heap and GDI objects is counted: the system's
// and the libraries' caches fill during the first calls. A call that takes the process
// beyond the largest counts seen (by a handle, a GDI object or kHeapSlack bytes of heap)
// is run again, and a leak is counted when the repeat grows them again.
constexpr long kWarmUpCalls = 300;
constexpr uint64_t kHeapSlack = 256u << 10;

// The run hands over to a fresh process when less address space than this is free: a
// file input may need a 192 MB buffer (64 Mi pixels) and a mirrored tile twice that, so
// that later inputs would be judged by what the process has left, not by what they are.
constexpr uint64_t kLowAddressSpace = 1024ull << 20;

struct Stats {
  long nNext = 0;  // the input the next run begins with
  long nCalls = 0;
  long nOne = 0;
  long nMinusOne = 0;
  long nZero = 0;
  long nOther = 0;
  long nBoxes = 0;
  long nRepeatBoxes = 0;  // of them boxes shown while an input ran again
  long nLeakBuffers = 0;
  long nLeakBlocks = 0;
  long nLeakGdi = 0;
  long nLeakHandles = 0;
  long nLeakHeap = 0;
  long nLeakTemps = 0;
  long nPlatform = 0;  // growth that the platform's decoder shows alone on the same bytes
  long nPanelLost = 0;
  long nRepeats = 0;  // inputs run again to tell a leak from a cache
  long nSaved = 0;
  long anKind[fuzz::kKinds] = {};
  ULONGLONG anKindMs[fuzz::kKinds] = {};  // time spent in the calls of each kind
  support::ProcessCounts first{}, last{};  // after the warm-up, and now
  uint64_t cbFreeFirst = 0, cbFreeLeast = 0;  // free address space at the start and its lowest
  fuzz::CallTally tally;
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
std::string g_folderKind;
fuzz::Current g_current;
std::atomic<ULONGLONG> g_callStart{0};
std::atomic<int> g_nRefused{0};

void WriteStats(const char* pszEnd) {
  const fuzz::CallTally& t = g_stats.tally;
  const fuzz::WrittenTally& w = t.written;
  char text[2048];
  std::snprintf(text, sizeof text,
                "next=%ld\ncalls=%ld\nresult_1=%ld\nresult_minus1=%ld\nresult_0=%ld\nresult_other=%ld\nboxes=%ld\n"
                "repeat_boxes=%ld\nleak_buffers=%ld\nleak_blocks=%ld\nleak_gdi=%ld\nleak_handles=%ld\nleak_heap=%ld\n"
                "leak_temps=%ld\nplatform=%ld\npanel_lost=%ld\nrepeats=%ld\nsaved=%ld\n"
                "handles_first=%ld\nhandles_last=%ld\nheap_first=%llu\nheap_last=%llu\n"
                "gdi_first=%ld\ngdi_last=%ld\nfree_first=%llu\nfree_least=%llu\n"
                "op_apply=%ld\nop_no_image=%ld\nop_other=%ld\nop_no_record=%ld\nop_panel_no_host=%ld\n"
                "edge_names=%ld\nrefused_names=%ld\nwrong_results=%ld\nname_faults=%ld\nfile_faults=%ld\n"
                "buffer_changed=%ld\nfiles_pixels=%ld\nfiles_averaged=%ld\nfiles_size_only=%ld\nfiles_none=%ld\n"
                "files_skipped=%ld\naveraged_values=%llu\naveraged_one_off=%llu\nfolder=%s\nend=%s\n",
                g_stats.nNext, g_stats.nCalls, g_stats.nOne, g_stats.nMinusOne, g_stats.nZero, g_stats.nOther,
                g_stats.nBoxes, g_stats.nRepeatBoxes, g_stats.nLeakBuffers, g_stats.nLeakBlocks, g_stats.nLeakGdi,
                g_stats.nLeakHandles, g_stats.nLeakHeap, g_stats.nLeakTemps, g_stats.nPlatform, g_stats.nPanelLost,
                g_stats.nRepeats, g_stats.nSaved, g_stats.first.nHandles, g_stats.last.nHandles,
                static_cast<unsigned long long>(g_stats.first.cbHeap),
                static_cast<unsigned long long>(g_stats.last.cbHeap), g_stats.first.nGdi, g_stats.last.nGdi,
                static_cast<unsigned long long>(g_stats.cbFreeFirst),
                static_cast<unsigned long long>(g_stats.cbFreeLeast), t.anRequests[fuzz::Request::kApply],
                t.anRequests[fuzz::Request::kNoImage], t.anRequests[fuzz::Request::kOtherOp],
                t.anRequests[fuzz::Request::kNoRecord], t.anRequests[fuzz::Request::kPanelWithoutHost],
                t.nEdgeNames, t.nRefusedNames, t.nWrongResults, t.nNameFaults, t.nFileFaults, t.nBufferChanged,
                w.nPixels, w.nAveraged, w.nSizeOnly, w.nNoFile, w.nSkipped, w.nValues, w.nOneOff,
                g_folderKind.c_str(), pszEnd);
  std::string all = text;
  for (int k = 0; k < fuzz::kKinds; ++k) {
    all += "calls_" + std::string(fuzz::kKindKeys[k]) + "=" + std::to_string(g_stats.anKind[k]) + "\n";
    all += "ms_" + std::string(fuzz::kKindKeys[k]) + "=" + std::to_string(g_stats.anKindMs[k]) + "\n";
  }
  for (const SeedTally& s : g_tallies)
    all += "seed " + s.name + " " + std::to_string(s.nCalls) + " " + std::to_string(s.nOne) + "\n";
  testenv::WriteText(g_outDir + "\\stats.txt", all);
}

// Keeps the current input under OUTDIR\KIND\, with a note of its seed, damage and why.
// A host buffer is kept as its note: its number makes it again.
void SaveInput(const char* pszKind, const std::string& why) {
  const std::string dir = g_outDir + "\\" + pszKind;
  CreateDirectoryA(dir.c_str(), nullptr);
  const std::string base = dir + "\\" + std::to_string(g_stats.nNext);
  if (!g_current.file.empty()) {
    const size_t dot = g_current.file.rfind('.');
    CopyFileA(g_current.file.c_str(), (base + g_current.file.substr(dot)).c_str(), FALSE);
  }
  testenv::WriteText(base + ".txt", g_current.note + "\n" + why + "\n");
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
      std::printf("hang on input %ld: %s\n", g_stats.nNext, g_current.note.c_str());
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
  std::printf("crash on input %ld: %s, %s\n", g_stats.nNext, g_current.note.c_str(), why);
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

uint64_t FreeAddressSpace() {
  MEMORYSTATUSEX status = {};
  status.dwLength = sizeof status;
  return GlobalMemoryStatusEx(&status) ? status.ullAvailVirtual : 0;
}

// The boxes shown since the last look, refused on this thread or answered on another.
int TakeBoxes(support::BoxWatch& watch, std::string* pProblems) {
  int n = g_nRefused.exchange(0);
  if (n) *pProblems += std::to_string(n) + " boxes; ";
  for (const support::SeenBox& box : watch.Take()) {
    ++n;
    *pProblems += "box on thread " + std::to_string(box.dwThread) + ": \"" + box.text + "\"; ";
  }
  return n;
}

// Temporaries left in the folder written into, and in the Windows directory: the
// writer's, and the probes the module makes to learn whether it may write there.
std::vector<std::string> LeftBehind(const oracle::WallFolder& folder, const std::string& windows) {
  std::vector<std::string> left = support::TemporariesLeftBehind(folder.path);
  if (folder.bUserFolder) {
    const std::vector<std::string> more = support::TemporariesLeftBehind(windows);
    left.insert(left.end(), more.begin(), more.end());
  }
  for (const std::string& probe : support::FilesMatching(windows, "~wpd*.tmp"))
    if (DeleteFileA(probe.c_str())) left.push_back(probe);
  return left;
}

// The growth that a repeated input showed, set against the platform's decoder alone on
// the same bytes: "" when it is all the platform's, else the part that is not.
std::string GrowthBeyondPlatform(const support::ProcessCounts& growth, const support::ProcessCounts& platform,
                                 bool bHandles, bool bHeap, bool bGdi) {
  std::string beyond;
  if (bHandles && growth.nHandles > platform.nHandles) beyond += "handles ";
  if (bHeap && growth.cbHeap > platform.cbHeap + kHeapSlack) beyond += "heap ";
  if (bGdi && growth.nGdi > platform.nGdi) beyond += "GDI objects ";
  return beyond;
}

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
  const std::string windows = testenv::WindowsDir();
  const oracle::WallFolder folder = oracle::FindWallFolder();
  g_folderKind = folder.bUserFolder ? "per-user" : "windows";
  fuzz::MakeNameObstacles(folder);
  if (g_stats.nNext == 0) {
    std::printf("%zu seed files:", seeds.size());
    for (const fuzz::Seed& s : seeds) std::printf(" %s", s.name.c_str());
    std::printf("\n");
  }
  std::printf("wallpaper folder: %s (%s); %llu MB of address space free\n", folder.path.c_str(),
              g_folderKind.c_str(), static_cast<unsigned long long>(FreeAddressSpace() >> 20));
  std::fflush(stdout);
  for (const fuzz::Seed& s : seeds) g_tallies.push_back({s.name});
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
  g_stats.cbFreeFirst = g_stats.cbFreeLeast = FreeAddressSpace();
  long nCallsThisRun = 0;
  fuzz::InputRunner runner(module, seeds, panel, folder, g_outDir, g_current);
  const char* pszEnd = "done";

  while (GetTickCount64() < dwDeadline) {
    const ULONGLONG start = GetTickCount64();
    g_nRefused = 0;
    g_callStart = start;
    const fuzz::Outcome outcome = runner.Run(g_stats.nNext, &g_stats.tally);
    g_callStart = 0;
    const Kind kind = outcome.kind;
    const int r = outcome.nResult;
    g_stats.anKindMs[kind] += GetTickCount64() - start;
    ++g_stats.nCalls;
    ++nCallsThisRun;
    ++g_stats.anKind[kind];
    if (kind == fuzz::kFile || kind == fuzz::kPanelFile) {
      ++g_tallies[outcome.nSeed].nCalls;
      if (r == 1) ++g_tallies[outcome.nSeed].nOne;
    }

    std::string problems = outcome.problems;
    if (kind == fuzz::kPanelFile || kind == fuzz::kPanelBuffer) {
      if (r != 1) ++g_stats.nPanelLost;
    } else if (r == 1) {
      ++g_stats.nOne;
    } else if (r == -1) {
      ++g_stats.nMinusOne;
    } else if (r == 0) {
      ++g_stats.nZero;
    } else {
      ++g_stats.nOther;
    }
    g_stats.nBoxes += TakeBoxes(boxWatch, &problems);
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
      fuzz::CallTally repeatTally;
      g_nRefused = 0;
      g_callStart = GetTickCount64();
      const fuzz::Outcome again = runner.Run(g_stats.nNext, &repeatTally);
      g_callStart = 0;
      ++g_stats.nRepeats;
      std::string repeatProblems;
      const int nRepeatBoxes = TakeBoxes(boxWatch, &repeatProblems);
      if (nRepeatBoxes) {
        g_stats.nBoxes += nRepeatBoxes;
        g_stats.nRepeatBoxes += nRepeatBoxes;
        problems += "when repeated: " + repeatProblems;
      }
      now = support::CountProcess();
      support::ProcessCounts growth;
      growth.nHandles = now.nHandles - first.nHandles;
      growth.cbHeap = now.cbHeap > first.cbHeap ? now.cbHeap - first.cbHeap : 0;
      growth.nGdi = now.nGdi - first.nGdi;
      const bool bHandles = now.nHandles > first.nHandles;
      const bool bHeap = now.cbHeap > first.cbHeap + kHeapSlack;
      const bool bGdi = now.nGdi > first.nGdi;
      std::string grew;
      if (bHandles) grew += std::to_string(growth.nHandles) + " handles more, ";
      if (bHeap) grew += std::to_string(growth.cbHeap >> 10) + " KB more heap, ";
      if (bGdi) grew += std::to_string(growth.nGdi) + " GDI objects more, ";
      if (!grew.empty()) {
        grew = grew.substr(0, grew.size() - 2) + " again when repeated";
        // A file's growth may be the platform decoder's own: the same bytes go through it alone.
        std::string beyond = "all";
        support::ProcessCounts platform{};
        if (!g_current.file.empty()) {
          platform = fuzz::PlatformDecodeGrowth(testenv::ReadBytes(g_current.file));
          beyond = GrowthBeyondPlatform(growth, platform, bHandles, bHeap, bGdi);
        }
        if (beyond.empty()) {
          ++g_stats.nPlatform;
          SaveInput("platform", grew + "; the platform's decoder alone on the same bytes: " +
                                    std::to_string(platform.nHandles) + " handles, " +
                                    std::to_string(platform.cbHeap >> 10) + " KB of heap, " +
                                    std::to_string(platform.nGdi) + " GDI objects");
          std::printf("input %ld: %s, as the platform's decoder alone grows (%llu KB of heap): not counted (%s)\n",
                      g_stats.nNext, grew.c_str(), static_cast<unsigned long long>(platform.cbHeap >> 10),
                      g_current.note.c_str());
          std::fflush(stdout);
        } else {
          if (bHandles) ++g_stats.nLeakHandles;
          if (bHeap) ++g_stats.nLeakHeap;
          if (bGdi) ++g_stats.nLeakGdi;
          problems += grew + (beyond == "all" ? "" : " (beyond the platform decoder's own: " + beyond + ")") + "; ";
        }
      }
      c32TestLogClear();
      // The panel may have gone on the repeat.
      if (again.nResult != 1 && (again.kind == fuzz::kPanelFile || again.kind == fuzz::kPanelBuffer))
        problems += "the panel is gone when repeated; ";
    }
    held.most = support::Largest(held.most, now);
    if (nCallsThisRun == kWarmUpCalls) g_stats.first = now;
    g_stats.last = now;
    if (!LeftBehind(folder, windows).empty()) {
      ++g_stats.nLeakTemps;
      problems += "temporary file left; ";
    }
    if (!problems.empty()) {
      SaveInput(outcome.bBadResult ? "results" : "leaks", problems);
      std::printf("input %ld: %s(%s)\n", g_stats.nNext, problems.c_str(), g_current.note.c_str());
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
    const uint64_t cbFree = FreeAddressSpace();
    if (cbFree < g_stats.cbFreeLeast) g_stats.cbFreeLeast = cbFree;
    if (cbFree < kLowAddressSpace) {
      std::printf("%llu MB of address space left after input %ld: a fresh process goes on\n",
                  static_cast<unsigned long long>(cbFree >> 20), g_stats.nNext - 1);
      std::fflush(stdout);
      pszEnd = "fresh";
      break;
    }
  }
  WriteStats(pszEnd);
  panel.Close();
  if (hHook) UnhookWindowsHookEx(hHook);
  DeleteFileA(oracle::PathBeside(folder, fuzz::kEverydayName).c_str());
  fuzz::RemoveNameObstacles(folder);
  if (!g_current.file.empty()) DeleteFileA(g_current.file.c_str());
  FreeLibrary(module.hModule);
  return std::strcmp(pszEnd, "fresh") == 0 ? EXIT_FRESH : EXIT_DONE;
}
