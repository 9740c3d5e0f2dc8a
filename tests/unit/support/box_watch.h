// Message boxes of every thread of this process: a thread of its own looks for them
// every few milliseconds, records each with its thread, caption and text, and answers it,
// so that no thread stays blocked on one. Dialogs with the caption given, and the one
// named to Ignore, are left alone. The watch reads windows without sending them
// anything, so a thread that does not serve its messages cannot hold it up.
#pragma once
#include <windows.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace support {

struct SeenBox {
  DWORD dwThread = 0;
  std::string caption;
  std::string text;
};

class BoxWatch {
 public:
  explicit BoxWatch(DWORD dwPollMs = 20, std::string ignoredCaption = "")
      : m_dwPollMs(dwPollMs), m_ignoredCaption(std::move(ignoredCaption)) {
    m_thread = std::thread([this] { Run(); });
  }
  ~BoxWatch() {
    m_bStop = true;
    m_thread.join();
  }
  BoxWatch(const BoxWatch&) = delete;
  BoxWatch& operator=(const BoxWatch&) = delete;

  // A dialog of the program's own (not a box); null forgets it.
  void Ignore(HWND hWnd) { m_hIgnored = hWnd; }
  // The boxes seen since the last call.
  std::vector<SeenBox> Take() {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<SeenBox> out;
    out.swap(m_boxes);
    return out;
  }
  // Boxes open now, answered or not.
  int OpenNow() {
    Scan scan{this, false, 0};
    EnumWindows(Scan::Visit, reinterpret_cast<LPARAM>(&scan));
    return scan.nFound;
  }
  // Waits until a poll has run that began after the call.
  void Settle() {
    const long n = m_nPolls.load();
    while (m_nPolls.load() < n + 2) Sleep(1);
  }

 private:
  struct Scan {
    BoxWatch* pWatch;
    bool bAnswer;
    int nFound;
    static BOOL CALLBACK Visit(HWND h, LPARAM l) {
      auto* s = reinterpret_cast<Scan*>(l);
      DWORD dwPid = 0;
      const DWORD dwThread = GetWindowThreadProcessId(h, &dwPid);
      if (dwPid != GetCurrentProcessId() || h == s->pWatch->m_hIgnored.load() || !IsWindowVisible(h)) return TRUE;
      char cls[16] = "";
      GetClassNameA(h, cls, sizeof cls);
      if (lstrcmpA(cls, "#32770") != 0) return TRUE;
      if (!s->pWatch->m_ignoredCaption.empty() && TextOf(h) == s->pWatch->m_ignoredCaption) return TRUE;
      ++s->nFound;
      if (s->bAnswer) s->pWatch->Answer(h, dwThread);
      return TRUE;
    }
  };

  void Answer(HWND h, DWORD dwThread) {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      bool bKnown = false;
      for (const Answered& a : m_answered) bKnown = bKnown || a.hWnd == h;
      if (!bKnown) {
        // The text of a message box is its static control 0xFFFF.
        m_boxes.push_back({dwThread, TextOf(h), TextOf(GetDlgItem(h, 0xFFFF))});
        m_answered.push_back({h, 0});
      }
    }
    // OK first, then Cancel, then a close: a box answers to one of them.
    for (Answered& a : m_answered) {
      if (a.hWnd != h) continue;
      const UINT msg = a.nTries < 3 ? WM_COMMAND : WM_CLOSE;
      PostMessageA(h, msg, a.nTries % 2 ? IDCANCEL : IDOK, 0);
      ++a.nTries;
    }
  }

  void Run() {
    while (!m_bStop) {
      Scan scan{this, true, 0};
      EnumWindows(Scan::Visit, reinterpret_cast<LPARAM>(&scan));
      {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Windows that are gone no longer need answering.
        std::vector<Answered> live;
        for (const Answered& a : m_answered)
          if (IsWindow(a.hWnd)) live.push_back(a);
        m_answered.swap(live);
      }
      ++m_nPolls;
      Sleep(m_dwPollMs);
    }
  }

  // A window's text as the system keeps it.
  static std::string TextOf(HWND h) {
    WCHAR wide[512] = L"";
    if (!h || !InternalGetWindowText(h, wide, 512)) return "";
    char text[1024] = "";
    WideCharToMultiByte(CP_ACP, 0, wide, -1, text, sizeof text, nullptr, nullptr);
    return text;
  }

  struct Answered {
    HWND hWnd;
    int nTries;
  };
  const DWORD m_dwPollMs;
  const std::string m_ignoredCaption;
  std::atomic<bool> m_bStop{false};
  std::atomic<HWND> m_hIgnored{nullptr};
  std::atomic<long> m_nPolls{0};
  std::mutex m_mutex;
  std::vector<SeenBox> m_boxes;
  std::vector<Answered> m_answered;
  std::thread m_thread;
};

}  // namespace support
