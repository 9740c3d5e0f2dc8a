#include "wallpaper/wallfolder.h"

#include <windows.h>

#include <cstring>

#include "q32comm.h"
#include "wallrules/system_answers.h"
#include "wallrules/wallfile_path.h"

namespace {

using wallrules::PathCause;

// The record of a per-user folder that no narrow path can name: the file cannot be
// written anywhere the desktop reads it.
constexpr int kRoutineFolder = 10;
constexpr int kPlaceUnspellable = 1;

// Of the refusals, only the folder that no narrow path names is recorded.
void RecordRefusal(const wallrules::WallPath& placed) {
  if (placed.cause == PathCause::kUnspellableFolder)
    c32SetDLLErrInfo(0, ERR_WRITE, 0, UNIT_IMAGEIO, kRoutineFolder, kPlaceUnspellable);
}

// The placement into pszOut, or its refusal: 0 with pszOut empty and the cause as the
// last error.
int TakePlacement(const wallrules::WallPath& placed, char* pszOut) {
  if (placed.cause == PathCause::kPlaced) {
    std::memcpy(pszOut, placed.szPath, std::strlen(placed.szPath) + 1);
    return 1;
  }
  pszOut[0] = '\0';
  RecordRefusal(placed);
  SetLastError(placed.cause == PathCause::kUnspellableFolder ? ERROR_NO_UNICODE_TRANSLATION
                                                            : ERROR_INVALID_NAME);
  return 0;
}

}  // namespace

int BuildWallPaperPath(char* pszOut, const char* pszName) {
  if (!pszOut) {
    SetLastError(ERROR_INVALID_NAME);
    return 0;
  }
  // A host's name must not reach outside the folder, nor replace a file there that is
  // not a wallpaper (win.ini, a program, a host's own file).
  return TakePlacement(wallrules::PlaceWallFile(pszName, wallrules::FolderRequest::kChoose),
                       pszOut);
}

int MoveWallPaperPathToUserFolder(char* pszPath) {
  if (!pszPath) return 0;
  char szWindows[MAX_PATH];
  if (!wallrules::GetWindowsFolder(szWindows)) return 0;
  const int nDir = static_cast<int>(std::strlen(szWindows));
  // BuildWallPath's form: the folder, one backslash, the name.
  if (static_cast<int>(std::strlen(pszPath)) <= nDir ||
      CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, pszPath, nDir, szWindows, nDir) !=
          CSTR_EQUAL ||
      pszPath[nDir] != '\\')
    return 0;
  const wallrules::WallPath placed =
      wallrules::PlaceWallFile(pszPath + nDir + 1, wallrules::FolderRequest::kUserFolder);
  if (placed.cause != PathCause::kPlaced) {
    RecordRefusal(placed);
    return 0;
  }
  std::memcpy(pszPath, placed.szPath, std::strlen(placed.szPath) + 1);
  return 1;
}
