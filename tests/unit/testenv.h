// Helpers shared by the test programs.
#pragma once
#include <windows.h>

#include <cstdlib>
#include <string>

namespace testenv {

// A Unix path as Wine's Z: drive sees it.
inline std::string WinPath(const std::string& unixPath) {
  std::string out = "Z:";
  for (char c : unixPath) out += (c == '/') ? '\\' : c;
  return out;
}

// The build tree and source tree, passed by ctest; "." and ".." when run by hand.
inline std::string BinaryDir() {
  const char* p = std::getenv("WP_BINARY_DIR");
  return p ? WinPath(p) : std::string(".");
}
inline std::string SourceDir() {
  const char* p = std::getenv("WP_SOURCE_DIR");
  return p ? WinPath(p) : std::string("..");
}

inline std::string WindowsDir() {
  char dir[MAX_PATH];
  GetWindowsDirectoryA(dir, MAX_PATH);
  return dir;
}

}  // namespace testenv
