/*
 * Turns answers already gathered about the process into a folder, then joins folder and name into
 * a bounded path, trying the long spelling before the short one.
 */
#include "wallrules/folder_choice.h"

#include <windows.h>

#include <cstring>

namespace wallrules {

Folder ChooseFolder(const FolderAnswers& answers) {
  return answers.bVirtualized || answers.bProbeRefused ? Folder::kUser : Folder::kWindows;
}

int BuildWallPath(char* pszOut, const char* pszDir, const char* pszName) {
  if (!pszOut) return 0;
  pszOut[0] = '\0';
  if (!pszDir || !pszName) return 0;
  const size_t nDir = std::strlen(pszDir);
  const size_t nName = std::strlen(pszName);
  // The separator is always added, so a root directory such as C:\ gives two.
  if (nDir + 1 + nName >= MAX_PATH) return 0;
  std::memcpy(pszOut, pszDir, nDir);
  pszOut[nDir] = '\\';
  // The extra byte is the terminator. A folder of 10 characters and a name of 248 make 259, the
  // longest path that passes the check.
  std::memcpy(pszOut + nDir + 1, pszName, nName + 1);
  return 1;
}

FitCause FitBeside(const FolderSpellings& folder, const char* pszName, char* pszOut,
                   size_t* pcchPath) {
  const bool bLong = folder.pszLong && folder.pszLong[0];
  const bool bShort = folder.pszShort && folder.pszShort[0];
  if (bLong && BuildWallPath(pszOut, folder.pszLong, pszName)) return FitCause::kFits;
  if (bShort && BuildWallPath(pszOut, folder.pszShort, pszName)) return FitCause::kFits;
  // With neither spelling present BuildWallPath never ran, so pszOut still holds the caller's
  // bytes.
  pszOut[0] = '\0';
  const char* pszFirst = bLong ? folder.pszLong : bShort ? folder.pszShort : "";
  *pcchPath = std::strlen(pszFirst) + 1 + (pszName ? std::strlen(pszName) : 0);
  // A null name ends here too, counted as length 0.
  return FitCause::kTooLong;
}

}  // namespace wallrules
