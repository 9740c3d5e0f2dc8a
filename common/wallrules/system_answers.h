// What the choice of the wallpaper's folder asks the system, asked here for the module and
// the reference host alike: the token's file virtualization, a probe file in the Windows
// directory, where the two folders are, and how the code page spells the per-user folder.
#pragma once
#include <windows.h>

namespace wallrules {

// True when the process token has file virtualization on: a legacy 32-bit program
// without a manifest that runs without elevation then "writes" into the Windows
// directory, but the file lands in the user's VirtualStore. False also on systems that do
// not know the question (before Windows Vista), where no write is redirected.
bool IsFileVirtualizationOn();

// True when this process may not create files in pszDir: a probe file of a name of its
// own is made there and goes again as it is closed. Only a refusal of access counts; any
// other failure leaves the folder in use, where the write then reports it.
bool RefusesNewFiles(const char* pszDir);

// The Windows directory in the ANSI code page, into MAX_PATH characters of pszOut. False,
// with pszOut empty, when it cannot be found or does not fit.
bool GetWindowsFolder(char* pszOut);

// The per-user folder's name inside the local application data folder.
inline constexpr wchar_t kUserWallPaperFolder[] = L"Wallpaper";

// The per-user folder's path, wide, into MAX_PATH characters of pwszOut; also before it
// exists. bMakeLocal makes the local application data folder where a new profile has
// none yet; nothing else is made. False when it cannot be found or does not fit.
bool FindUserWallPaperFolder(wchar_t* pwszOut, bool bMakeLocal);

// What GetUserWallPaperFolder found.
enum class UserFolder {
  kFound,        // the folder is there, by a path the code page can spell
  kUnavailable,  // it cannot be found or made
  kUnspellable,  // neither its path nor its short form can be spelled in the code page
                 // (a profile folder in another script on a volume without short names)
};

// Makes the per-user folder on first use and gives its path in the ANSI code page in
// pszLong and its 8.3 short form in pszShort (MAX_PATH characters each), each empty where
// the code page cannot spell it; both are empty unless the result is kFound.
UserFolder GetUserWallPaperFolder(char* pszLong, char* pszShort);

}  // namespace wallrules
