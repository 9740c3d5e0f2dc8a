// The current user's desktop settings as the tests see them: raw access to the values of
// "Control Panel\desktop", and a guard that puts back what a test changed.
#pragma once
#include <windows.h>

#include <optional>
#include <string>
#include <vector>

namespace desktop {

inline const char kKey[] = "Control Panel\\desktop";

// A value exactly as stored: its type and bytes, or nothing when it is missing.
struct RawValue {
  DWORD dwType = REG_SZ;
  std::vector<BYTE> data;
};

inline std::optional<RawValue> ReadRaw(const char* pszName) {
  HKEY hKey;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, kKey, 0, KEY_READ, &hKey) != ERROR_SUCCESS)
    return std::nullopt;
  RawValue v;
  DWORD cb = 0;
  std::optional<RawValue> result;
  if (RegQueryValueExA(hKey, pszName, nullptr, &v.dwType, nullptr, &cb) == ERROR_SUCCESS) {
    v.data.resize(cb);
    if (RegQueryValueExA(hKey, pszName, nullptr, &v.dwType, v.data.data(), &cb) ==
        ERROR_SUCCESS) {
      v.data.resize(cb);
      result = v;
    }
  }
  RegCloseKey(hKey);
  return result;
}

// False when the key could not be opened or the value not stored.
inline bool WriteRaw(const char* pszName, DWORD dwType, const void* pData, DWORD cb) {
  HKEY hKey;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &hKey,
                      nullptr) != ERROR_SUCCESS)
    return false;
  const bool bStored =
      RegSetValueExA(hKey, pszName, 0, dwType, static_cast<const BYTE*>(pData), cb) ==
      ERROR_SUCCESS;
  RegFlushKey(hKey);
  RegCloseKey(hKey);
  return bStored;
}

// Stores text with its NUL, as the system does.
inline bool WriteText(const char* pszName, const std::string& text) {
  return WriteRaw(pszName, REG_SZ, text.c_str(), static_cast<DWORD>(text.size() + 1));
}

inline void Remove(const char* pszName) {
  HKEY hKey;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, kKey, 0, KEY_SET_VALUE, &hKey) != ERROR_SUCCESS) return;
  RegDeleteValueA(hKey, pszName);
  RegCloseKey(hKey);
}

// The text of a value up to its NUL, or nothing when it is missing.
inline std::optional<std::string> ReadText(const char* pszName) {
  const std::optional<RawValue> v = ReadRaw(pszName);
  if (!v) return std::nullopt;
  std::string s(v->data.begin(), v->data.end());
  const size_t nul = s.find('\0');
  if (nul != std::string::npos) s.resize(nul);
  return s;
}

// Saves the values and the desktop colour that the module may change, and puts them
// back when it goes.
class SavedDesktop {
 public:
  SavedDesktop()
      : m_tile(ReadRaw("TileWallPaper")),
        m_style(ReadRaw("WallpaperStyle")),
        m_paper(ReadRaw("WallPaper")),
        m_pattern(ReadRaw("Pattern")),
        m_crBackground(GetSysColor(COLOR_BACKGROUND)) {}
  ~SavedDesktop() {
    // The system's own copy of the wallpaper first, then the exact values.
    std::string paper = m_paper ? std::string(m_paper->data.begin(), m_paper->data.end()) : "";
    paper = paper.c_str();
    SystemParametersInfoA(SPI_SETDESKWALLPAPER, 0, paper.data(), SPIF_UPDATEINIFILE);
    Restore("TileWallPaper", m_tile);
    Restore("WallpaperStyle", m_style);
    Restore("WallPaper", m_paper);
    Restore("Pattern", m_pattern);
    const INT nElement = COLOR_BACKGROUND;
    SetSysColors(1, &nElement, &m_crBackground);
  }
  SavedDesktop(const SavedDesktop&) = delete;
  SavedDesktop& operator=(const SavedDesktop&) = delete;

 private:
  static void Restore(const char* pszName, const std::optional<RawValue>& v) {
    if (v)
      WriteRaw(pszName, v->dwType, v->data.data(), static_cast<DWORD>(v->data.size()));
    else
      Remove(pszName);
  }

  std::optional<RawValue> m_tile;
  std::optional<RawValue> m_style;
  std::optional<RawValue> m_paper;
  std::optional<RawValue> m_pattern;
  COLORREF m_crBackground;
};

}  // namespace desktop
