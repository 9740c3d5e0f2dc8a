// Another program's hold on a file: a thread of its own opens the file, keeps it open
// for a while, closes it and opens it again, as the system loading the wallpaper, a
// viewer or a virus scanner would.
#pragma once
#include <windows.h>

#include <atomic>
#include <string>
#include <thread>

namespace support {

class FileHolder {
 public:
  // Holds path for dwHoldMs at a time with a pause of dwGapMs between holds, opened with
  // dwShare; a dwHoldMs of INFINITE holds it until the holder goes. Returns once the
  // file is held for the first time (or could not be opened).
  FileHolder(const std::string& path, DWORD dwShare, DWORD dwHoldMs, DWORD dwGapMs)
      : m_path(path), m_dwShare(dwShare), m_dwHoldMs(dwHoldMs), m_dwGapMs(dwGapMs) {
    m_thread = std::thread([this] { Run(); });
    while (m_nOpens.load() == 0 && !m_bFailed.load()) Sleep(1);
  }
  ~FileHolder() {
    m_bStop = true;
    m_thread.join();
  }
  FileHolder(const FileHolder&) = delete;
  FileHolder& operator=(const FileHolder&) = delete;

  int Opens() const { return m_nOpens.load(); }
  bool Failed() const { return m_bFailed.load(); }

 private:
  void Run() {
    while (!m_bStop) {
      const HANDLE h = CreateFileA(m_path.c_str(), GENERIC_READ, m_dwShare, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
      if (h == INVALID_HANDLE_VALUE) {
        // A replacement in progress may refuse the open for a moment.
        if (m_nOpens.load() == 0 && GetFileAttributesA(m_path.c_str()) == INVALID_FILE_ATTRIBUTES) {
          m_bFailed = true;
          return;
        }
        Sleep(1);
        continue;
      }
      ++m_nOpens;
      const ULONGLONG end = GetTickCount64() + m_dwHoldMs;
      while (!m_bStop && (m_dwHoldMs == INFINITE || GetTickCount64() < end)) Sleep(1);
      CloseHandle(h);
      if (m_dwGapMs) Sleep(m_dwGapMs);
    }
  }

  const std::string m_path;
  const DWORD m_dwShare;
  const DWORD m_dwHoldMs;
  const DWORD m_dwGapMs;
  std::atomic<bool> m_bStop{false};
  std::atomic<bool> m_bFailed{false};
  std::atomic<int> m_nOpens{0};
  std::thread m_thread;
};

}  // namespace support
