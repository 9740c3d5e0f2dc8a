// The lines of wphost's report that tell what a call left behind: the wallpaper file it
// wrote and the desktop settings now. apply, dialog and the panel's Apply print them alike.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

// Enough of a file's state to tell whether a call wrote it.
struct FileStamp {
  bool bExists = false;
  FILETIME ftWrite = {};
  ULONGLONG cbSize = 0;

  static FileStamp Of(const std::wstring& path);
  bool operator==(const FileStamp& o) const;
};

// The wallpaper file under the host's name in each folder where the module may put it
// (wallfolders.h), as it was when the snapshot was taken, so that the report names the
// file a call really wrote.
class WallFileSnapshot {
 public:
  WallFileSnapshot() = default;
  explicit WallFileSnapshot(const std::string& ansiName);

  // "file written: PATH (SIZE bytes, BMP W x H, B bits, bottom-up)" and "file folder: KIND
  // FOLDER" for the file that changed since the snapshot, else "none" on both lines.
  void PrintWritten() const;
  // Whether any of the files changed since the snapshot.
  bool Changed() const;

 private:
  struct File {
    const char* pszKind;
    std::wstring folder;
    std::wstring path;
    FileStamp before;
  };
  const File* ChangedFile() const;

  std::vector<File> m_files;
};

// "file written: none" and "file folder: none", for a call that writes nothing.
void PrintNothingWritten();

// "desktop now: wallpaper "PATH", TileWallPaper "N", WallpaperStyle "S"" from the user's
// desktop settings: the desktop shows the file by the style together with the tiling.
void PrintDesktopNow();

// Whether the user's desktop settings name a wallpaper file (WallPaper set and not empty).
bool DesktopNamesWallPaper();
