// preview_dump OUTDIR SMALL.bmp LARGE.bmp: opens the modal dialog for each case of the
// desktop-preview test (the mode, fit, flips and offsets as the host's record gives
// them), checks that the screen shows the object's preview buffer exactly, saves that
// capture, presses OK so that the same settings are applied, and keeps the wallpaper
// file written. A manifest line per case tells the checking script what it holds.
// Exit status 0 when every case showed its buffer and was applied; 1 otherwise.
#include <windows.h>

#include <cstdio>
#include <string>

#include "dialog_driver.h"
#include "entry/exports.h"
#include "layout_block.h"
#include "platform/instance.h"
#include "q32base_testing.h"
#include "screen_support.h"
#include "support/desktop_state.h"
#include "testenv.h"
#include "ui/dialog_state.h"

namespace {

struct Case {
  const char* name;
  bool bLarge;
  int nMode;
  BOOL bFit;
  WORD wFlip;
  int nX, nY;
};

const Case kCases[] = {
    {"colour", false, WPMODE_COLORONLY, FALSE, 0, 0, 0},
    {"centre", false, WPMODE_CENTER, FALSE, 0, 0, 0},
    {"centre-fit", false, WPMODE_CENTER, TRUE, 0, 0, 0},
    {"centre-large", true, WPMODE_CENTER, FALSE, 0, 0, 0},
    {"tile", false, WPMODE_TILE, FALSE, 0, 0, 0},
    {"tile-fit", false, WPMODE_TILE, TRUE, 0, 0, 0},
    {"tile-fit-h", false, WPMODE_TILE, TRUE, WPFLIP_HORZ, 0, 0},
    {"tile-fit-v", false, WPMODE_TILE, TRUE, WPFLIP_VERT, 0, 0},
    {"tile-fit-hv", false, WPMODE_TILE, TRUE, WPFLIP_HORZ | WPFLIP_VERT, 0, 0},
    {"user-inside", false, WPMODE_USER, FALSE, 0, 100, 200},
    {"user-edge", false, WPMODE_USER, FALSE, 0, 900, 700},
    {"user-off", false, WPMODE_USER, FALSE, 0, -1500, 0},
};

const char kName[] = "wppreview_dump.bmp";

bool WritePpm(const std::string& path, const std::vector<uint32_t>& px, int w, int h) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  std::fprintf(f, "P6\n%d %d\n255\n", w, h);
  for (uint32_t c : px) {
    const unsigned char rgb[3] = {static_cast<unsigned char>(c >> 16),
                                  static_cast<unsigned char>(c >> 8), static_cast<unsigned char>(c)};
    std::fwrite(rgb, 1, 3, f);
  }
  return std::fclose(f) == 0;
}

bool RunCase(const Case& c, const std::string& outDir, const std::string& image, FILE* manifest) {
  const std::string wallPath = testenv::WindowsDir() + "\\" + kName;
  DeleteFileA(wallPath.c_str());
  HGLOBAL hLayout = hostcall::NewLayoutBlock(c.wFlip, c.nX, c.nY);
  WALLPAPERPARAMS params = {0, nullptr, 0, 0, c.nMode, c.bFit, hLayout};

  bool bShown = false;
  int w = 0, h = 0;
  COLORREF crBackground = 0;
  const int nResult = gui::RunWithDialog(
      [&] {
        return SetWallPaper(nullptr, image.c_str(), 0, nullptr, WPOP_DIALOGAPPLY, kName, &params);
      },
      [&](HWND hDlg) {
        const CWallPaper& wall = *g_pDlgWallPaper;
        if (gui::ScreenShowsPreview(hDlg, wall)) {
          w = wall.m_rcScreen.right - wall.m_rcScreen.left;
          h = wall.m_rcScreen.bottom - wall.m_rcScreen.top;
          crBackground = c.nMode == WPMODE_COLORONLY ? wall.m_crDesktop : wall.m_crBackground;
          bShown = WritePpm(outDir + "\\" + c.name + ".ppm", gui::ShownScreenArea(hDlg, wall), w, h);
        }
        gui::Click(hDlg, IDOK);
      });
  GlobalFree(hLayout);

  std::string file = "none";
  if (testenv::FileExists(wallPath)) {
    file = std::string(c.name) + ".bmp";
    CopyFileA(wallPath.c_str(), (outDir + "\\" + file).c_str(), FALSE);
    DeleteFileA(wallPath.c_str());
  }
  std::fprintf(manifest, "%s %d %d %d %d %d %d %d %s %u %u %u\n", c.name, c.nMode, c.bFit,
               c.wFlip, c.nX, c.nY, w, h, file.c_str(), GetRValue(crBackground),
               GetGValue(crBackground), GetBValue(crBackground));
  if (!bShown) std::fprintf(stderr, "%s: the screen did not show the preview buffer\n", c.name);
  if (nResult != 1) std::fprintf(stderr, "%s: the dialog and apply gave %d\n", c.name, nResult);
  return bShown && nResult == 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: preview_dump OUTDIR SMALL.bmp LARGE.bmp\n");
    return 64;
  }
  g_hInstance = GetModuleHandleA(nullptr);
  const std::string outDir = argv[1];
  FILE* manifest = std::fopen((outDir + "\\manifest.txt").c_str(), "w");
  if (!manifest) return 1;
  bool bAll = true;
  {
    // The desktop settings that applying changes are put back at the end.
    desktop::SavedDesktop saved;
    desktop::WriteText("Pattern", "(None)");
    for (const Case& c : kCases) bAll = RunCase(c, outDir, c.bLarge ? argv[3] : argv[2], manifest) && bAll;
  }
  std::fclose(manifest);
  if (q32TestLiveBuffers() != 0) {
    std::fprintf(stderr, "%d buffers left behind\n", q32TestLiveBuffers());
    bAll = false;
  }
  return bAll ? 0 : 1;
}
