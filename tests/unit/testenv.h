// Paths and files for the test programs.
#pragma once
#include <windows.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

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

inline bool FileExists(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// A file's bytes; none when it cannot be read.
inline std::vector<BYTE> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<BYTE>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces the file with the bytes.
inline void WriteBytes(const std::string& path, const BYTE* p, size_t n) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(p), static_cast<std::streamsize>(n));
}
inline void WriteBytes(const std::string& path, const std::vector<BYTE>& bytes) {
  WriteBytes(path, bytes.data(), bytes.size());
}
// The same with the bytes of a text.
inline void WriteText(const std::string& path, const std::string& text) {
  WriteBytes(path, reinterpret_cast<const BYTE*>(text.data()), text.size());
}

}  // namespace testenv
