// Whole-file reads and atomic replacement.
#include "file_io.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "image.h"

namespace qf {
namespace {

class FileHandle {
 public:
  explicit FileHandle(HANDLE h) : m_h(h) {}
  ~FileHandle() { Close(); }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  bool Valid() const { return m_h != INVALID_HANDLE_VALUE; }
  HANDLE Get() const { return m_h; }
  bool Close() {
    if (!Valid()) return true;
    const bool ok = CloseHandle(m_h) != 0;
    m_h = INVALID_HANDLE_VALUE;
    return ok;
  }

 private:
  HANDLE m_h;
};

// A temporary file that is deleted unless it was moved into place.
class TempFile {
 public:
  explicit TempFile(std::string path) : m_path(std::move(path)) {}
  ~TempFile() {
    if (!m_bCommitted) DeleteFileA(m_path.c_str());
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  const char* Path() const { return m_path.c_str(); }
  void Committed() { m_bCommitted = true; }

 private:
  std::string m_path;
  bool m_bCommitted = false;
};

// Larger single writes gain nothing and a 32-bit DWORD count must not overflow.
constexpr DWORD kWriteChunk = 16u << 20;

bool WriteAll(HANDLE h, const uint8_t* p, size_t n) {
  while (n > 0) {
    const DWORD want = static_cast<DWORD>(std::min<size_t>(n, kWriteChunk));
    DWORD done = 0;
    if (!WriteFile(h, p, want, &done, nullptr) || done != want) return false;
    p += done;
    n -= done;
  }
  return true;
}

std::string DirectoryOf(const char* pszPath) {
  const char* end = nullptr;
  for (const char* p = pszPath; *p; ++p) {
    if (*p == '\\' || *p == '/' || *p == ':') end = p + 1;
  }
  if (!end) return ".";
  std::string dir(pszPath, end);
  // "C:" alone means the drive's current directory; keep the colon, drop a trailing slash
  // only where the directory is not a root.
  if (dir.size() > 1 && (dir.back() == '\\' || dir.back() == '/') && dir[dir.size() - 2] != ':') {
    dir.pop_back();
  }
  return dir;
}

}  // namespace

bool ReadWholeFile(const char* pszPath, std::vector<uint8_t>& out) {
  FileHandle file(CreateFileA(pszPath, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!file.Valid()) return false;
  LARGE_INTEGER size;
  if (!GetFileSizeEx(file.Get(), &size) || size.QuadPart < 0 ||
      static_cast<uint64_t>(size.QuadPart) > kMaxFileBytes) {
    return false;
  }
  try {
    out.resize(static_cast<size_t>(size.QuadPart));
  } catch (const std::bad_alloc&) {
    return false;
  }
  size_t got = 0;
  while (got < out.size()) {
    const DWORD want = static_cast<DWORD>(std::min<size_t>(out.size() - got, kWriteChunk));
    DWORD done = 0;
    if (!ReadFile(file.Get(), out.data() + got, want, &done, nullptr)) return false;
    if (done == 0) break;
    got += done;
  }
  // A file that shrank while being read is taken as it was read.
  out.resize(got);
  return true;
}

bool ReplaceFileAtomically(const char* pszPath, const std::vector<uint8_t>& bytes, bool bFailPartway) {
  if (!pszPath || !*pszPath) return false;
  char tempPath[MAX_PATH];
  // GetTempFileName creates the file, so the name cannot be taken by someone else; it
  // fails when the directory does not exist.
  if (!GetTempFileNameA(DirectoryOf(pszPath).c_str(), "qf~", 0, tempPath)) return false;
  TempFile temp(tempPath);
  {
    FileHandle file(CreateFileA(temp.Path(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.Valid()) return false;
    if (bFailPartway) {
      WriteAll(file.Get(), bytes.data(), bytes.size() / 2);
      return false;
    }
    if (!WriteAll(file.Get(), bytes.data(), bytes.size())) return false;
    if (!FlushFileBuffers(file.Get())) return false;
    if (!file.Close()) return false;
  }
  if (!MoveFileExA(temp.Path(), pszPath, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return false;
  }
  temp.Committed();
  return true;
}

}  // namespace qf
