// The lines of wphost's report that tell what a call left behind: the wallpaper file it
// wrote and the desktop settings now. apply, dialog and the panel's Apply print them alike.
#pragma once
#include <windows.h>

#include <string>

// Enough of a file's state to tell whether a call wrote it.
struct FileStamp {
  bool bExists = false;
  FILETIME ftWrite = {};
  ULONGLONG cbSize = 0;

  static FileStamp Of(const std::string& ansiPath);
  bool operator==(const FileStamp& o) const;
};

// Where the module writes the wallpaper named ansiName: the Windows directory.
std::string WindowsPath(const std::string& ansiName);

// "file written: PATH (SIZE bytes, BMP W x H, B bits, bottom-up)" when the file at
// ansiPath changed since `before`, else "file written: none".
void PrintFileWritten(const std::string& ansiPath, const FileStamp& before);

// "desktop now: wallpaper "PATH", TileWallPaper "N"" from the user's desktop settings.
void PrintDesktopNow();
