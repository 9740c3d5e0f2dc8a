// Times the embedded panel: WPM_SETIMAGE of a 6000 x 4000 host buffer until its preview
// is painted, and the panel's Apply in tile + fit + both flips beside SetWallPaper's
// apply of the same buffer and settings (the same composition, file and desktop update).
//   panel_bench.exe [REPEATS]
// The module is linked in, as a host's copy would be loaded; the source is a host buffer
// already in memory, so no file is read in either figure.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "common/desktop.h"
#include "common/noise.h"
#include "common/timing.h"
#include "entry/exports.h"
#include "layout_block.h"
#include "panel_host.h"
#include "platform/instance.h"
#include "q32base.h"
#include "ui/dialog_state.h"
#include "resources/resource.h"
#include "wallpaper/wallpaper.h"

namespace {

const char kName[] = "wppanel_bench.bmp";

void Pump() { hostcall::PumpMessages(); }

void Print(const char* what, const bench::Figures& f) {
  std::printf("  %-52s median %8.2f ms  (min %.2f, max %.2f)\n", what, f.median, f.low, f.high);
}

}  // namespace

int main(int argc, char** argv) {
  const int nRepeats = argc > 1 ? std::atoi(argv[1]) : 9;
  g_hInstance = GetModuleHandleA(nullptr);
  bench::DesktopValues restore;
  hostcall::PanelHostWindow host("panel bench", WS_POPUP | WS_VISIBLE, 300, 640);
  HWND hHost = host.Get();
  const HBUF32 hSmall = bench::MakeNoiseBuffer(300, 200);
  const HBUF32 hLarge = bench::MakeNoiseBuffer(6000, 4000);
  HGLOBAL hLayout = hostcall::NewLayoutBlock(WPFLIP_HORZ | WPFLIP_VERT, 0, 0);
  WALLPAPERPARAMS params = {0, nullptr, 0, 0, WPMODE_TILE, TRUE, hLayout};
  WALLPAPERPANELINFO info = {nullptr, g_hInstance};
  if (SetJX2WallPaper(hHost, nullptr, hSmall, kName, &params, &info) != 1) {
    std::fprintf(stderr, "panel_bench: the panel cannot be made\n");
    return 1;
  }
  HWND hPanel = info.hWndPanel;
  host.Log().hPanel = hPanel;
  MoveWindow(hPanel, 0, 0, 300, 640, TRUE);
  Pump();
  std::printf("panel: screen %d x %d, host buffers in memory, tile + fit + both flips\n",
              GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));

  // A new image by message: attach, the working buffer from 24 M pixels, the preview
  // composed and painted into the panel (all inside the message).
  std::vector<double> setImage;
  bench::TimeRuns(1, nRepeats,
                  [&] {
                    SendMessageA(hPanel, WPM_SETIMAGE, 1, static_cast<LPARAM>(hLarge));
                    return g_pPanelWallPaper && g_pPanelWallPaper->m_hPreview != 0;
                  },
                  [&] { SendMessageA(hPanel, WPM_SETIMAGE, 1, static_cast<LPARAM>(hSmall)); },
                  &setImage);
  Print("WPM_SETIMAGE 6000 x 4000 to the painted preview", bench::Summarise(setImage));

  // Apply from the panel on the large image (the command a click on Apply gives, and the
  // click itself, which also draws the button pressed and released), and the same apply
  // through SetWallPaper, taken in turn so that the machine's drift falls on all alike.
  SendMessageA(hPanel, WPM_SETIMAGE, 1, static_cast<LPARAM>(hLarge));
  HWND hApply = GetDlgItem(hPanel, IDC_WP_APPLY);
  std::vector<double> panelApply, panelClick, callApply;
  auto timed = [](auto run) {
    const double t0 = bench::NowMs();
    run();
    return bench::NowMs() - t0;
  };
  for (int i = -1; i < nRepeats; ++i) {
    const double tCommand = timed([&] {
      SendMessageA(hPanel, WM_COMMAND, MAKEWPARAM(IDC_WP_APPLY, BN_CLICKED),
                   reinterpret_cast<LPARAM>(hApply));
    });
    Pump();
    const double tClick = timed([&] { SendMessageA(hApply, BM_CLICK, 0, 0); });
    Pump();
    int r = 0;
    const double tCall = timed([&] {
      WALLPAPERPARAMS same = {0, nullptr, 0, 0, WPMODE_TILE, TRUE, hLayout};
      r = SetWallPaper(nullptr, nullptr, hLarge, nullptr, WPOP_APPLY, kName, &same);
    });
    Pump();
    if (r != 1) {
      std::fprintf(stderr, "panel_bench: SetWallPaper failed\n");
      return 1;
    }
    if (i < 0) continue;
    panelApply.push_back(tCommand);
    panelClick.push_back(tClick);
    callApply.push_back(tCall);
  }
  const bench::Figures panel = bench::Summarise(panelApply);
  const bench::Figures click = bench::Summarise(panelClick);
  const bench::Figures call = bench::Summarise(callApply);
  Print("Apply from the panel (its command)", panel);
  Print("Apply from the panel (a click on the button)", click);
  Print("SetWallPaper WPOP_APPLY, the same buffer and settings", call);
  std::printf("  the panel's Apply is %.2f x SetWallPaper's (the click %.2f x)\n",
              panel.median / call.median, click.median / call.median);

  DestroyWindow(hPanel);
  DestroyWindow(hHost);
  spyBuf32FreeRel(hSmall);
  spyBuf32FreeRel(hLarge);
  GlobalFree(hLayout);
  char szPath[MAX_PATH];
  GetWindowsDirectoryA(szPath, MAX_PATH);
  DeleteFileA((std::string(szPath) + "\\" + kName).c_str());
  return 0;
}
