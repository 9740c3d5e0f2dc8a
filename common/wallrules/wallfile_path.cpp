/*
 * Each step runs only after the one before it succeeded, and the first failure returns at once
 * with its cause, so later fields keep their defaults.
 */
#include "wallrules/wallfile_path.h"

#include "wallrules/system_answers.h"

namespace wallrules {
namespace {

// The per-user folder's spellings, or the cause that it has none.
PathCause SpellUserFolder(char* pszLong, char* pszShort) {
  switch (GetUserWallPaperFolder(pszLong, pszShort)) {
    case UserFolder::kFound: return PathCause::kPlaced;
    case UserFolder::kUnavailable: return PathCause::kNoUserFolder;
    case UserFolder::kUnspellable: return PathCause::kUnspellableFolder;
  }
  // Reached only by a value outside the enumerators above.
  return PathCause::kNoUserFolder;
}

}  // namespace

WallPath PlaceWallFile(const char* pszName, FolderRequest request) {
  // The cause starts as kPlaced, so the Windows branch never sets it on success.
  WallPath placed;
  placed.name = CheckFileName(pszName);
  if (placed.name != NameCause::kPlain) {
    placed.cause = PathCause::kName;
    return placed;
  }
  char szLong[MAX_PATH] = "";
  char szShort[MAX_PATH] = "";
  if (request == FolderRequest::kUserFolder) {
    placed.folder = Folder::kUser;
  } else {
    // The Windows directory is found first: without it nothing is chosen.
    if (!GetWindowsFolder(szLong)) {
      placed.cause = PathCause::kNoWindowsFolder;
      return placed;
    }
    FolderAnswers answers = {};
    answers.bVirtualized = IsFileVirtualizationOn();
    // With virtualization on, a probe could land in the VirtualStore and prove nothing, so none is
    // made.
    answers.bProbeRefused = !answers.bVirtualized && RefusesNewFiles(szLong);
    placed.folder = ChooseFolder(answers);
  }
  if (placed.folder == Folder::kUser) {
    // Both buffers are emptied first, so the Windows path in szLong cannot survive into the
    // fitting.
    placed.cause = SpellUserFolder(szLong, szShort);
    if (placed.cause != PathCause::kPlaced) return placed;
  }
  if (FitBeside({szLong, szShort}, pszName, placed.szPath, &placed.cchPath) !=
      FitCause::kFits) {
    placed.cause = PathCause::kTooLong;
    return placed;
  }
  placed.replacement = CheckReplacement(placed.szPath, HeldFile::kMayBe);
  if (placed.replacement != ReplaceCause::kMay) {
    // Read before any other call can overwrite it; for kFolder and kNotBitmap it carries no cause.
    placed.dwError = GetLastError();
    placed.cause = PathCause::kNoReplacement;
  }
  return placed;
}

}  // namespace wallrules
