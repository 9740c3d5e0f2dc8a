// Internal to q32File: whole-file reads and atomic replacement of a file.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace qf {

// Reads the file into out; false when it cannot be opened or read, or exceeds the size
// limit.
bool ReadWholeFile(const char* pszPath, std::vector<uint8_t>& out);

// A new file that replaces its target only when complete: written as a temporary file in
// the target's directory, flushed, then moved over the target. Until Commit succeeds the
// target is untouched, and a file that is not committed is deleted.
class AtomicFile {
 public:
  AtomicFile() = default;
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // Creates the temporary file; false when the directory does not exist or is not
  // writable.
  bool Open(const char* pszTarget);
  bool WriteAt(uint64_t offset, const void* p, size_t n);
  // Flushes, closes and moves the file over the target.
  bool Commit();
  // Writes that reach beyond the first n bytes of the file write up to there and fail, as
  // a disk that fills up would (the test surface's injected failure).
  void FailBeyond(uint64_t n) { m_nFailBeyond = n; }

 private:
  std::string m_target;
  std::string m_temp;
  HANDLE m_hFile = INVALID_HANDLE_VALUE;
  bool m_bCommitted = false;
  uint64_t m_nFailBeyond = UINT64_MAX;
};

}  // namespace qf
