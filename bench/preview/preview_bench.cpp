// Times the preview pipeline, in interleaved rounds: PrepareWork for a photo-sized and a
// small source beside the library's own resample of that source to the working size, and
// UpdatePreview after a setting change in each mode, composed alone and composed and
// painted into a window.
//   preview_bench.exe [REPEATS]
// The screen is taken as 1920 x 1080 and the screen area as the modal dialog's here
// (125 x 77, in the templates' own font); the source is a host buffer already in memory, so no file is read.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include "common/noise.h"
#include "common/timing.h"
#include "q32base.h"
#include "wallpaper/wallpaper.h"

namespace {

constexpr int kScreenW = 1920, kScreenH = 1080;
constexpr RECT kArea = {20, 20, 20 + 125, 20 + 77};

void Print(const char* what, const bench::Figures& f) {
  std::printf("  %-44s median %8.3f ms  (min %.3f, max %.3f)\n", what, f.median, f.low, f.high);
}

void Run(const char* label, int w, int h, HWND hWnd, int nRepeats) {
  std::printf("%s source %d x %d, screen %d x %d, screen area %ld x %ld\n", label, w, h, kScreenW,
              kScreenH, kArea.right - kArea.left, kArea.bottom - kArea.top);
  const HBUF32 hSource = bench::MakeNoiseBuffer(w, h);
  if (!hSource) return;
  CWallPaper wp;
  wp.AttachBuffer("bench.bmp", hSource, nullptr);
  wp.m_cxScreen = kScreenW;
  wp.m_cyScreen = kScreenH;
  wp.m_rcScreen = kArea;
  wp.m_hWndDlg = hWnd;
  wp.m_nMode = WPMODE_CENTER;

  // PrepareWork: the source scaled once to the working size, converted, the first render;
  // in interleaved rounds beside the resample to that size (known after the first call).
  wp.PrepareWork(FALSE);
  const int cxWork = std::max<int>(wp.m_cxScaled, kArea.right - kArea.left);
  const int cyWork = std::max<int>(wp.m_cyScaled, kArea.bottom - kArea.top);
  std::vector<std::vector<double>> t;
  bench::TimeRounds(nRepeats,
                    {[&] {
                       wp.ReleasePreview();
                       wp.PrepareWork(FALSE);
                       return wp.m_hPreview != 0;
                     },
                     [&] {
                       SIZE size = {cxWork, cyWork};
                       HBUF32 hOut = 0;
                       const bool ok = q32BufferResampleEx(&size, hSource, &hOut, 0, nullptr, 2) && hOut;
                       if (hOut) spyBuf32FreeRel(hOut);
                       return ok;
                     }},
                    &t);
  const bench::Figures prepare = bench::Summarise(t[0]), resample = bench::Summarise(t[1]);
  Print("PrepareWork", prepare);
  std::printf("  %-44s median %8.3f ms  -> PrepareWork is %.2f x that\n",
              "the library's resample to the working size", resample.median,
              prepare.median / resample.median);
  std::printf("  (working size %d x %d)\n", cxWork, cyWork);

  struct Step {
    const char* what;
    std::function<void()> change;
  };
  const Step steps[] = {
      {"tile + fit, both flips (flip toggled)",
       [&] {
         wp.m_nMode = WPMODE_TILE;
         wp.m_bFit = TRUE;
         wp.m_wFlip = wp.m_wFlip == 0x11 ? 0x01 : 0x11;
       }},
      {"user-defined (offset changed)",
       [&] {
         wp.m_nMode = WPMODE_USER;
         wp.m_nOffsetX = wp.m_nOffsetX == 300 ? 310 : 300;
         wp.m_nOffsetY = 200;
       }},
      {"centre (fit turned off)",
       [&] {
         wp.m_nMode = WPMODE_CENTER;
         wp.m_bFit = FALSE;
       }},
      {"centre + fit (fit turned on)",
       [&] {
         wp.m_nMode = WPMODE_CENTER;
         wp.m_bFit = TRUE;
       }},
  };
  // The steps in interleaved rounds: each call follows another step's, so that every one
  // changes a setting.
  for (BOOL bPaint : {FALSE, TRUE}) {
    std::printf("  UpdatePreview, %s:\n", bPaint ? "composed and painted" : "composed only");
    std::vector<std::function<bool()>> runs;
    for (const Step& s : steps) {
      runs.push_back([&s, &wp, bPaint] {
        s.change();
        wp.UpdatePreview(bPaint);
        return true;
      });
    }
    bench::TimeRounds(nRepeats * 5, runs, &t);
    for (size_t i = 0; i < std::size(steps); ++i) Print(steps[i].what, bench::Summarise(t[i]));
  }
  wp.ReleasePreview();
  wp.Reset();
  spyBuf32FreeRel(hSource);
}

}  // namespace

int main(int argc, char** argv) {
  const int nRepeats = argc > 1 ? std::atoi(argv[1]) : 9;
  HWND hWnd = CreateWindowA("STATIC", "preview bench", WS_POPUP | WS_VISIBLE, 0, 0, 200, 120,
                            nullptr, nullptr, nullptr, nullptr);
  Run("large", 6000, 4000, hWnd, nRepeats);
  Run("small", 300, 200, hWnd, nRepeats);
  DestroyWindow(hWnd);
  return 0;
}
