#include "wallrules/narrow_path.h"

#include <cwchar>
#include <vector>

#include "wallrules/narrow_path_testing.h"

namespace wallrules {
namespace {

// The short-form lookup; the test surface may put another in its place.
DWORD(WINAPI* g_pfnShortPathLookup)(LPCWSTR, LPWSTR, DWORD) = GetShortPathNameW;

}  // namespace

bool SpellInAnsiCodePage(const wchar_t* pwszText, char* pszOut, int cbOut) {
  if (!pszOut || cbOut <= 0) return false;
  pszOut[0] = '\0';
  if (!pwszText) return false;
  // A system whose ANSI code page is UTF-8 spells everything, and takes neither flags nor
  // a used-default answer for it.
  const UINT nCodePage = GetACP();
  const bool bUtf8 = nCodePage == CP_UTF8;
  BOOL bReplaced = FALSE;
  const int cb = WideCharToMultiByte(CP_ACP, bUtf8 ? 0 : WC_NO_BEST_FIT_CHARS, pwszText, -1, pszOut,
                                     cbOut, nullptr, bUtf8 ? nullptr : &bReplaced);
  if (cb <= 0 || bReplaced) {
    pszOut[0] = '\0';
    return false;
  }
  // Some code pages map several characters onto one spelling without calling it a
  // replacement; only a text that converts back unchanged names the same file.
  const size_t n = std::wcslen(pwszText) + 1;
  std::vector<wchar_t> back(n + 1);
  const int cch =
      MultiByteToWideChar(CP_ACP, 0, pszOut, -1, back.data(), static_cast<int>(back.size()));
  if (cch != static_cast<int>(n) || std::wcscmp(back.data(), pwszText) != 0) {
    pszOut[0] = '\0';
    return false;
  }
  return true;
}

bool SpellShortFormInAnsiCodePage(const wchar_t* pwszPath, char* pszOut, int cbOut) {
  if (!pszOut || cbOut <= 0) return false;
  pszOut[0] = '\0';
  if (!pwszPath) return false;
  wchar_t wszShort[MAX_PATH];
  const DWORD cch = g_pfnShortPathLookup(pwszPath, wszShort, MAX_PATH);
  if (cch == 0 || cch >= MAX_PATH) return false;
  return SpellInAnsiCodePage(wszShort, pszOut, cbOut);
}

bool WidenFromAnsiCodePage(const char* pszText, wchar_t* pwszOut, int cchOut) {
  if (!pwszOut || cchOut <= 0) return false;
  pwszOut[0] = L'\0';
  if (!pszText) return false;
  if (MultiByteToWideChar(CP_ACP, 0, pszText, -1, pwszOut, cchOut) > 0) return true;
  pwszOut[0] = L'\0';
  return false;
}

void TestReplaceShortPathLookup(DWORD(WINAPI* pfn)(LPCWSTR, LPWSTR, DWORD)) {
  g_pfnShortPathLookup = pfn ? pfn : GetShortPathNameW;
}

}  // namespace wallrules
