// Test surface of the desktop settings store. The module never calls it.
#pragma once

// Makes the next desktop update (ApplyToDesktop or ClearDesktopWallPaper, on any thread)
// call pfn once, between the turn in which it wrote its tiling and its
// SystemParametersInfo, so that a test can let another update overtake it there. Null
// disarms.
void TestPauseNextDesktopUpdate(void (*pfn)());

// Makes the next desktop update hand the system every wallpaper path cut to nChars
// characters, as a system that stores paths only so far does (Wine's
// SystemParametersInfoA keeps 255 bytes), so that a test can see what the module does
// when the desktop does not name the file it wrote. 0 disarms.
void TestCutNextDesktopPaths(int nChars);
