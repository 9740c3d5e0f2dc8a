// The long mutation run: damaged copies of every format the readers take go through the
// exported SetWallPaper of the built module, one call after another in this process,
// applied in every display mode. Each call must return 1 or -1, show no box, and leave
// no buffer, file block, GDI object or temporary file behind; a call that crashes the
// process or outlasts the hang limit is caught too. Every failing input is saved.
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

#include "mutate.h"
#include "q32base_testing.h"
#include "q32comm_testing.h"
#include "q32file_testing.h"
#include "seeds.h"
#include "support/module.h"
#include "support/temp_files.h"
#include "testenv.h"
#include "wallpaper_plugin.h"

namespace {

constexpr char kWallName[] = "wp-fuzz.bmp";

// Exit statuses that tell scripts/fuzz why the run ended.
enum { EXIT_DONE = 0, EXIT_USAGE = 64, EXIT_SETUP = 65, EXIT_HANG = 97, EXIT_CRASH = 98 };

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
  long nLeakTemps = 0;
  long nSaved = 0;
};

Stats g_stats;
// Calls and results 1 of each seed, in the order of the seeds.
struct SeedTally {
  std::string name;
  long nCalls = 0;
  long nOne = 0;
};
std::vector<SeedTally> g_tallies;
// GetGuiResources counts GDI objects on Windows; where it gives 0 for a process that
// holds some (Wine), they are not counted.
bool g_bGdiCounted = false;
std::string g_outDir;
std::string g_current;        // the input being read, under its own extension
std::string g_currentNote;    // which seed and what damage
std::atomic<ULONGLONG> g_callStart{0};
std::atomic<int> g_nBoxes{0};

void WriteText(const std::string& path, const std::string& text) {
  testenv::WriteBytes(path, reinterpret_cast<const BYTE*>(text.data()), text.size());
}

void WriteStats(const char* pszEnd) {
  char text[512];
  std::snprintf(text, sizeof text,
                "next=%ld\ncalls=%ld\nresult_1=%ld\nresult_minus1=%ld\nresult_other=%ld\nboxes=%ld\n"
                "leak_buffers=%ld\nleak_blocks=%ld\nleak_gdi=%ld\nleak_temps=%ld\nsaved=%ld\nend=%s\n",
                g_stats.nNext, g_stats.nCalls, g_stats.nOne, g_stats.nMinusOne, g_stats.nOther,
                g_stats.nBoxes, g_stats.nLeakBuffers, g_stats.nLeakBlocks, g_stats.nLeakGdi,
                g_stats.nLeakTemps, g_stats.nSaved, pszEnd);
  std::string all = text;
  all += g_bGdiCounted ? "gdi_counted=1\n" : "gdi_counted=0\n";
  for (const SeedTally& t : g_tallies)
    all += "seed " + t.name + " " + std::to_string(t.nCalls) + " " + std::to_string(t.nOne) + "\n";
  WriteText(g_outDir + "\\stats.txt", all);
}

// Keeps the current input under OUTDIR\KIND\, with a note of its seed, damage and why.
void SaveInput(const char* pszKind, const std::string& why) {
  const std::string dir = g_outDir + "\\" + pszKind;
  CreateDirectoryA(dir.c_str(), nullptr);
  const size_t dot = g_current.rfind('.');
  const std::string base = dir + "\\" + std::to_string(g_stats.nNext);
  CopyFileA(g_current.c_str(), (base + g_current.substr(dot)).c_str(), FALSE);
  WriteText(base + ".txt", g_currentNote + "\n" + why + "\n");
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

// Answers every message box the module shows (none is expected) by refusing its window,
// and counts them.
LRESULT CALLBACK RefuseBoxes(int nCode, WPARAM wParam, LPARAM lParam) {
  if (nCode == HCBT_CREATEWND) {
    const char* pszClass = reinterpret_cast<const CBT_CREATEWNDA*>(lParam)->lpcs->lpszClass;
    const bool bDialog = IS_INTRESOURCE(pszClass) ? reinterpret_cast<ULONG_PTR>(pszClass) == 32770
                                                  : lstrcmpiA(pszClass, "#32770") == 0;
    if (bDialog) {
      ++g_nBoxes;
      return 1;
    }
  }
  return CallNextHookEx(nullptr, nCode, wParam, lParam);
}

// The host record of one call: a display mode, fit, flips and offsets drawn from rng.
struct HostCall {
  WALLPAPERPARAMS params{};
  HGLOBAL hLayout = nullptr;
  char szPrev[MAX_PATH] = "";

  explicit HostCall(std::mt19937& rng) {
    static const int kModes[] = {WPMODE_CENTER, WPMODE_TILE, WPMODE_USER, WPMODE_TILE};
    hLayout = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 16);
    if (BYTE* p = static_cast<BYTE*>(GlobalLock(hLayout))) {
      const WORD wFlip = static_cast<WORD>((rng() & 1 ? WPFLIP_HORZ : 0) | (rng() & 1 ? WPFLIP_VERT : 0));
      const int x = static_cast<int>(rng() % 1200) - 100, y = static_cast<int>(rng() % 900) - 100;
      std::memcpy(p + 4, &wFlip, 2);
      std::memcpy(p + 8, &x, 4);
      std::memcpy(p + 12, &y, 4);
      GlobalUnlock(hLayout);
    }
    params = {0, szPrev, sizeof szPrev, 0, kModes[rng() % 4], static_cast<BOOL>(rng() % 3 == 0), hLayout};
  }
  ~HostCall() { GlobalFree(hLayout); }
  HostCall(const HostCall&) = delete;
  HostCall& operator=(const HostCall&) = delete;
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
  if (!module.pSetWallPaper) {
    std::fprintf(stderr, "wallpaper.dll or its SetWallPaper cannot be loaded\n");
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
  std::thread(WatchForHangs, dwHangMs).detach();

  // What the process holds between calls; a call may leave no more.
  const int nGdiBase = static_cast<int>(GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS));
  g_bGdiCounted = nGdiBase > 0;
  int nGdiHeld = nGdiBase;
  int nBuffersHeld = q32TestLiveBuffers();
  int nBlocksHeld = q32FileTestOpenBlocks();

  while (GetTickCount64() < dwDeadline) {
    std::mt19937 rng(static_cast<unsigned>(g_stats.nNext) * 2654435761u + 12345u);
    const size_t nSeed = rng() % seeds.size();
    const fuzz::Seed& seed = seeds[nSeed];
    std::string what;
    const std::vector<BYTE> input = fuzz::Mutate(seed.bytes, seed.ext, rng, &what);
    g_current = g_outDir + "\\current." + seed.ext;
    g_currentNote = "input " + std::to_string(g_stats.nNext) + " from " + seed.name + ": " + what;
    testenv::WriteBytes(g_current, input);
    WriteText(g_outDir + "\\current.txt", g_currentNote + "\n");
    WriteStats("running");

    HostCall call(rng);
    g_nBoxes = 0;
    g_callStart = GetTickCount64();
    const int r = module.pSetWallPaper(nullptr, g_current.c_str(), 0, nullptr, WPOP_APPLY, kWallName,
                                       &call.params);
    g_callStart = 0;
    ++g_stats.nCalls;
    ++g_tallies[nSeed].nCalls;
    if (r == 1) ++g_tallies[nSeed].nOne;

    std::string problems;
    if (r == 1) {
      ++g_stats.nOne;
    } else if (r == -1) {
      ++g_stats.nMinusOne;
    } else {
      ++g_stats.nOther;
      problems += "result " + std::to_string(r) + "; ";
    }
    if (g_nBoxes) {
      g_stats.nBoxes += g_nBoxes;
      problems += std::to_string(g_nBoxes) + " boxes; ";
    }
    const int nBuffers = q32TestLiveBuffers();
    if (nBuffers > nBuffersHeld) {
      ++g_stats.nLeakBuffers;
      problems += std::to_string(nBuffers - nBuffersHeld) + " buffers left; ";
    }
    nBuffersHeld = nBuffers;
    const int nBlocks = q32FileTestOpenBlocks();
    if (nBlocks > nBlocksHeld) {
      ++g_stats.nLeakBlocks;
      problems += std::to_string(nBlocks - nBlocksHeld) + " file blocks left; ";
    }
    nBlocksHeld = nBlocks;
    const int nGdi = static_cast<int>(GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS));
    if (g_bGdiCounted && nGdi > nGdiHeld) {
      ++g_stats.nLeakGdi;
      problems += std::to_string(nGdi - nGdiHeld) + " GDI objects left; ";
    }
    nGdiHeld = nGdi;
    if (!support::TemporariesLeftBehind(windows).empty()) {
      ++g_stats.nLeakTemps;
      problems += "temporary file left; ";
    }
    if (!problems.empty()) {
      SaveInput(r == 1 || r == -1 ? "leaks" : "results", problems);
      std::printf("input %ld: %s(%s)\n", g_stats.nNext, problems.c_str(), g_currentNote.c_str());
    }
    c32TestLogClear();
    ++g_stats.nNext;
    if (g_stats.nCalls % 2000 == 0) {
      std::printf("%ld calls: %ld gave 1, %ld gave -1\n", g_stats.nCalls, g_stats.nOne, g_stats.nMinusOne);
      std::fflush(stdout);
    }
  }
  WriteStats("done");
  if (hHook) UnhookWindowsHookEx(hHook);
  DeleteFileA(wallPath.c_str());
  DeleteFileA(g_current.c_str());
  FreeLibrary(module.hModule);
  return EXIT_DONE;
}
