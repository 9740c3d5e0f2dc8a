// The module's own folder under the user's local application data: where the wallpaper
// goes when the Windows directory is not this process's to write.
#pragma once

// The folder's name inside the local application data folder.
inline constexpr wchar_t kUserWallPaperFolder[] = L"Wallpaper";

// What GetUserWallPaperFolder found.
enum class UserFolder {
  kFound,        // the folder is there, by a path the code page can spell
  kUnavailable,  // it cannot be found or made
  kUnspellable,  // neither its path nor its short form can be spelled in the code page
                 // (a profile folder in another script on a volume without short names)
};

// Makes the folder on first use and gives its path in the ANSI code page in pszLong and
// its 8.3 short form in pszShort (MAX_PATH characters each), each empty where the code
// page cannot spell it; both are empty unless the result is kFound.
UserFolder GetUserWallPaperFolder(char* pszLong, char* pszShort);
