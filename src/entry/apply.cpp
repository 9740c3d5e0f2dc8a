#include "entry/apply.h"

#include "platform/guards.h"
#include "ui/failures.h"
#include "wallpaper/wallpaper.h"

int RunApplySequence(CWallPaper& wall, WALLPAPERPARAMS& params) {
  // The wait cursor covers composition, writing, their message and the desktop update.
  CCursorSwap wait(LoadCursor(nullptr, IDC_WAIT));
  if (!MakeWallPaperFileOrTell(wall)) return -1;
  // Between the two, so that the host learns what was in force before the change.
  ReadDesktopWallPaper(&params.nPrevTile, params.pszPrevPaper, params.cbPrevPaper);
  return wall.ApplyToDesktop() ? 1 : -1;
}
