/*
 * Prints wphost's own version and that of the wallpaper.dll in the program's folder, taken from
 * the file's version resource without loading the DLL. PrintVersion joins OwnFolder's result with
 * the DLL's name and asks FileVersionOf once the file is known to exist. Both helpers return an
 * empty string on failure.
 */
#include "version.h"

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "wp_version.h"

namespace {

// The folder of this program, with its trailing backslash: where LoadLibrary looks first.
std::string OwnFolder() {
  char path[MAX_PATH] = "";
  const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
  // A result equal to the buffer size means the path was cut off.
  if (n == 0 || n >= MAX_PATH) return "";
  std::string folder(path, n);
  // Adding 1 keeps the backslash: in "C:\bin\wphost.exe" it is at index 6, so 7 characters remain.
  return folder.substr(0, folder.find_last_of("\\/") + 1);
}

// The "FileVersion" string of the file's first language, or "" when it has none.
std::string FileVersionOf(const std::string& path) {
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
  if (size == 0) return "";
  std::vector<BYTE> block(size);
  if (!GetFileVersionInfoA(path.c_str(), 0, size, block.data())) return "";
  struct Translation {
    WORD wLanguage;
    WORD wCodePage;
  };
  Translation* pTranslation = nullptr;
  UINT cb = 0;
  if (!VerQueryValueA(block.data(), "\\VarFileInfo\\Translation",
                      reinterpret_cast<void**>(&pTranslation), &cb) ||
      cb < sizeof(Translation))
    return "";
  char key[64];
  // Language 0x0409 with code page 0x04b0 gives the block name 040904b0.
  std::snprintf(key, sizeof key, "\\StringFileInfo\\%04x%04x\\FileVersion",
                pTranslation->wLanguage, pTranslation->wCodePage);
  char* pszValue = nullptr;
  if (!VerQueryValueA(block.data(), key, reinterpret_cast<void**>(&pszValue), &cb) || cb == 0)
    return "";
  // The value points into block, so it is copied into the returned string before block is freed.
  return pszValue;
}

}  // namespace

int PrintVersion() {
  std::printf("wphost %s (%s)\n", WP_VERSION, WP_PRODUCT_NAME);
  const std::string module = OwnFolder() + "wallpaper.dll";
  if (GetFileAttributesA(module.c_str()) == INVALID_FILE_ATTRIBUTES) {
    std::printf("wallpaper.dll: none beside wphost (%s)\n", module.c_str());
  } else {
    const std::string version = FileVersionOf(module);
    std::printf("wallpaper.dll %s (%s)\n", version.empty() ? "without a version" : version.c_str(),
                module.c_str());
  }
  std::fflush(stdout);
  return 0;
}
