// The least a durable replacement of a file can do, as the floor of the library's atomic
// writes: a new temporary file beside the target, one write, a flush, and the temporary
// put in the target's place. Three ways of putting it there, each atomic and each after
// the flush, of which the floor is the fastest in the same rounds:
// - closed, then MoveFileEx with MOVEFILE_WRITE_THROUGH (the floor before);
// - closed, then MoveFileEx without it (the data is on the disk already);
// - renamed over the target while still open (SetFileInformationByHandle), then closed.
#pragma once
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace bench {

namespace write_floors {

// The temporary, written once and flushed; null when it cannot be had.
inline HANDLE WriteTemporary(const std::string& temp, DWORD dwAccess, DWORD dwDisposition, const std::vector<BYTE>& bytes) {
  HANDLE h = CreateFileA(temp.c_str(), dwAccess, 0, nullptr, dwDisposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return nullptr;
  DWORD done = 0;
  if (!WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr) || done != bytes.size() ||
      !FlushFileBuffers(h)) {
    CloseHandle(h);
    DeleteFileA(temp.c_str());
    return nullptr;
  }
  return h;
}

inline bool MovedAfterClose(const std::string& dir, const std::string& target, const std::vector<BYTE>& bytes, DWORD dwFlags) {
  const std::string temp = dir + "\\bench-floor.tmp";
  HANDLE h = WriteTemporary(temp, GENERIC_WRITE, CREATE_ALWAYS, bytes);
  if (!h) return false;
  return CloseHandle(h) && MoveFileExA(temp.c_str(), target.c_str(), dwFlags);
}

inline bool MoveWriteThrough(const std::string& dir, const std::string& target, const std::vector<BYTE>& bytes) {
  return MovedAfterClose(dir, target, bytes, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
}

inline bool Move(const std::string& dir, const std::string& target, const std::vector<BYTE>& bytes) {
  return MovedAfterClose(dir, target, bytes, MOVEFILE_REPLACE_EXISTING);
}

inline bool RenameOpen(const std::string& dir, const std::string& target, const std::vector<BYTE>& bytes) {
  const std::string temp = dir + "\\bench-floor.tmp";
  DeleteFileA(temp.c_str());
  HANDLE h = WriteTemporary(temp, GENERIC_WRITE | DELETE, CREATE_NEW, bytes);
  if (!h) return false;
  std::wstring wide(target.size() + 1, L'\0');
  const int n = MultiByteToWideChar(CP_ACP, 0, target.c_str(), -1, wide.data(), static_cast<int>(wide.size()));
  std::vector<BYTE> buffer(sizeof(FILE_RENAME_INFO) + wide.size() * sizeof(WCHAR), 0);
  auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  info->ReplaceIfExists = TRUE;
  info->FileNameLength = static_cast<DWORD>((n > 0 ? n - 1 : 0) * sizeof(WCHAR));
  std::memcpy(info->FileName, wide.data(), info->FileNameLength);
  const bool ok = n > 0 && SetFileInformationByHandle(h, FileRenameInfo, info, static_cast<DWORD>(buffer.size()));
  CloseHandle(h);
  if (!ok) DeleteFileA(temp.c_str());
  return ok;
}

// The replacement as the file library stages a BMP: the bytes in writes of a megabyte,
// the file's end first (rows arrive top-down, the file holds them bottom-up), each at its
// offset; with bSized the temporary is given its full length first; with bForward the
// writes go from the file's start instead. Flushed and renamed while open, as the
// fastest floor.
inline bool Staged(const std::string& dir, const std::string& target, const std::vector<BYTE>& bytes, bool bSized,
                   bool bForward = false) {
  const std::string temp = dir + "\\bench-staged.tmp";
  DeleteFileA(temp.c_str());
  HANDLE h = CreateFileA(temp.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  bool ok = true;
  LARGE_INTEGER at;
  if (bSized) {
    at.QuadPart = static_cast<LONGLONG>(bytes.size());
    ok = SetFilePointerEx(h, at, nullptr, FILE_BEGIN) && SetEndOfFile(h);
  }
  constexpr size_t kStage = 1 << 20;
  for (size_t k = 0; ok && k * kStage < bytes.size(); ++k) {
    const size_t n = (bytes.size() + kStage - 1) / kStage;
    const size_t piece = bForward ? k : n - 1 - k;
    const size_t from = piece * kStage, end = std::min(bytes.size(), from + kStage);
    at.QuadPart = static_cast<LONGLONG>(from);
    DWORD done = 0;
    ok = SetFilePointerEx(h, at, nullptr, FILE_BEGIN) &&
         WriteFile(h, bytes.data() + from, static_cast<DWORD>(end - from), &done, nullptr) && done == end - from;
  }
  ok = ok && FlushFileBuffers(h);
  std::wstring wide(target.size() + 1, L'\0');
  const int n = MultiByteToWideChar(CP_ACP, 0, target.c_str(), -1, wide.data(), static_cast<int>(wide.size()));
  std::vector<BYTE> buffer(sizeof(FILE_RENAME_INFO) + wide.size() * sizeof(WCHAR), 0);
  auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  info->ReplaceIfExists = TRUE;
  info->FileNameLength = static_cast<DWORD>((n > 0 ? n - 1 : 0) * sizeof(WCHAR));
  std::memcpy(info->FileName, wide.data(), info->FileNameLength);
  ok = ok && n > 0 && SetFileInformationByHandle(h, FileRenameInfo, info, static_cast<DWORD>(buffer.size()));
  CloseHandle(h);
  if (!ok) DeleteFileA(temp.c_str());
  return ok;
}

}  // namespace write_floors

using WriteFloorFn = bool (*)(const std::string& dir, const std::string& target, const std::vector<BYTE>& bytes);

struct WriteFloor {
  const char* pszName;  // a word, for figure names
  const char* pszLabel;
  WriteFloorFn pfn;
};

// The ways, the floor before first.
inline std::vector<WriteFloor> AtomicWriteFloors() {
  return {{"move_write_through", "closed, MoveFileEx write-through (the floor before)", write_floors::MoveWriteThrough},
          {"move", "closed, MoveFileEx", write_floors::Move},
          {"rename_open", "renamed while open", write_floors::RenameOpen}};
}

// The floor before, for the benchmarks that time one way only.
inline bool AtomicFloor(const std::string& dir, const std::string& target, const std::vector<BYTE>& bytes) {
  return write_floors::MoveWriteThrough(dir, target, bytes);
}

}  // namespace bench
