// Another program reading a file over and over while it is replaced: a thread of its own
// opens it with the sharing it is given, reads it whole, closes it and starts again, and
// tells what it met.
#pragma once
#include <windows.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace support {

// The whole file at path, opened with dwShare; false when it cannot be opened, with the
// system's error in *pdwError.
inline bool ReadWithSharing(const std::string& path, DWORD dwShare, std::vector<BYTE>* pBytes,
                            DWORD* pdwError) {
  const HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, dwShare, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    *pdwError = GetLastError();
    return false;
  }
  pBytes->clear();
  BYTE chunk[65536];
  DWORD cb = 0;
  while (ReadFile(h, chunk, sizeof chunk, &cb, nullptr) && cb > 0)
    pBytes->insert(pBytes->end(), chunk, chunk + cb);
  CloseHandle(h);
  return true;
}

class FileReader {
 public:
  // Reads path in a tight loop with dwShare until the reader goes; isWhole tells a read
  // that is one writer's whole output.
  FileReader(const std::string& path, DWORD dwShare,
             std::function<bool(const std::vector<BYTE>&)> isWhole)
      : m_path(path), m_dwShare(dwShare), m_isWhole(std::move(isWhole)) {
    m_thread = std::thread([this] { Run(); });
  }
  ~FileReader() { Stop(); }
  FileReader(const FileReader&) = delete;
  FileReader& operator=(const FileReader&) = delete;

  void Stop() {
    m_bStop = true;
    if (m_thread.joinable()) m_thread.join();
  }
  int Reads() const { return m_nReads.load(); }
  int Refused() const { return m_nRefused.load(); }  // opens that failed
  DWORD LastRefusal() const { return m_dwLastRefusal.load(); }
  int Torn() const { return m_nTorn.load(); }        // reads of no writer's whole output

 private:
  void Run() {
    std::vector<BYTE> bytes;
    while (!m_bStop) {
      DWORD dwError = 0;
      if (!ReadWithSharing(m_path, m_dwShare, &bytes, &dwError)) {
        ++m_nRefused;
        m_dwLastRefusal = dwError;
        continue;
      }
      ++m_nReads;
      if (!m_isWhole(bytes)) ++m_nTorn;
    }
  }

  const std::string m_path;
  const DWORD m_dwShare;
  const std::function<bool(const std::vector<BYTE>&)> m_isWhole;
  std::atomic<bool> m_bStop{false};
  std::atomic<int> m_nReads{0};
  std::atomic<int> m_nRefused{0};
  std::atomic<DWORD> m_dwLastRefusal{0};
  std::atomic<int> m_nTorn{0};
  std::thread m_thread;
};

}  // namespace support
