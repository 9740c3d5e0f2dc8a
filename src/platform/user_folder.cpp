#include "platform/user_folder.h"

#include <windows.h>
#include <shlobj.h>

#include <cwchar>

#include "platform/narrow_path.h"

UserFolder GetUserWallPaperFolder(char* pszLong, char* pszShort) {
  pszLong[0] = '\0';
  pszShort[0] = '\0';
  // Wide, so that a profile folder in any script is found; CSIDL_FLAG_CREATE makes the
  // local application data folder itself where a new profile has none yet.
  wchar_t wszFolder[MAX_PATH];
  if (FAILED(SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA | CSIDL_FLAG_CREATE, nullptr,
                              SHGFP_TYPE_CURRENT, wszFolder)))
    return UserFolder::kUnavailable;
  const size_t nBase = std::wcslen(wszFolder);
  const size_t nName = std::wcslen(kUserWallPaperFolder);
  if (nBase + 1 + nName >= MAX_PATH) return UserFolder::kUnavailable;
  wszFolder[nBase] = L'\\';
  std::wmemcpy(wszFolder + nBase + 1, kUserWallPaperFolder, nName + 1);
  if (!CreateDirectoryW(wszFolder, nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
    return UserFolder::kUnavailable;
  const DWORD dwAttributes = GetFileAttributesW(wszFolder);
  if (dwAttributes == INVALID_FILE_ATTRIBUTES || !(dwAttributes & FILE_ATTRIBUTE_DIRECTORY))
    return UserFolder::kUnavailable;
  const bool bLong = SpellInAnsiCodePage(wszFolder, pszLong, MAX_PATH);
  const bool bShort = SpellShortFormInAnsiCodePage(wszFolder, pszShort, MAX_PATH);
  return bLong || bShort ? UserFolder::kFound : UserFolder::kUnspellable;
}
