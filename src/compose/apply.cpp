#include "compose/apply.h"

#include "platform/guards.h"
#include "wallpaper/wallpaper.h"

int RunApplySequence(CWallPaper& wall, WALLPAPERPARAMS& params) {
  // The wait cursor covers composition, writing and the desktop update.
  CCursorSwap wait(LoadCursor(nullptr, IDC_WAIT));
  if (!wall.MakeWallPaperFile()) return -1;
  // Between the two, so that the host learns what was in force before the change.
  ReadDesktopWallPaper(&params.nPrevTile, params.pszPrevPaper, params.cbPrevPaper);
  return wall.ApplyToDesktop() ? 1 : -1;
}
