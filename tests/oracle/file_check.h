// The wallpaper file and the desktop settings after an apply, set against what the rules
// give: the file read by the tests' own bitmap reader, pixel for pixel (an area average
// within one level, and not more than one value in a thousand off by that level), and
// the desktop naming the file with the tiling of the mode.
#pragma once
#include <string>

#include "compose.h"

namespace oracle {

// How a file compared.
struct FileVerdict {
  std::string problem;      // "" when the file is what the rules give
  size_t nValues = 0;       // channel values compared
  size_t nOneOff = 0;       // of them a level off, in an averaged file
};

// The file at path (a missing file stands for none) against e.
FileVerdict CheckFile(const Expected& e, const std::string& path);

// Within one level everywhere, and at most this share of the values a level off: the
// module's exact average rounds differently from a double one in about 0.02 % of them.
constexpr double kOneOffShare = 0.001;

// What the desktop settings say after an apply with result 1: "" when they agree with
// e for mode nMode (a wallpaper file at wallPath named with the mode's tiling and style
// "0", or no wallpaper when no file is written).
std::string CheckDesktop(const Expected& e, int nMode, const std::string& wallPath);

}  // namespace oracle
