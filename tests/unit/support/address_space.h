// An address space nearly used up: every free region of it is reserved, so that the
// heap cannot grow and a block of a megabyte or more cannot be had, while small blocks
// still come from what the heap holds already. And one whose lower 2 GB (in a 64-bit
// process 4 GB) are taken, so that a large-address-aware process gets its memory from
// above 2 GB, and a 64-bit one from where no address fits in 32 bits.
#pragma once
#include <windows.h>
#include <tlhelp32.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace support {

namespace detail {

// The threads of this process that Windows counts as running.
inline int WindowsThreadCount() {
  const HANDLE hSnap = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (hSnap == INVALID_HANDLE_VALUE) return -1;
  THREADENTRY32 entry = {};
  entry.dwSize = sizeof entry;
  int n = 0;
  const DWORD dwPid = GetCurrentProcessId();
  for (BOOL b = Thread32First(hSnap, &entry); b; b = Thread32Next(hSnap, &entry))
    if (entry.th32OwnerProcessID == dwPid) ++n;
  CloseHandle(hSnap);
  return n;
}

// The threads of this process that the Linux kernel below Wine still runs, read from the
// process's own task list through Wine's Z: drive; -1 where there is none (Windows).
inline int SystemThreadCount() {
  WIN32_FIND_DATAA found;
  const HANDLE hFind = FindFirstFileA("Z:\\proc\\self\\task\\*", &found);
  if (hFind == INVALID_HANDLE_VALUE) return -1;
  int n = 0;
  do {
    if (found.cFileName[0] != '.') ++n;
  } while (FindNextFileA(hFind, &found));
  FindClose(hFind);
  return n;
}

}  // namespace detail

class AddressSpaceHog {
 public:
  // Reserves every free region of at least 64 KB but one of cbLeftFree bytes, when given:
  // it is set aside first and handed back once the rest is taken. First it waits until
  // every thread that has ended here has left the system too: under Wine a thread's
  // handle is signalled before its end below has run, and the first thread to end in a
  // process maps the system's unwinder (libgcc_s) on its way out; with no address space
  // left that mapping fails and the whole process aborts ("libgcc_s.so.1 must be
  // installed for pthread_exit to work").
  explicit AddressSpaceHog(SIZE_T cbLeftFree = 0) {
    m_bSettled = WaitForEndedThreads(10000);
    void* pLeft = cbLeftFree ? VirtualAlloc(nullptr, cbLeftFree, MEM_RESERVE, PAGE_NOACCESS) : nullptr;
    // A 64-bit process's 128 TB take a few hundred reservations from 64 TB down, as the
    // 4 GB of a 32-bit one take a few thousand from 1 GB down.
    for (SIZE_T cb = SIZE_T(1) << (sizeof(void*) == 8 ? 46 : 30); cb >= (SIZE_T(64) << 10); cb /= 2) {
      while (void* p = VirtualAlloc(nullptr, cb, MEM_RESERVE, PAGE_NOACCESS)) m_regions.push_back(p);
    }
    if (pLeft) VirtualFree(pLeft, 0, MEM_RELEASE);
  }
  ~AddressSpaceHog() { Release(); }
  AddressSpaceHog(const AddressSpaceHog&) = delete;
  AddressSpaceHog& operator=(const AddressSpaceHog&) = delete;

  void Release() {
    for (void* p : m_regions) VirtualFree(p, 0, MEM_RELEASE);
    m_regions.clear();
  }
  size_t Regions() const { return m_regions.size(); }
  // False when a thread was still ending after the wait: the hog was taken all the same.
  bool Settled() const { return m_bSettled; }

 private:
  static bool WaitForEndedThreads(DWORD dwMs) {
    const ULONGLONG end = GetTickCount64() + dwMs;
    for (;;) {
      const int nSystem = detail::SystemThreadCount();
      if (nSystem < 0 || nSystem <= detail::WindowsThreadCount()) return true;
      if (GetTickCount64() >= end) return false;
      Sleep(1);
    }
  }

  std::vector<void*> m_regions;
  bool m_bSettled = false;
};

// Reserves every free region below 2 GB, in a 64-bit process below 4 GB. In a
// large-address-aware process every block the heap or the system hands out from then on
// lies above 2 GB, where an address taken as a signed number is negative; in a 64-bit
// one above 4 GB, where an address squeezed into 32 bits loses its top.
class LowAddressesTaken {
 public:
  static constexpr uintptr_t kHighFrom = uintptr_t(1) << (sizeof(void*) == 8 ? 32 : 31);

  LowAddressesTaken() {
    MEMORY_BASIC_INFORMATION mbi;
    for (uintptr_t at = 0x10000; at < kHighFrom && VirtualQuery(reinterpret_cast<void*>(at), &mbi, sizeof mbi);
         at = reinterpret_cast<uintptr_t>(mbi.BaseAddress) + mbi.RegionSize) {
      if (mbi.State != MEM_FREE) continue;
      // The reservation's start rounds up to the 64 KB granularity; what lies before is
      // too small for anyone's block.
      const uintptr_t start = (reinterpret_cast<uintptr_t>(mbi.BaseAddress) + 0xFFFF) & ~uintptr_t(0xFFFF);
      const uintptr_t end = std::min<uintptr_t>(reinterpret_cast<uintptr_t>(mbi.BaseAddress) + mbi.RegionSize, kHighFrom);
      if (end <= start) continue;
      if (void* p = VirtualAlloc(reinterpret_cast<void*>(start), end - start, MEM_RESERVE, PAGE_NOACCESS))
        m_regions.push_back(p);
    }
  }
  ~LowAddressesTaken() {
    for (void* p : m_regions) VirtualFree(p, 0, MEM_RELEASE);
  }
  LowAddressesTaken(const LowAddressesTaken&) = delete;
  LowAddressesTaken& operator=(const LowAddressesTaken&) = delete;

  // Whether a new block of cb bytes comes from above 2 GB.
  static bool NewBlocksLieHigh(SIZE_T cb = SIZE_T(64) << 20) {
    void* p = VirtualAlloc(nullptr, cb, MEM_RESERVE, PAGE_NOACCESS);
    const bool high = reinterpret_cast<uintptr_t>(p) >= kHighFrom;
    if (p) VirtualFree(p, 0, MEM_RELEASE);
    return high;
  }

 private:
  std::vector<void*> m_regions;
};

}  // namespace support
