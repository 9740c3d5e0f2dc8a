// Where the wallpaper file of a host's name goes, decided in one place: the module turns
// the cause of a refusal into its result and record, the reference host into its words.
#pragma once
#include <windows.h>

#include <cstddef>

#include "wallrules/file_name.h"
#include "wallrules/folder_choice.h"
#include "wallrules/replacement.h"

namespace wallrules {

enum class PathCause {
  kPlaced,             // szPath holds the path
  kName,               // the name is not a plain file name: name says why
  kNoWindowsFolder,    // the Windows directory cannot be found
  kNoUserFolder,       // the per-user folder cannot be found or made
  kUnspellableFolder,  // no narrow path names the per-user folder: its path is outside the
                       // code page and it has no short form
  kTooLong,            // the name fits beside no spelling of the folder: cchPath
  kNoReplacement,      // what is under the name may not be replaced: replacement says
                       // why, szPath names it
};

// The folders PlaceWallFile may choose from.
enum class FolderRequest {
  kChoose,      // as the system's answers say (ChooseFolder)
  kUserFolder,  // the per-user folder: the Windows directory refused the file after it
                // was chosen
};

struct WallPath {
  PathCause cause = PathCause::kPlaced;
  Folder folder = Folder::kWindows;  // the folder chosen, once the name passed
  NameCause name = NameCause::kPlain;
  ReplaceCause replacement = ReplaceCause::kMay;
  DWORD dwError = 0;       // kNoReplacement: the system's error for kUnlookable and
                           // kUnreadable
  size_t cchPath = 0;      // kTooLong: the characters of the folder's first spelling, a
                           // backslash and the name
  char szPath[MAX_PATH] = {};  // kPlaced: the path; kNoReplacement: the path refused
};

// pszName, in the ANSI code page, placed as the wallpaper file: the name checked, the
// folder chosen (the per-user folder made on first use), the name fitted beside it, and
// what is there already checked for replacement, a held file passing (the write checks
// it again).
WallPath PlaceWallFile(const char* pszName, FolderRequest request);

}  // namespace wallrules
