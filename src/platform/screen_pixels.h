// The primary screen's size in physical pixels. A process that is not DPI-aware is given
// logical metrics on a scaled display (2560 x 1440 for a 3840 x 2160 panel at 150 %),
// while the desktop shows the wallpaper pixel for pixel on the panel itself.
#pragma once
#include <windows.h>

// Read with the calling thread switched to per-monitor awareness where the system can
// switch a thread (Windows 10 1607 and later), and put back as it was; elsewhere from the
// current display mode.
SIZE PrimaryScreenPixels();
