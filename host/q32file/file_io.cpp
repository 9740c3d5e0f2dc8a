// File reads, whole or in chunks, and atomic replacement.
#include "file_io.h"

#include <algorithm>
#include <atomic>
#include <cstring>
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

// The temporaries' names: the prefix, 16 hex digits (the writer's process id and a
// number of that process) and the suffix.
const char kTempPrefix[] = "~qfw";
const char kTempSuffix[] = ".tmp";
constexpr size_t kTempDigits = 16;

// Numbers of this process's temporaries. It starts at a value of its own, so that a
// process that gets the id of a dead writer does not try that writer's names first.
std::atomic<uint32_t> g_nNextTemp{GetTickCount() * 2654435761u};

std::string TemporaryPath(const std::string& dir, uint32_t n) {
  char name[sizeof kTempPrefix + kTempDigits + sizeof kTempSuffix];
  wsprintfA(name, "%s%08lX%08lX%s", kTempPrefix, static_cast<unsigned long>(GetCurrentProcessId()),
            static_cast<unsigned long>(n), kTempSuffix);
  const char last = dir.empty() ? '\\' : dir.back();
  return (last == '\\' || last == '/' || last == ':') ? dir + name : dir + "\\" + name;
}

// Renames the open file h to target, replacing what is there: no moment passes in
// which the file is closed under its temporary name.
bool RenameOpenFile(HANDLE h, const std::string& target) {
  const int nChars = MultiByteToWideChar(CP_ACP, 0, target.c_str(), -1, nullptr, 0);
  if (nChars <= 1) {
    SetLastError(ERROR_INVALID_NAME);
    return false;
  }
  const size_t cbName = static_cast<size_t>(nChars) * sizeof(WCHAR);
  std::vector<uint8_t> buffer(sizeof(FILE_RENAME_INFO) + cbName, 0);
  auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  info->ReplaceIfExists = TRUE;
  info->RootDirectory = nullptr;
  info->FileNameLength = static_cast<DWORD>(cbName - sizeof(WCHAR));
  MultiByteToWideChar(CP_ACP, 0, target.c_str(), -1, info->FileName, nChars);
  return SetFileInformationByHandle(h, FileRenameInfo, info, static_cast<DWORD>(buffer.size())) != 0;
}

// A rename over target that failed with dwError may succeed once another program lets
// go of the file: a sharing or access conflict on a plain, writable file. A directory or
// a read-only file in the way refuses it for good, and so does a folder that refuses it
// when no file is there.
bool MayBeHeldOpen(const std::string& target, DWORD dwError) {
  if (dwError != ERROR_ACCESS_DENIED && dwError != ERROR_SHARING_VIOLATION) return false;
  const DWORD dwAttributes = GetFileAttributesA(target.c_str());
  return dwAttributes != INVALID_FILE_ATTRIBUTES &&
         !(dwAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY));
}

// True when this process's rights on the file refuse changing it, whoever holds it: its
// attributes cannot be written, not even as they are. On Windows that is the right to
// write them, which a file one may replace grants; where the system keeps Unix modes
// (Wine), only the file's owner may, as only the owner may replace another's file in a
// folder that everyone may write. A refusal of access that this explains waits for
// nobody. The check opens the file for its attributes alone, which no holder's sharing
// refuses and which refuses no reader.
bool RightsRefuseChanging(const std::string& path) {
  const COwnedFile file(CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return GetLastError() == ERROR_ACCESS_DENIED;
  FILE_BASIC_INFO info = {};
  if (!GetFileInformationByHandleEx(file.Get(), FileBasicInfo, &info, sizeof info)) return false;
  // Times of 0 stay as they are; the attributes are written as they stand.
  FILE_BASIC_INFO same = {};
  same.FileAttributes = info.FileAttributes;
  if (SetFileInformationByHandle(file.Get(), FileBasicInfo, &same, sizeof same)) return false;
  return GetLastError() == ERROR_ACCESS_DENIED;
}

// The pauses between tries: 1 to 5 ms, in turn. A holder that opens the file again and
// again leaves gaps of a few milliseconds; pauses of one length could fall in step with
// its rhythm and miss every gap.
constexpr DWORD kPauseSteps = 5;

}  // namespace

bool IsWriterTemporaryName(const char* pszName) {
  if (!pszName) return false;
  const size_t nPrefix = sizeof kTempPrefix - 1;
  const size_t nSuffix = sizeof kTempSuffix - 1;
  if (std::strlen(pszName) != nPrefix + kTempDigits + nSuffix) return false;
  if (_strnicmp(pszName, kTempPrefix, nPrefix) != 0) return false;
  if (_stricmp(pszName + nPrefix + kTempDigits, kTempSuffix) != 0) return false;
  for (size_t i = nPrefix; i < nPrefix + kTempDigits; ++i) {
    const char c = pszName[i];
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

int SweepWriterTemporaries(const std::string& directory) {
  const char last = directory.empty() ? '\\' : directory.back();
  const std::string dir = (last == '\\' || last == '/' || last == ':') ? directory : directory + "\\";
  WIN32_FIND_DATAA data;
  const COwnedFind search(FindFirstFileA((dir + kTempPrefix + "*" + kTempSuffix).c_str(), &data));
  if (!search) return 0;
  int nDeleted = 0;
  do {
    // The pattern also matches longer names, and short names: only the exact form is ours.
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || !IsWriterTemporaryName(data.cFileName)) continue;
    // A temporary that a live writer holds open cannot be deleted and stays.
    if (DeleteFileA((dir + data.cFileName).c_str())) ++nDeleted;
  } while (FindNextFileA(search.Get(), &data));
  return nDeleted;
}

bool ReadWholeFile(const char* pszPath, std::vector<uint8_t>& out) {
  const COwnedFile file(CreateFileA(pszPath, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!file) return false;
  const HANDLE h = file.Get();
  bool ok = false;
  LARGE_INTEGER size;
  if (!GetFileSizeEx(h, &size) || size.QuadPart < 0) return false;
  // A file beyond the limit, like one memory cannot hold, is out of memory.
  if (static_cast<uint64_t>(size.QuadPart) > kMaxFileBytes) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return false;
  }
  try {
    out.resize(static_cast<size_t>(size.QuadPart));
    size_t got = 0;
    ok = ReadFileChunks(h, out.data(), out.size(), &got);
    // A file that shrank while it was read is taken as it was read.
    out.resize(got);
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    ok = false;
  }
  return ok;
}

bool ReadFileChunks(HANDLE h, uint8_t* p, size_t n, size_t* pcbRead) {
  size_t got = 0;
  bool ok = true;
  while (got < n) {
    DWORD done = 0;
    const DWORD want = static_cast<DWORD>(std::min(n - got, kIoChunk));
    if (!ReadFile(h, p + got, want, &done, nullptr)) {
      ok = false;
      break;
    }
    if (done == 0) break;
    got += done;
  }
  *pcbRead = got;
  return ok;
}

AtomicFile::~AtomicFile() {
  // Closed first: the temporary shares no deletion while it is open.
  m_file.Release();
  if (!m_temp.empty() && !m_bCommitted) DeleteFileA(m_temp.c_str());
}

bool AtomicFile::Open(const char* pszTarget) {
  if (!pszTarget || !*pszTarget || !m_temp.empty()) {
    m_dwError = ERROR_INVALID_PARAMETER;
    return false;
  }
  m_target = pszTarget;
  const std::string dir = DirectoryOf(m_target);
  SweepWriterTemporaries(dir);
  // A name in use (another process's, or a dead writer's that could not go) is passed
  // over for the next; any other failure means the directory cannot take the file.
  constexpr int kNamesTried = 16;
  for (int i = 0; i < kNamesTried; ++i) {
    const std::string temp = TemporaryPath(dir, g_nNextTemp++);
    if (temp.size() >= MAX_PATH) {
      m_dwError = ERROR_FILENAME_EXCED_RANGE;
      return false;
    }
    // Reading is shared, deletion is not: while it is open no sweep can delete it, and
    // once it has been renamed over the target a reader that shares writing and deletion
    // opens it at once. DELETE access lets the rename go through this handle.
    m_file.Reset(CreateFileA(temp.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ, nullptr,
                             CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (m_file) {
      m_temp = temp;
      return true;
    }
    m_dwError = GetLastError();
    if (m_dwError != ERROR_FILE_EXISTS && m_dwError != ERROR_ALREADY_EXISTS) return false;
  }
  return false;
}

bool AtomicFile::WriteAt(uint64_t offset, const void* p, size_t n) {
  if (!m_file) {
    m_dwError = ERROR_INVALID_HANDLE;
    return false;
  }
  const bool cut = offset + n > m_nFailBeyond;
  if (cut) n = offset < m_nFailBeyond ? static_cast<size_t>(m_nFailBeyond - offset) : 0;
  LARGE_INTEGER at;
  at.QuadPart = static_cast<LONGLONG>(offset);
  if (!SetFilePointerEx(m_file.Get(), at, nullptr, FILE_BEGIN)) {
    m_dwError = GetLastError();
    return false;
  }
  const auto* bytes = static_cast<const uint8_t*>(p);
  while (n > 0) {
    DWORD done = 0;
    const DWORD want = static_cast<DWORD>(std::min(n, kIoChunk));
    if (!WriteFile(m_file.Get(), bytes, want, &done, nullptr)) {
      m_dwError = GetLastError();
      return false;
    }
    if (done != want) {
      m_dwError = ERROR_DISK_FULL;
      return false;
    }
    bytes += done;
    n -= done;
  }
  if (cut) m_dwError = ERROR_DISK_FULL;
  return !cut;
}

bool AtomicFile::Commit() {
  if (!m_file || m_bCommitted) {
    m_dwError = ERROR_INVALID_HANDLE;
    return false;
  }
  if (!FlushFileBuffers(m_file.Get())) {
    m_dwError = GetLastError();
    return false;
  }
  // Renamed while still open, so that no other writer's sweep finds it closed under its
  // temporary name, and closed right after: a reader that shares only reading (the
  // system loading the wallpaper) is refused between the two alone. On failure the
  // destructor closes and deletes it. The caller is modal for its host, so the wait is a
  // plain sleep.
  const ULONGLONG start = GetTickCount64();
  for (DWORD nTry = 0; !RenameOpenFile(m_file.Get(), m_target); ++nTry) {
    m_dwError = GetLastError();
    if (!MayBeHeldOpen(m_target, m_dwError)) return false;
    // Asked once: no holder explains a refusal that the rights on the file make, and
    // waiting would only keep the caller from a folder of its own.
    if (nTry == 0 && m_dwError == ERROR_ACCESS_DENIED && RightsRefuseChanging(m_target))
      return false;
    if (GetTickCount64() - start >= kReplaceWaitMs) {
      // The rights allow it, so the refusal that lasted is another program's hold.
      m_dwError = ERROR_SHARING_VIOLATION;
      return false;
    }
    Sleep(1 + nTry % kPauseSteps);
  }
  m_bCommitted = true;
  m_file.Release();
  return true;
}

}  // namespace qf
