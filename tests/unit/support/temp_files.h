// The file library's temporary files: each write goes to one in the target's folder and
// is renamed over the target when complete. Tests check that none is left behind.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "dir_listing.h"

namespace support {

// Temporaries of the file library in dir: the writer's own "~qfw*.tmp", and "qf~*.tmp"
// as an earlier writer named them (the end-to-end tests list the same in e2esupport.py).
// Full paths.
inline std::vector<std::string> WriterTemporaries(const std::string& dir) {
  std::vector<std::string> found = FilesMatching(dir, "~qfw*.tmp");
  const std::vector<std::string> earlier = FilesMatching(dir, "qf~*.tmp");
  found.insert(found.end(), earlier.begin(), earlier.end());
  return found;
}

// Whether the temporary at path is one of this process's writes: its name holds the
// writer's process id in 8 hex digits after "~qfw".
inline bool IsThisProcesssTemporary(const std::string& path) {
  const size_t slash = path.find_last_of("\\/");
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.size() < 12 || _strnicmp(name.c_str(), "~qfw", 4) != 0) return false;
  char szPid[9];
  wsprintfA(szPid, "%08lX", static_cast<unsigned long>(GetCurrentProcessId()));
  return _strnicmp(name.c_str() + 4, szPid, 8) == 0;
}

// The temporaries of this process's writes in dir that no writer holds any more, deleted
// so that no later test counts them again. Another test program writing in the same
// folder at the moment (the test programs run side by side in one prefix) has its own:
// one that it holds open cannot be deleted, and one that it is about to delete after a
// failed write lies closed for a moment, so only this process's are judged.
inline std::vector<std::string> TemporariesLeftBehind(const std::string& dir) {
  std::vector<std::string> left;
  for (const std::string& path : WriterTemporaries(dir)) {
    if (IsThisProcesssTemporary(path) && DeleteFileA(path.c_str())) left.push_back(path);
  }
  return left;
}

}  // namespace support
