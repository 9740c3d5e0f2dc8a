// Internal to q32File: file reads, whole or in chunks, and atomic replacement of a file.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "owned_handle.h"

namespace qf {

// True when pszName (a name, no directory) is one that AtomicFile gives its temporaries.
bool IsWriterTemporaryName(const char* pszName);

// Deletes the writer's temporaries in directory that can be deleted, that is those that
// no live writer holds open; returns how many went.
int SweepWriterTemporaries(const std::string& directory);

// How long Commit waits for a target that another program holds open: twice the
// longest hold measured here, the system loading a 9000 x 9000 wallpaper (0.9 s under
// Wine 8; a screen-sized one takes under 50 ms), and short enough for a caller whose
// host waits for it under the wait cursor.
constexpr DWORD kReplaceWaitMs = 2000;

// Reads the file into out; false when it cannot be opened or read, or exceeds the size
// limit, with the thread's last error saying why (ERROR_NOT_ENOUGH_MEMORY for the limit
// and for memory that runs out).
bool ReadWholeFile(const char* pszPath, std::vector<uint8_t>& out);

// Reads up to n bytes from the file's position into p, in calls of a size the system
// takes; fewer only where the file ends. *pcbRead receives what was read; false when a
// read fails.
bool ReadFileChunks(HANDLE h, uint8_t* p, size_t n, size_t* pcbRead);

// A new file that replaces its target only when complete: written as a temporary file in
// the target's directory, flushed, then renamed over the target. Until Commit succeeds
// the target is untouched, and a file that is not committed is deleted.
//
// The temporaries have a name of their own, "~qfw" and 16 hex digits and ".tmp", and are
// held open from creation to the rename (which goes through the open handle), sharing
// reading but not deletion: a writer killed midway leaves its temporary closed and
// deletable, while one still being written cannot be deleted. Before each write the
// temporaries in the target's directory are deleted: what can be deleted belongs to no
// live writer. The handle is closed as soon as the rename is done, so a reader that shares
// writing and deletion is never refused the new file, and one that shares only reading
// is refused only between the rename and that close.
//
// A target that another program holds open cannot be replaced (on Windows while the
// holder does not share deletion, under Wine whatever it shares): the system loading
// the wallpaper, a viewer, an indexer or a virus scanner each hold a fresh file for a
// moment. Commit then tries again until kReplaceWaitMs have passed, unless the refusal
// comes from the rights on the file, which no holder explains: then it fails at once
// with ERROR_ACCESS_DENIED.
class AtomicFile {
 public:
  AtomicFile() = default;
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // Deletes the temporaries that no live writer holds, then creates this write's; false
  // when the directory does not exist or is not writable.
  bool Open(const char* pszTarget);
  bool WriteAt(uint64_t offset, const void* p, size_t n);
  // Flushes the file, renames it over the target and closes it; waits for a target that
  // is held open, up to kReplaceWaitMs, but not for one that the rights refuse.
  bool Commit();
  // Writes that reach beyond the first n bytes of the file write up to there and fail, as
  // a disk that fills up would (the test surface's injected failure).
  void FailBeyond(uint64_t n) { m_nFailBeyond = n; }
  // Why the last step failed: the system's error code (ERROR_ACCESS_DENIED where the
  // folder or the rights on the target refuse the file), ERROR_DISK_FULL for the injected
  // failure, and ERROR_SHARING_VIOLATION for a target still held when the wait ran out.
  DWORD Error() const { return m_dwError; }

 private:
  std::string m_target;
  std::string m_temp;
  COwnedFile m_file;
  bool m_bCommitted = false;
  uint64_t m_nFailBeyond = UINT64_MAX;
  DWORD m_dwError = ERROR_SUCCESS;
};

}  // namespace qf
