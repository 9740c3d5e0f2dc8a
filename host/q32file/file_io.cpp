// Whole-file reads and atomic replacement.
#include "file_io.h"

#include <algorithm>
#include <new>

#include "image.h"

namespace qf {
namespace {

// A 32-bit DWORD count must not overflow, and larger single calls gain nothing.
constexpr size_t kIoChunk = 16u << 20;

std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.find_last_of("\\/:");
  if (slash == std::string::npos) return ".";
  std::string dir = path.substr(0, slash + 1);
  // Keep the separator of a root ("C:\"), drop it elsewhere.
  if (dir.size() > 1 && (dir.back() == '\\' || dir.back() == '/') && dir[dir.size() - 2] != ':') dir.pop_back();
  return dir;
}

}  // namespace

bool ReadWholeFile(const char* pszPath, std::vector<uint8_t>& out) {
  HANDLE h = CreateFileA(pszPath, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                         FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  bool ok = false;
  LARGE_INTEGER size;
  if (GetFileSizeEx(h, &size) && size.QuadPart >= 0 && static_cast<uint64_t>(size.QuadPart) <= kMaxFileBytes) {
    try {
      out.resize(static_cast<size_t>(size.QuadPart));
      size_t got = 0;
      ok = true;
      while (got < out.size()) {
        DWORD done = 0;
        const DWORD want = static_cast<DWORD>(std::min(out.size() - got, kIoChunk));
        if (!ReadFile(h, out.data() + got, want, &done, nullptr)) {
          ok = false;
          break;
        }
        if (done == 0) break;
        got += done;
      }
      // A file that shrank while it was read is taken as it was read.
      out.resize(got);
    } catch (const std::bad_alloc&) {
      ok = false;
    }
  }
  CloseHandle(h);
  return ok;
}

AtomicFile::~AtomicFile() {
  if (m_hFile != INVALID_HANDLE_VALUE) CloseHandle(m_hFile);
  if (!m_temp.empty() && !m_bCommitted) DeleteFileA(m_temp.c_str());
}

bool AtomicFile::Open(const char* pszTarget) {
  if (!pszTarget || !*pszTarget || !m_temp.empty()) return false;
  m_target = pszTarget;
  char temp[MAX_PATH];
  // GetTempFileName creates the file, so no one else can take the name; it fails when
  // the directory does not exist.
  if (!GetTempFileNameA(DirectoryOf(m_target).c_str(), "qf~", 0, temp)) return false;
  m_temp = temp;
  m_hFile = CreateFileA(temp, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  return m_hFile != INVALID_HANDLE_VALUE;
}

bool AtomicFile::WriteAt(uint64_t offset, const void* p, size_t n) {
  if (m_hFile == INVALID_HANDLE_VALUE) return false;
  const bool cut = offset + n > m_nFailBeyond;
  if (cut) n = offset < m_nFailBeyond ? static_cast<size_t>(m_nFailBeyond - offset) : 0;
  LARGE_INTEGER at;
  at.QuadPart = static_cast<LONGLONG>(offset);
  if (!SetFilePointerEx(m_hFile, at, nullptr, FILE_BEGIN)) return false;
  const auto* bytes = static_cast<const uint8_t*>(p);
  while (n > 0) {
    DWORD done = 0;
    const DWORD want = static_cast<DWORD>(std::min(n, kIoChunk));
    if (!WriteFile(m_hFile, bytes, want, &done, nullptr) || done != want) return false;
    bytes += done;
    n -= done;
  }
  return !cut;
}

bool AtomicFile::Commit() {
  if (m_hFile == INVALID_HANDLE_VALUE || m_bCommitted) return false;
  const bool flushed = FlushFileBuffers(m_hFile) != 0;
  const bool closed = CloseHandle(m_hFile) != 0;
  m_hFile = INVALID_HANDLE_VALUE;
  if (!flushed || !closed) return false;
  if (!MoveFileExA(m_temp.c_str(), m_target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return false;
  }
  m_bCommitted = true;
  return true;
}

}  // namespace qf
