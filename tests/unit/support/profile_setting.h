// Keys of the profile files in the Windows directory (the host's configuration): read
// telling a missing key from an empty one, and saved for the length of a test, then put
// back exactly: their text, or their absence.
#pragma once
#include <windows.h>

#include <string>

namespace support {

// The key's text in *pText; false, with *pText empty, when the key is missing.
inline bool ReadProfileString(const std::string& section, const std::string& key,
                              const std::string& file, std::string* pText) {
  // A default no profile holds tells a missing key from an empty one.
  static const char kMissing[] = "\x01";
  char text[1024] = "";
  GetPrivateProfileStringA(section.c_str(), key.c_str(), kMissing, text, sizeof text,
                           file.c_str());
  *pText = text;
  if (*pText != kMissing) return true;
  pText->clear();
  return false;
}

class SavedProfileString {
 public:
  SavedProfileString(const char* pszSection, const char* pszKey, const char* pszFile)
      : m_section(pszSection), m_key(pszKey), m_file(pszFile),
        m_bPresent(ReadProfileString(m_section, m_key, m_file, &m_saved)) {}
  ~SavedProfileString() {
    WritePrivateProfileStringA(m_section.c_str(), m_key.c_str(),
                               m_bPresent ? m_saved.c_str() : nullptr, m_file.c_str());
  }
  SavedProfileString(const SavedProfileString&) = delete;
  SavedProfileString& operator=(const SavedProfileString&) = delete;

 private:
  std::string m_section;
  std::string m_key;
  std::string m_file;
  std::string m_saved;
  bool m_bPresent;
};

}  // namespace support
