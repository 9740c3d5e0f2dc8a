// The folder the module writes the wallpaper file into from this process, found by the
// rule the module documents: the Windows directory when a file can be created there and
// the process is not file-virtualized, else the folder "Wallpaper" under the user's local
// application data (made here when missing, so that its short form exists).
#pragma once
#include <string>

namespace oracle {

struct WallFolder {
  std::string path;       // as the code page spells it
  std::string shortPath;  // its 8.3 form; the same when it has no other
  bool bUserFolder = false;
};
WallFolder FindWallFolder();

// Where a name goes: beside the folder, or beside its short form when only that leaves
// room for it.
std::string PathBeside(const WallFolder& folder, const std::string& name);

}  // namespace oracle
