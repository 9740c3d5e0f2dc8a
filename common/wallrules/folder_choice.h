// The folder that the wallpaper file goes into and its path there, from the system's
// answers alone (system_answers.h asks the system).
#pragma once
#include <cstddef>

namespace wallrules {

enum class Folder {
  kWindows,  // the Windows directory
  kUser,     // the module's folder under the user's local application data
};

// What the system answered for this process.
struct FolderAnswers {
  bool bVirtualized;   // its writes into protected folders are file-virtualized
  bool bProbeRefused;  // a probe file in the Windows directory was refused for access;
                       // asked only when bVirtualized is false, where it counts
};

// The Windows directory while this process may create files there and its writes reach
// the real directory; else the per-user folder. A virtualized write would land in the
// user's VirtualStore, which the desktop never reads; since Vista only an elevated
// process may create files in the Windows directory at all.
Folder ChooseFolder(const FolderAnswers& answers);

// Builds pszDir, one backslash and pszName into pszOut (MAX_PATH characters). Returns 0,
// with pszOut empty, when a text is missing or the result does not fit.
int BuildWallPath(char* pszOut, const char* pszDir, const char* pszName);

// A folder as narrow text can name it: its path, and for the per-user folder its 8.3
// short form too; "" (or null) for a spelling the code page does not have.
struct FolderSpellings {
  const char* pszLong;
  const char* pszShort;
};

enum class FitCause {
  kFits,     // the path is in pszOut
  kTooLong,  // neither spelling leaves room for the name
};

// pszName beside the folder, into pszOut (MAX_PATH characters): by its path when that
// fits, else by its short form. For kTooLong, pszOut is empty and *pcchPath counts the
// characters that the first spelling, a backslash and the name take.
FitCause FitBeside(const FolderSpellings& folder, const char* pszName, char* pszOut,
                   size_t* pcchPath);

}  // namespace wallrules
