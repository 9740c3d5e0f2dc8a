// The module's own folder under the user's local application data: where the wallpaper
// goes when the Windows directory is not this process's to write.
#pragma once

// The folder's name inside the local application data folder.
inline constexpr wchar_t kUserWallPaperFolder[] = L"Wallpaper";

// Makes the folder on first use and gives its path in the ANSI code page in pszLong and
// its 8.3 short form in pszShort (MAX_PATH characters each), each empty where the code
// page cannot spell it. False when the folder cannot be found or made, or neither form
// can be spelled (a profile folder in another script on a volume without short names).
bool GetUserWallPaperFolder(char* pszLong, char* pszShort);
