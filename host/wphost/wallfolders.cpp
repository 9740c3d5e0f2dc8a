#include "wallfolders.h"

#include <windows.h>

#include "wallrules/system_answers.h"

const char* FolderName(wallrules::Folder folder) {
  return folder == wallrules::Folder::kUser ? "per-user folder" : "Windows directory";
}

std::vector<WallFolder> WallFolders() {
  std::vector<WallFolder> folders;
  wchar_t wsz[MAX_PATH];
  const UINT n = GetWindowsDirectoryW(wsz, MAX_PATH);
  if (n > 0 && n < MAX_PATH) folders.push_back({FolderName(wallrules::Folder::kWindows), wsz});
  // Also before the folder exists: the module may make it during the call.
  if (wallrules::FindUserWallPaperFolder(wsz, false))
    folders.push_back({FolderName(wallrules::Folder::kUser), wsz});
  return folders;
}
