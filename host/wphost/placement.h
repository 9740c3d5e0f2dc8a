// Where a user-placed image lands, as the host finds it: the screen the module composes
// for and whether any part of the image lies on it. In user mode the module removes the
// wallpaper, and writes no file, when none does.
#pragma once
#include <windows.h>

#include <string>

// The primary screen in physical pixels, measured as the module measures it: with the
// thread per-monitor DPI aware, else from the display mode.
SIZE PhysicalScreenSize();

// Where a cx x cy image at offset (x, y) lies when nothing of it is on a screen of the
// given size, in words; "" when some part of it is.
std::string OffScreenReason(int cx, int cy, int x, int y, SIZE screen);
