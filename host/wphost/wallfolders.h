// The folders where the module may put the wallpaper file, so that the host can report
// the file it really wrote: the Windows directory, or, when that is not the process's to
// write (current Windows without elevation), the module's folder under the user's local
// application data. Which one a call takes is the module's rule (wallrules/).
#pragma once

#include <string>
#include <vector>

#include "wallrules/folder_choice.h"

struct WallFolder {
  const char* pszKind;  // FolderName: "Windows directory" or "per-user folder"
  std::wstring path;
};

// The folder as the report names it.
const char* FolderName(wallrules::Folder folder);

// Both folders, the Windows directory first; one that cannot be found is left out.
std::vector<WallFolder> WallFolders();
