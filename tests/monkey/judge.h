// What an OK of the dialog or an Apply of the panel must have written: the wallpaper file
// against the independent composer for the settings the controls showed, where the
// image can be had without the module (else, and for the pixels of a fit that enlarges,
// against a lone SetWallPaper call with those settings), and the desktop settings
// against the mode: the file named with its tiling, or no wallpaper.
#pragma once
#include <string>

#include "compose.h"
#include "lent_image.h"
#include "support/module.h"
#include "wall_folder.h"

namespace monkey {

struct JudgeTally {
  long nComposed = 0;    // files judged pixel for pixel by the composer
  long anComposed[3] = {};  // of them by mode: centre, tile, user-defined
  long nAveraged = 0;    // of them area averages, within a level
  long nSizeAndLone = 0; // judged by the composer for size and depth, by a lone call for the pixels
  long nLoneOnly = 0;    // judged by a lone call alone: the image cannot be had without the module
  long nNoFile = 0;      // settings that write no file
  unsigned long long nValues = 0, nOneOff = 0;  // values of the averages, and those a level off
};

class Judge {
 public:
  Judge(const support::WallPaperModule& module, const oracle::WallFolder& folder)
      : m_module(module), m_folder(folder) {}

  // "" when the file under wallName and the desktop are what the settings give for the
  // image (lent with its palette when bPalette). The lone call, when one is made, writes
  // a name of its own and changes the desktop: it comes after the desktop is read.
  std::string Check(const LentImage& image, bool bPalette, const oracle::Settings& s, const std::string& wallName,
                    JudgeTally* pTally) const;

  // The file that SetWallPaper alone writes for these settings (empty for none), and its
  // result in *pnResult.
  std::vector<BYTE> LoneFile(const LentImage& image, bool bPalette, const oracle::Settings& s, int* pnResult) const;

  std::string PathOf(const std::string& name) const { return oracle::PathBeside(m_folder, name); }

 private:
  const support::WallPaperModule& m_module;
  const oracle::WallFolder& m_folder;
};

// "1024 x 768, 24 bits" from a BMP's header, "no file" for none.
std::string Shape(const std::vector<BYTE>& bmp);

}  // namespace monkey
