// The exported SetWallPaper, loaded as a host loads it, and the desktop values that an
// apply changes, put back when a benchmark ends.
#pragma once
#include <windows.h>

#include <string>

#include "q32base.h"
#include "wallpaper_plugin.h"

namespace bench {

typedef int(__cdecl* SetWallPaperFn)(HWND, const char*, HBUF32, HPALETTE, int, const char*,
                                     WALLPAPERPARAMS*);

// SetWallPaper of wallpaper.dll, which stays loaded; null when either cannot be had.
inline SetWallPaperFn LoadSetWallPaper() {
  HMODULE hModule = LoadLibraryA("wallpaper.dll");
  return hModule ? reinterpret_cast<SetWallPaperFn>(
                       reinterpret_cast<void*>(GetProcAddress(hModule, "SetWallPaper")))
                 : nullptr;
}

// "TileWallPaper", "WallpaperStyle" and "WallPaper" as they were, or their absence, restored on the way out.
class DesktopValues {
 public:
  DesktopValues() {
    for (Value& v : m_values) {
      char text[MAX_PATH] = "";
      DWORD cb = sizeof text;
      v.bPresent = RegGetValueA(HKEY_CURRENT_USER, kDesktopKey, v.pszName, RRF_RT_REG_SZ,
                                nullptr, text, &cb) == ERROR_SUCCESS;
      v.text = text;
    }
  }
  ~DesktopValues() {
    HKEY hKey;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kDesktopKey, 0, KEY_SET_VALUE, &hKey) != ERROR_SUCCESS)
      return;
    for (const Value& v : m_values) {
      if (v.bPresent)
        RegSetValueExA(hKey, v.pszName, 0, REG_SZ, reinterpret_cast<const BYTE*>(v.text.c_str()),
                       static_cast<DWORD>(v.text.size() + 1));
      else
        RegDeleteValueA(hKey, v.pszName);
    }
    RegCloseKey(hKey);
  }
  DesktopValues(const DesktopValues&) = delete;
  DesktopValues& operator=(const DesktopValues&) = delete;

 private:
  static constexpr const char* kDesktopKey = "Control Panel\\desktop";
  struct Value {
    const char* pszName;
    bool bPresent = false;
    std::string text;
  };
  Value m_values[3] = {
      {"TileWallPaper", false, {}}, {"WallpaperStyle", false, {}}, {"WallPaper", false, {}}};
};

}  // namespace bench
