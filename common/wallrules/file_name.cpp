#include "wallrules/file_name.h"

#include <windows.h>

#include <cstring>
#include <cwchar>

namespace wallrules {
namespace {

// Characters that would take the name out of its folder or onto a stream, and those that
// Windows refuses in a file name.
const char kLeavesFolder[] = "\\/:";
const char kRefused[] = "<>\"|?*";

// Device names: opening "NUL.bmp" or "COM1.txt" in any folder opens the device.
const wchar_t* const kDevices[] = {L"CON", L"PRN", L"AUX", L"NUL"};
const wchar_t* const kNumberedDevices[] = {L"COM", L"LPT"};

// The numbers of the numbered devices: 0 to 9 (Windows 10 and 11 also reserve COM0 and
// LPT0) and the superscript digits one, two and three, in whatever byte the code page
// spells them (0xB9, 0xB2, 0xB3 in 1252).
bool IsDeviceNumber(wchar_t c) {
  return (c >= L'0' && c <= L'9') || c == L'\x00B9' || c == L'\x00B2' || c == L'\x00B3';
}

// The stem compared as the system compares it: in wide characters.
bool IsDeviceName(const char* pszName) {
  const size_t n = DeviceStemLength(pszName);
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

size_t DeviceStemLength(const char* pszName) {
  if (!pszName) return 0;
  size_t n = std::strcspn(pszName, ".");
  while (n > 0 && pszName[n - 1] == ' ') --n;
  return n;
}

NameCause CheckFileName(const char* pszName) {
  if (!pszName || !*pszName) return NameCause::kEmpty;
  for (const char* p = pszName; *p; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    // In a double-byte code page the second byte of a character may be a backslash's
    // byte; it belongs to the character.
    if (IsDBCSLeadByte(c) && p[1]) {
      ++p;
      continue;
    }
    if (std::strchr(kLeavesFolder, c)) return NameCause::kLeavesFolder;
    if (c < 0x20 || std::strchr(kRefused, c)) return NameCause::kRefusedCharacter;
  }
  const char last = pszName[std::strlen(pszName) - 1];
  // Also covers "." and "..".
  if (last == '.' || last == ' ') return NameCause::kStripped;
  return IsDeviceName(pszName) ? NameCause::kDevice : NameCause::kPlain;
}

}  // namespace wallrules
