// What a call asks of the module besides its image and settings: the operation (every one
// that needs no window), the wallpaper file's name and whether the host's record is
// there, and the result the module's interface promises for it.
#pragma once
#include <random>
#include <string>

#include "wall_names.h"

namespace fuzz {

struct Request {
  enum Kind {
    kApply,             // WPOP_APPLY
    kNoImage,           // no file and no buffer: the desktop loses its wallpaper, 1
    kOtherOp,           // an operation code other than 1, 2 and 4: nothing happens, 0
    kNoRecord,          // an image without the record: -1
    kPanelWithoutHost,  // SetJX2WallPaper without a host window: -1, no panel
  };
  Kind kind = kApply;
  int nOp = 2;
  DrawnName name;
  std::string what;
};

// Mostly an apply under the everyday name (now and then under a name from the edges of
// the rules); each other kind in one call of forty.
Request DrawRequest(std::mt19937& rng, const WallFolder& folder, const char* pszEveryday);

}  // namespace fuzz
