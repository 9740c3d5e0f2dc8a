// The apply sequence of SetWallPaper: compose and write the wallpaper file, report the
// wallpaper in force to the host, then point the desktop at the new file.
#pragma once

#include "wallpaper/wallpaper.h"
#include "wallpaper_plugin.h"

// Returns 1 when applied, -1 when the composition or the desktop update failed; a file
// that could not be made is told in the module's warning box. The record's
// previous-wallpaper fields are written only after a successful composition.
int RunApplySequence(CWallPaper& wall, WALLPAPERPARAMS& params);
