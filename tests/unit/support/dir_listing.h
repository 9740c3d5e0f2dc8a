// The files of a folder whose names match a wildcard pattern, as full paths.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

namespace support {

// Files in dir matching pszPattern ("*wpname*", "~qfw*.tmp"); none where dir is missing.
inline std::vector<std::string> FilesMatching(const std::string& dir, const char* pszPattern) {
  std::vector<std::string> found;
  WIN32_FIND_DATAA data;
  const HANDLE hFind = FindFirstFileA((dir + "\\" + pszPattern).c_str(), &data);
  if (hFind == INVALID_HANDLE_VALUE) return found;
  do {
    found.push_back(dir + "\\" + data.cFileName);
  } while (FindNextFileA(hFind, &data));
  FindClose(hFind);
  return found;
}

}  // namespace support
