/*
 * Finds out what a module call changed by comparing file stamps from before and after it, and
 * prints the result with the desktop settings read from the registry. A WallFileSnapshot must be
 * built before the call, since it holds the old stamps; the new ones are taken afresh whenever it
 * is asked. A default-made snapshot has no files and so reports none.
 */
#include "report.h"

#include <cstdio>
#include <cstring>

#include "codepage.h"
#include "owned_handle.h"
#include "wallfolders.h"

namespace {

// "W x H, B bits, bottom-up" from a BMP's headers, or why they cannot be read.
std::string DescribeBmp(const std::string& path) {
  const COwnedFile file(
      CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  if (!file) return "cannot be opened";
  BYTE head[sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER)] = {};
  DWORD got = 0;
  ReadFile(file.Get(), head, sizeof head, &got, nullptr);
  // The count starts at zero, so a failed read ends here just like a file shorter than the 54
  // bytes of both headers.
  if (got < sizeof head || head[0] != 'B' || head[1] != 'M') return "not a BMP file";
  BITMAPINFOHEADER bih;
  // The info header starts at byte 14, which is not aligned for its 4-byte fields, so it is copied
  // out rather than read through a cast pointer.
  memcpy(&bih, head + sizeof(BITMAPFILEHEADER), sizeof bih);
  char text[128];
  // A negative height marks rows stored from the top: -600 prints as 600 with "top-down".
  std::snprintf(text, sizeof text, "BMP %ld x %ld, %d bits, %s", bih.biWidth,
                bih.biHeight < 0 ? -bih.biHeight : bih.biHeight, bih.biBitCount,
                bih.biHeight < 0 ? "top-down" : "bottom-up");
  return text;
}

enum class Stored { kNoKey, kAbsent, kValue };

// A value of the user's desktop settings as stored (ANSI) into *pValue, when there is one.
Stored ReadDesktopValue(const char* pszName, std::string* pValue) {
  HKEY hKey;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, "Control Panel\\desktop", 0, KEY_READ, &hKey) !=
      ERROR_SUCCESS)
    return Stored::kNoKey;
  const COwnedKey key(hKey);
  char value[MAX_PATH + 1] = "";
  // One byte less than the buffer, because a registry string may be stored without its closing
  // null. A stored "C:\a.bmp" with its null gives size 9 and the null is set at index 9; a full
  // 260 bytes puts it at index 260, the last one.
  DWORD size = MAX_PATH;
  const LONG rc = RegQueryValueExA(key.Get(), pszName, nullptr, nullptr,
                                   reinterpret_cast<BYTE*>(value), &size);
  if (rc != ERROR_SUCCESS) return Stored::kAbsent;
  value[size < MAX_PATH ? size : MAX_PATH] = '\0';
  *pValue = value;
  return Stored::kValue;
}

// The value quoted in UTF-8, or "(absent)", or "(no key)".
std::string DescribeDesktopValue(const char* pszName) {
  std::string value;
  switch (ReadDesktopValue(pszName, &value)) {
    case Stored::kNoKey: return "(no key)";
    case Stored::kAbsent: return "(absent)";
    default: return QuotedUtf8FromAnsi(value);
  }
}

}  // namespace

FileStamp FileStamp::Of(const std::wstring& path) {
  FileStamp s;
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) {
    s.bExists = true;
    s.ftWrite = data.ftLastWriteTime;
    s.cbSize = (static_cast<ULONGLONG>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  }
  // A missing file keeps the default fields, so two stamps of a missing file compare equal.
  return s;
}

bool FileStamp::operator==(const FileStamp& o) const {
  return bExists == o.bExists && CompareFileTime(&ftWrite, &o.ftWrite) == 0 && cbSize == o.cbSize;
}

WallFileSnapshot::WallFileSnapshot(const std::string& ansiName) {
  wchar_t wszName[MAX_PATH] = L"";
  MultiByteToWideChar(CP_ACP, 0, ansiName.c_str(), -1, wszName, MAX_PATH);
  for (const WallFolder& folder : WallFolders()) {
    std::wstring path = folder.path + L"\\" + wszName;
    // Stamped before the path is moved into the entry. A missing file gets an entry too, so that
    // its later appearance counts as a change.
    const FileStamp before = FileStamp::Of(path);
    m_files.push_back({folder.pszKind, folder.path, std::move(path), before});
  }
}

const WallFileSnapshot::File* WallFileSnapshot::ChangedFile() const {
  for (const File& file : m_files) {
    const FileStamp now = FileStamp::Of(file.path);
    // A file that was deleted since does not count, only one that is new or has another time or
    // size. The first match in the order of WallFolders wins, and the pointer lasts only as long
    // as the snapshot's list.
    if (now.bExists && !(now == file.before)) return &file;
  }
  return nullptr;
}

bool WallFileSnapshot::Changed() const { return ChangedFile() != nullptr; }

void WallFileSnapshot::PrintWritten() const {
  const File* pFile = ChangedFile();
  if (!pFile) {
    PrintNothingWritten();
    return;
  }
  // Named as the module names it: in the code page, or by its short form.
  const std::string path = NarrowPath(pFile->path);
  std::printf("file written: %s (%lu bytes, %s)\n", Utf8FromAnsi(path).c_str(),
              static_cast<unsigned long>(FileStamp::Of(pFile->path).cbSize),
              DescribeBmp(path).c_str());
  std::printf("file folder: %s %s\n", pFile->pszKind,
              Utf8FromAnsi(NarrowPath(pFile->folder)).c_str());
}

void PrintNothingWritten() {
  std::printf("file written: none\n");
  std::printf("file folder: none\n");
}

void PrintDesktopNow() {
  // The temporary strings live until the whole printf call ends, so their c_str pointers stay
  // valid while it prints.
  std::printf("desktop now: wallpaper %s, TileWallPaper %s, WallpaperStyle %s\n",
              DescribeDesktopValue("WallPaper").c_str(),
              DescribeDesktopValue("TileWallPaper").c_str(),
              DescribeDesktopValue("WallpaperStyle").c_str());
}

bool DesktopNamesWallPaper() {
  std::string value;
  return ReadDesktopValue("WallPaper", &value) == Stored::kValue && !value.empty();
}
