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

// The temporaries in dir that no writer holds any more, deleted so that no later test
// counts them again. A write still running in another test program holds its
// temporary open without delete sharing, so it is not counted.
inline std::vector<std::string> TemporariesLeftBehind(const std::string& dir) {
  std::vector<std::string> left;
  for (const std::string& path : WriterTemporaries(dir)) {
    if (DeleteFileA(path.c_str())) left.push_back(path);
  }
  return left;
}

}  // namespace support
