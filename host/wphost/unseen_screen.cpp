#include "unseen_screen.h"

#include <windows.h>

#include <cstdlib>

#include "owned_handle.h"

namespace {

// A program started with "explorer /desktop=NAME" or on such a desktop runs on the desktop
// NAME; the plain desktop is "Default", a virtual one only where the prefix says so.
bool OnVirtualDesktop() {
  char szName[256] = "";
  DWORD cbNeeded = 0;
  if (!GetUserObjectInformationA(GetThreadDesktop(GetCurrentThreadId()), UOI_NAME, szName,
                                 sizeof szName, &cbNeeded))
    return false;
  if (lstrcmpiA(szName, "Default") != 0) return true;
  HKEY hKey = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Wine\\Explorer", 0, KEY_READ, &hKey) != ERROR_SUCCESS)
    return false;
  const COwnedKey key(hKey);
  return RegQueryValueExA(hKey, "Desktop", nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

}  // namespace

std::string UnseenScreenProblem() {
  const char* pszScreen = std::getenv("WP_PRIVATE_SCREEN");
  if (!pszScreen || !*pszScreen || OnVirtualDesktop()) return "";
  return std::string("the window would show on the private screen ") + pszScreen +
         " that scripts/wine-run started, since DISPLAY is not set, where nobody can see or "
         "answer it; set DISPLAY to a screen you see, or use scripts/show";
}
