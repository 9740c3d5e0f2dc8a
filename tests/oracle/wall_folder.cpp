/*
 * Finds the folder by trying to create a file in the Windows directory and falling back to a
 * per-user folder when that is denied or virtualized. PathBeside then joins a name to the result,
 * using the short form where the long one leaves no room.
 */
#include "wall_folder.h"

#include <windows.h>
#include <shlobj.h>

namespace oracle {

WallFolder FindWallFolder() {
  char szWindows[MAX_PATH] = "";
  GetWindowsDirectoryA(szWindows, MAX_PATH);
  WallFolder folder;
  folder.path = folder.shortPath = szWindows;
  bool bVirtualized = false;
  HANDLE hToken = nullptr;
  if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &hToken)) {
    DWORD dwEnabled = 0, cb = 0;
    // A virtualized process can have its writes redirected, so a successful probe alone proves
    // nothing.
    bVirtualized = GetTokenInformation(hToken, TokenVirtualizationEnabled, &dwEnabled, sizeof dwEnabled, &cb) &&
                   dwEnabled != 0;
    CloseHandle(hToken);
  }
  const std::string probe = folder.path + "\\wall-oracle-probe.tmp";
  const HANDLE hProbe = CreateFileA(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  // Only a denial counts; any other failure, such as a leftover probe file, keeps the Windows
  // directory.
  const bool bDenied = hProbe == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED;
  if (hProbe != INVALID_HANDLE_VALUE) CloseHandle(hProbe);
  if (!bDenied && !bVirtualized) return folder;
  char szLocal[MAX_PATH] = "";
  if (FAILED(SHGetFolderPathA(nullptr, CSIDL_LOCAL_APPDATA | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, szLocal)))
    return folder;
  folder.path = std::string(szLocal) + "\\Wallpaper";
  folder.bUserFolder = true;
  CreateDirectoryA(folder.path.c_str(), nullptr);
  char szShort[MAX_PATH] = "";
  const DWORD n = GetShortPathNameA(folder.path.c_str(), szShort, MAX_PATH);
  folder.shortPath = n && n < MAX_PATH ? szShort : folder.path;
  return folder;
}

std::string PathBeside(const WallFolder& folder, const std::string& name) {
  // One character for the backslash, and below MAX_PATH to leave room for the NUL.
  const bool bFitsLong = folder.path.size() + 1 + name.size() < MAX_PATH;
  return (bFitsLong || !folder.bUserFolder ? folder.path : folder.shortPath) + "\\" + name;
}

}  // namespace oracle
