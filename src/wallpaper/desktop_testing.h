// Test surface of the desktop settings store. The module never calls it.
#pragma once

// Makes the next desktop update (ApplyToDesktop or ClearDesktopWallPaper, on any thread)
// call pfn once, between the turn in which it wrote its tiling and its
// SystemParametersInfo, so that a test can let another update overtake it there. Null
// disarms.
void TestPauseNextDesktopUpdate(void (*pfn)());
