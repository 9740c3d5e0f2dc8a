// An independent composer of the wallpaper file, written from the display rules alone
// and sharing no code with the module: the file that centre, tile (with its fitted size
// and mirrored tiles), user placement and colour only must give for a host image. A fit
// that shrinks both sides is the area average, computed here in double precision; a fit
// that enlarges is known by its size only.
#pragma once
#include <windows.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "picture.h"

namespace oracle {

// The screen the composition fills, in physical pixels.
struct Screen {
  int cx = 0, cy = 0;
};
// The primary display in physical pixels, from its display mode.
Screen PhysicalScreen();

// What the user-defined mode paints behind the image: the desktop colour, and the
// desktop pattern in the window-text colour on it when the desktop has one.
struct Backdrop {
  Rgb colour;
  Rgb ink;
  std::optional<std::array<uint8_t, 8>> pattern;  // byte i is row i, bit 0x80 the leftmost pixel
  bool bPatternKnown = true;  // false: the pattern's text names fewer than eight rows, and the
                              // rows it leaves out keep what the module held before
};
// The system's desktop colour, window-text colour and the desktop's pattern now.
Backdrop CurrentBackdrop();
// The pattern that a "Pattern" text stands for: eight numbers between single blanks,
// 15 to 31 characters with exactly seven blanks, each number's low 8 bits a row; nothing
// for any other text. *pbWhole is false when a run of blanks left fewer than eight numbers.
std::optional<std::array<uint8_t, 8>> PatternOf(const std::string& text, bool* pbWhole);

struct Settings {
  int nMode = 1;  // WPMODE_*; a value outside 0 to 3 is centre
  bool bFit = false;
  WORD wFlip = 0;
  long long nX = 0, nY = 0;  // the image's place in the user-defined mode
};

// The file the rules give.
struct Expected {
  bool bFile = true;    // false: the settings write no file
  std::string noFile;   // why not ("colour only", "the image lies off the screen")
  int nBits = 0;        // bits per pixel of the file
  int width = 0, height = 0;
  bool bPixels = true;  // the pixels are known; else the size and depth only
  std::string unknown;  // why the pixels are not known
  bool bAveraged = false;  // the pixels are an area average: a level off is rounding
  Picture pixels;          // in the form NativeChannels gives for the file's depth
  std::vector<Rgb> table;  // the entries the file's colour table begins with; empty: not known
};

// The tile size for one side: among the divisors of screen made of the factors 2, 3 and
// 5 alone, the one nearest to size, the smaller one on a tie.
int FitTileSize(int size, int screen);

// The image side by side with its mirror image (WPFLIP_HORZ), above its upside-down
// image (WPFLIP_VERT), or both; a side as long as the screen or longer is not doubled.
Picture MirrorTile(const Picture& tile, WORD wFlip, const Screen& screen);

// Each pixel of the w x h result the mean of the source area it covers, rounded.
Picture AreaAverage(const Picture& src, int w, int h);

Expected Compose(const HostPixels& src, const Settings& settings, const Screen& screen, const Backdrop& backdrop);

}  // namespace oracle
