// Where the wallpaper file goes, and its path there.
#pragma once

// Builds pszDir, one backslash and pszName into pszOut (MAX_PATH characters). Returns 0,
// with pszOut empty, when a text is missing or the result does not fit.
int BuildWallPath(char* pszOut, const char* pszDir, const char* pszName);

// The wallpaper file's path, pszName in the folder the desktop will read it from: the
// Windows directory when this process can create files there and its writes reach the
// real directory; otherwise (no access, or file virtualization on) the module's folder
// under the user's local application data, by its path or, where only that fits or can
// be spelled, by its short form. Returns 0, with pszOut empty, when pszName is not a
// plain file name (IsPlainFileName), does not fit beside the folder, or names an
// existing file that may not be replaced by a bitmap (MayReplaceWithBitmap).
int BuildWallPaperPath(char* pszOut, const char* pszName);
