// The folders where the module may put the wallpaper file, so that the host can report
// the file it really wrote: the Windows directory, or, when that is not the process's to
// write (current Windows without elevation), the module's folder "Wallpaper" under the
// user's local application data.
#pragma once

#include <string>
#include <vector>

struct WallFolder {
  const char* pszKind;  // "Windows directory" or "per-user folder"
  std::wstring path;
  bool bUserFolder;  // the per-user folder, which the module may also name by its short form
};

// Both folders, the Windows directory first; one that cannot be found is left out.
std::vector<WallFolder> WallFolders();

// The folder the module picks for a call from this process, as it picks it: the Windows
// directory when a file can be created there and the process is not file-virtualized,
// else the per-user folder.
WallFolder ChosenWallFolder();
