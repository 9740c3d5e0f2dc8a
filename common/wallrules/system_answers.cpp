#include "wallrules/system_answers.h"

#include <shlobj.h>

#include <atomic>
#include <cstdint>
#include <cwchar>

#include "owned_handle.h"
#include "wallrules/narrow_path.h"
#include "wallrules/system_answers_testing.h"

namespace wallrules {
namespace {

// The test surface's answer to the virtualization question; -1 while the token is asked.
std::atomic<int> g_nTestAnswer{-1};

// Numbers of the probe files, so that two threads never probe under one name. The
// counter's own address tells apart the binaries of one process that link this library
// (the module and its host), each with a counter of its own.
std::atomic<unsigned> g_nNextProbe{0};

}  // namespace

void TestAnswerFileVirtualization(int nAnswer) {
  g_nTestAnswer.store(nAnswer < 0 ? -1 : nAnswer != 0);
}

bool IsFileVirtualizationOn() {
  const int nTestAnswer = g_nTestAnswer.load();
  if (nTestAnswer >= 0) return nTestAnswer != 0;
  HANDLE hToken = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &hToken)) return false;
  const COwnedHandle token(hToken);
  // A system before Vista does not know the class and fails the call: nothing there is
  // virtualized.
  DWORD dwEnabled = 0;
  DWORD cbReturned = 0;
  const BOOL bRead = GetTokenInformation(token.Get(), TokenVirtualizationEnabled, &dwEnabled,
                                         sizeof dwEnabled, &cbReturned);
  return bRead && cbReturned == sizeof dwEnabled && dwEnabled != 0;
}

bool RefusesNewFiles(const char* pszDir) {
  char szProbe[MAX_PATH];
  const int n = wsprintfA(szProbe, "%s\\~wpd%08lX%08lX%08lX.tmp", pszDir,
                          static_cast<unsigned long>(GetCurrentProcessId()),
                          static_cast<unsigned long>(reinterpret_cast<uintptr_t>(&g_nNextProbe)),
                          static_cast<unsigned long>(g_nNextProbe++));
  if (n <= 0 || n >= MAX_PATH) return false;
  const COwnedFile probe(CreateFileA(
      szProbe, GENERIC_WRITE, 0, nullptr, CREATE_NEW,
      FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
  return !probe && GetLastError() == ERROR_ACCESS_DENIED;
}

bool GetWindowsFolder(char* pszOut) {
  const UINT n = GetWindowsDirectoryA(pszOut, MAX_PATH);
  if (n > 0 && n < MAX_PATH) return true;
  pszOut[0] = '\0';
  return false;
}

bool FindUserWallPaperFolder(wchar_t* pwszOut, bool bMakeLocal) {
  pwszOut[0] = L'\0';
  // Wide, so that a profile folder in any script is found.
  const int nFlags = bMakeLocal ? CSIDL_FLAG_CREATE : CSIDL_FLAG_DONT_VERIFY;
  if (FAILED(SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA | nFlags, nullptr, SHGFP_TYPE_CURRENT,
                              pwszOut))) {
    pwszOut[0] = L'\0';
    return false;
  }
  const size_t nBase = std::wcslen(pwszOut);
  const size_t nName = std::wcslen(kUserWallPaperFolder);
  if (nBase + 1 + nName >= MAX_PATH) {
    pwszOut[0] = L'\0';
    return false;
  }
  pwszOut[nBase] = L'\\';
  std::wmemcpy(pwszOut + nBase + 1, kUserWallPaperFolder, nName + 1);
  return true;
}

UserFolder GetUserWallPaperFolder(char* pszLong, char* pszShort) {
  pszLong[0] = '\0';
  pszShort[0] = '\0';
  wchar_t wszFolder[MAX_PATH];
  if (!FindUserWallPaperFolder(wszFolder, true)) return UserFolder::kUnavailable;
  if (!CreateDirectoryW(wszFolder, nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
    return UserFolder::kUnavailable;
  const DWORD dwAttributes = GetFileAttributesW(wszFolder);
  if (dwAttributes == INVALID_FILE_ATTRIBUTES || !(dwAttributes & FILE_ATTRIBUTE_DIRECTORY))
    return UserFolder::kUnavailable;
  const bool bLong = SpellInAnsiCodePage(wszFolder, pszLong, MAX_PATH);
  const bool bShort = SpellShortFormInAnsiCodePage(wszFolder, pszShort, MAX_PATH);
  return bLong || bShort ? UserFolder::kFound : UserFolder::kUnspellable;
}

}  // namespace wallrules
