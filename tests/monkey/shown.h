// What the Wallpaper dialog or the panel shows, read from its controls, and what an OK or
// an Apply must then have done: the settings in the host's record, and the wallpaper file
// that a lone SetWallPaper call with those settings writes.
#pragma once
#include <windows.h>

#include <string>

namespace monkey {

struct Shown {
  int nMode = 0;             // the main choice and the display mode: WPMODE_*
  bool bFit = false;
  WORD wFlip = 0;
  std::string textX, textY;  // the offset fields as they stand
};

// Reads the controls of the modal dialog (bPanel false) or of the panel.
Shown ReadShown(HWND hWnd, bool bPanel);

// What a person reads in an offset field: a number (blanks, a sign and digits, leading
// zeros allowed); nothing, which keeps the value before (an empty field, a lone sign);
// or text that is not a number (anything else, a signed zero among it).
struct OffsetReading {
  enum Kind { kNumber, kKeepsValue, kNotANumber } kind = kNotANumber;
  int nValue = 0;
};
OffsetReading ReadOffset(const std::string& text);

// "mode 2, fit, flips 0x11, at 10,-5": for the accounts of sessions.
std::string Describe(const Shown& s);

}  // namespace monkey
