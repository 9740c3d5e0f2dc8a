// Where the wallpaper file goes, and its path there: the rules of wallrules/, their
// refusals turned into the module's results.
#pragma once

// The wallpaper file's path, pszName in the folder the desktop will read it from
// (wallrules::PlaceWallFile): the Windows directory when this process can create files
// there and its writes reach the real directory; otherwise (no access, or file
// virtualization on) the module's folder under the user's local application data, by
// its path or, where only that fits or can be spelled, by its short form. Returns 0, with
// pszOut empty, when pszName is not a plain file name, does not fit beside the folder, or
// names an existing file that may not be replaced by a bitmap: the last error is then
// ERROR_INVALID_NAME. When the module's folder is needed and no narrow path names it (its
// path outside the code page, and no short form), the result is 0 with
// ERROR_NO_UNICODE_TRANSLATION and an error record (4021, unit 2601, routine 10), which
// the caller tells the user of.
int BuildWallPaperPath(char* pszOut, const char* pszName);

// pszPath names the wallpaper file in the Windows directory, which refused to take the
// file for want of access after BuildWallPaperPath chose it (its rights changed since,
// or they refuse replacing another user's file there): the same name beside the
// module's own folder goes into pszPath, checked as BuildWallPaperPath checks it.
// Returns 0, with pszPath as it was, when pszPath is not in the Windows directory or the
// name has no place in that folder.
int MoveWallPaperPathToUserFolder(char* pszPath);
