#include "imageio/wallfile_rules.h"

#include <windows.h>

#include <cstring>
#include <cwchar>

#include "owned_handle.h"

namespace {

// Characters that Windows refuses in a file name, or that would take it out of its
// directory or onto a stream.
const char kForbidden[] = "\\/:<>\"|?*";

// Device names: opening "NUL.bmp" or "COM1.txt" in any directory opens the device.
const wchar_t* const kDevices[] = {L"CON", L"PRN", L"AUX", L"NUL"};
const wchar_t* const kNumberedDevices[] = {L"COM", L"LPT"};

// The numbers of the numbered devices: 0 to 9 (Windows 10 and 11 also reserve COM0 and
// LPT0) and the superscript digits one, two and three, in whatever byte the code page
// spells them (0xB9, 0xB2, 0xB3 in 1252).
bool IsDeviceNumber(wchar_t c) {
  return (c >= L'0' && c <= L'9') || c == L'\x00B9' || c == L'\x00B2' || c == L'\x00B3';
}

// The part before the first dot, compared without the blanks Windows drops before it,
// as the system compares it: in wide characters.
bool IsDeviceName(const char* pszName) {
  size_t n = std::strcspn(pszName, ".");
  while (n > 0 && pszName[n - 1] == ' ') --n;
  char base[16] = {};
  if (n == 0 || n >= sizeof base) return false;
  std::memcpy(base, pszName, n);
  wchar_t wbase[16] = {};
  if (MultiByteToWideChar(CP_ACP, 0, base, -1, wbase, 16) <= 0) return false;
  const size_t cch = std::wcslen(wbase);
  if (cch == 3) {
    for (const wchar_t* pwszDevice : kDevices) {
      if (lstrcmpiW(wbase, pwszDevice) == 0) return true;
    }
    return false;
  }
  if (cch != 4 || !IsDeviceNumber(wbase[3])) return false;
  wbase[3] = L'\0';
  for (const wchar_t* pwszDevice : kNumberedDevices) {
    if (lstrcmpiW(wbase, pwszDevice) == 0) return true;
  }
  return false;
}

}  // namespace

int IsPlainFileName(const char* pszName) {
  if (!pszName || !*pszName) return 0;
  for (const char* p = pszName; *p; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    // In a double-byte code page the second byte of a character may be a backslash's
    // byte; it belongs to the character.
    if (IsDBCSLeadByte(c) && p[1]) {
      ++p;
      continue;
    }
    if (c < 0x20 || std::strchr(kForbidden, c)) return 0;
  }
  const char last = pszName[std::strlen(pszName) - 1];
  // Also covers "." and "..".
  if (last == '.' || last == ' ') return 0;
  return IsDeviceName(pszName) ? 0 : 1;
}

// A held file is waited for as long as the file library waits at its replacement, with
// pauses of 1 to 5 ms in turn, so that a holder that reopens the file on a beat cannot
// hide every gap.
constexpr ULONGLONG kHeldFileWaitMs = 2000;
constexpr DWORD kPauseSteps = 5;

int MayReplaceWithBitmap(const char* pszPath, HeldFile held) {
  if (!pszPath) return 0;
  const DWORD dwAttributes = GetFileAttributesA(pszPath);
  if (dwAttributes == INVALID_FILE_ATTRIBUTES) {
    // Only a name that is not there may be written; a file that exists but cannot be
    // looked at is left alone.
    const DWORD dwError = GetLastError();
    return dwError == ERROR_FILE_NOT_FOUND || dwError == ERROR_PATH_NOT_FOUND ? 1 : 0;
  }
  if (dwAttributes & FILE_ATTRIBUTE_DIRECTORY) return 0;
  const ULONGLONG start = GetTickCount64();
  for (DWORD nTry = 0;; ++nTry) {
    const COwnedFile file(
        CreateFileA(pszPath, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file) {
      char ab[2] = {};
      DWORD cbRead = 0;
      const BOOL bRead = ReadFile(file.Get(), ab, sizeof ab, &cbRead, nullptr);
      return bRead && cbRead == sizeof ab && ab[0] == 'B' && ab[1] == 'M' ? 1 : 0;
    }
    if (GetLastError() != ERROR_SHARING_VIOLATION) return 0;
    if (held == HeldFile::kMayBe) return 1;
    if (GetTickCount64() - start >= kHeldFileWaitMs) {
      SetLastError(ERROR_SHARING_VIOLATION);
      return 0;
    }
    Sleep(1 + nTry % kPauseSteps);
  }
}
