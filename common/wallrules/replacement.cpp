#include "wallrules/replacement.h"

#include <windows.h>

#include "owned_handle.h"

namespace wallrules {
namespace {

// A held file is waited for as long as the file library waits at its replacement, with
// pauses of 1 to 5 ms in turn, so that a holder that reopens the file on a beat cannot
// hide every gap.
constexpr ULONGLONG kHeldFileWaitMs = 2000;
constexpr DWORD kPauseSteps = 5;

}  // namespace

ReplaceCause CheckReplacement(const char* pszPath, HeldFile held) {
  if (!pszPath) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return ReplaceCause::kUnlookable;
  }
  const DWORD dwAttributes = GetFileAttributesA(pszPath);
  if (dwAttributes == INVALID_FILE_ATTRIBUTES) {
    // Only a name that is not there may be written; a file that exists but cannot be
    // looked at is left alone.
    const DWORD dwError = GetLastError();
    if (dwError == ERROR_FILE_NOT_FOUND || dwError == ERROR_PATH_NOT_FOUND)
      return ReplaceCause::kMay;
    return ReplaceCause::kUnlookable;
  }
  if (dwAttributes & FILE_ATTRIBUTE_DIRECTORY) return ReplaceCause::kFolder;
  const ULONGLONG start = GetTickCount64();
  for (DWORD nTry = 0;; ++nTry) {
    const COwnedFile file(
        CreateFileA(pszPath, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file) {
      char ab[2] = {};
      DWORD cbRead = 0;
      const BOOL bRead = ReadFile(file.Get(), ab, sizeof ab, &cbRead, nullptr);
      return bRead && cbRead == sizeof ab && ab[0] == 'B' && ab[1] == 'M'
                 ? ReplaceCause::kMay
                 : ReplaceCause::kNotBitmap;
    }
    if (GetLastError() != ERROR_SHARING_VIOLATION) return ReplaceCause::kUnreadable;
    if (held == HeldFile::kMayBe) return ReplaceCause::kMay;
    if (GetTickCount64() - start >= kHeldFileWaitMs) {
      SetLastError(ERROR_SHARING_VIOLATION);
      return ReplaceCause::kStillHeld;
    }
    Sleep(1 + nTry % kPauseSteps);
  }
}

}  // namespace wallrules
