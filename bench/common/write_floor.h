// The least a durable replacement of a file can do, as the floor of the library's atomic
// writes: a new temporary file beside the target, one write, a flush, and a move over the
// target.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

namespace bench {

inline bool AtomicFloor(const std::string& dir, const std::string& target, const std::vector<BYTE>& bytes) {
  const std::string temp = dir + "\\bench-floor.tmp";
  HANDLE h = CreateFileA(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD done = 0;
  bool ok = WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr) && done == bytes.size();
  ok = FlushFileBuffers(h) && ok;
  ok = CloseHandle(h) && ok;
  return ok && MoveFileExA(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
}

}  // namespace bench
