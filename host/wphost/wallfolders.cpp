#include "wallfolders.h"

#include <windows.h>
#include <shlobj.h>

#include "owned_handle.h"

namespace {

// The module's folder under the local application data folder.
const wchar_t kUserFolder[] = L"\\Wallpaper";

}  // namespace

std::vector<WallFolder> WallFolders() {
  std::vector<WallFolder> folders;
  wchar_t wsz[MAX_PATH];
  const UINT n = GetWindowsDirectoryW(wsz, MAX_PATH);
  if (n > 0 && n < MAX_PATH) folders.push_back({"Windows directory", wsz, false});
  // Also before the folder exists: the module may make it during the call.
  if (SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA | CSIDL_FLAG_DONT_VERIFY, nullptr,
                                 SHGFP_TYPE_CURRENT, wsz)))
    folders.push_back({"per-user folder", std::wstring(wsz) + kUserFolder, true});
  return folders;
}

WallFolder ChosenWallFolder() {
  const std::vector<WallFolder> folders = WallFolders();
  if (folders.empty()) return {"Windows directory", L"", false};
  bool bVirtualized = false;
  HANDLE hToken = nullptr;
  if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &hToken)) {
    const COwnedHandle token(hToken);
    DWORD dwEnabled = 0, cb = 0;
    bVirtualized = GetTokenInformation(token.Get(), TokenVirtualizationEnabled, &dwEnabled,
                                       sizeof dwEnabled, &cb) && dwEnabled != 0;
  }
  bool bMayCreate = true;
  const std::wstring probe = folders[0].path + L"\\~wphost-probe.tmp";
  const COwnedFile probeFile(CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                         FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE,
                                         nullptr));
  if (!probeFile) bMayCreate = GetLastError() != ERROR_ACCESS_DENIED;
  return (!bVirtualized && bMayCreate) || folders.size() < 2 ? folders[0] : folders[1];
}
