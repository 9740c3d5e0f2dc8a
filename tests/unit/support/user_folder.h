// The per-user folder's surroundings as a test plays them: this user's local application
// data folder in another script, and a volume that keeps no 8.3 names. Tests that use
// them, or write into the per-user folder, hold the ctest lock user_folder.
#pragma once
#include <windows.h>
#include <shlobj.h>

#include <string>

#include "wallrules/system_answers.h"

namespace support {

// This user's local application data folder, for the scope's life, in Cyrillic, which
// code page 1252 cannot spell (Wine makes such folders under a UTF-8 locale only).
class ForeignLocalAppData {
 public:
  ForeignLocalAppData() {
    wchar_t wszProfile[MAX_PATH] = L"";
    SHGetFolderPathW(nullptr, CSIDL_PROFILE, nullptr, SHGFP_TYPE_CURRENT, wszProfile);
    m_folder = std::wstring(wszProfile) + L"\\\u041b\u043e\u043a\u0430\u043b\u044c\u043d\u044b\u0435";
    CreateDirectoryW(m_folder.c_str(), nullptr);
    m_bSet = SetLocal(m_folder);
  }
  ~ForeignLocalAppData() {
    SetLocal(L"%USERPROFILE%\\AppData\\Local");
    const std::wstring wallpaper = m_folder + L"\\" + wallrules::kUserWallPaperFolder;
    RemoveDirectoryW(wallpaper.c_str());
    RemoveDirectoryW(m_folder.c_str());
  }
  ForeignLocalAppData(const ForeignLocalAppData&) = delete;
  ForeignLocalAppData& operator=(const ForeignLocalAppData&) = delete;

  bool Set() const { return m_bSet; }
  // The per-user folder inside it.
  std::wstring UserFolder() const { return m_folder + L"\\" + wallrules::kUserWallPaperFolder; }

 private:
  static bool SetLocal(const std::wstring& value) {
    HKEY hKey;
    if (RegOpenKeyExW(HKEY_CURRENT_USER,
                      L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders", 0,
                      KEY_SET_VALUE, &hKey) != ERROR_SUCCESS)
      return false;
    const bool bSet = RegSetValueExW(hKey, L"Local AppData", 0, REG_EXPAND_SZ,
                                     reinterpret_cast<const BYTE*>(value.c_str()),
                                     static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))) ==
                      ERROR_SUCCESS;
    RegCloseKey(hKey);
    return bSet;
  }

  std::wstring m_folder;
  bool m_bSet = false;
};

// A short-form lookup of a volume that keeps no 8.3 names, for
// wallrules::TestReplaceShortPathLookup.
inline DWORD WINAPI NoShortNames(LPCWSTR, LPWSTR, DWORD) {
  SetLastError(ERROR_FILE_NOT_FOUND);
  return 0;
}

}  // namespace support
