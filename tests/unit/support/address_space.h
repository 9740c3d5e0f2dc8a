// An address space nearly used up: every free region of it is reserved, so that the
// heap cannot grow and a block of a megabyte or more cannot be had, while small blocks
// still come from what the heap holds already. And one whose lower 2 GB are taken, so that
// a large-address-aware process gets its memory from above 2 GB.
#pragma once
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace support {

class AddressSpaceHog {
 public:
  // Reserves every free region of at least 64 KB but one of cbLeftFree bytes, when given:
  // it is set aside first and handed back once the rest is taken.
  explicit AddressSpaceHog(SIZE_T cbLeftFree = 0) {
    void* pLeft = cbLeftFree ? VirtualAlloc(nullptr, cbLeftFree, MEM_RESERVE, PAGE_NOACCESS) : nullptr;
    for (SIZE_T cb = SIZE_T(1) << 30; cb >= (SIZE_T(64) << 10); cb /= 2) {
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

 private:
  std::vector<void*> m_regions;
};

// Reserves every free region below 2 GB. In a large-address-aware process every block the
// heap or the system hands out from then on lies above 2 GB, where an address taken as a
// signed number is negative.
class LowAddressesTaken {
 public:
  static constexpr uintptr_t kTwoGB = uintptr_t(1) << 31;

  LowAddressesTaken() {
    MEMORY_BASIC_INFORMATION mbi;
    for (uintptr_t at = 0x10000; at < kTwoGB && VirtualQuery(reinterpret_cast<void*>(at), &mbi, sizeof mbi);
         at = reinterpret_cast<uintptr_t>(mbi.BaseAddress) + mbi.RegionSize) {
      if (mbi.State != MEM_FREE) continue;
      // The reservation's start rounds up to the 64 KB granularity; what lies before is
      // too small for anyone's block.
      const uintptr_t start = (reinterpret_cast<uintptr_t>(mbi.BaseAddress) + 0xFFFF) & ~uintptr_t(0xFFFF);
      const uintptr_t end = std::min<uintptr_t>(reinterpret_cast<uintptr_t>(mbi.BaseAddress) + mbi.RegionSize, kTwoGB);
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
    const bool high = reinterpret_cast<uintptr_t>(p) >= kTwoGB;
    if (p) VirtualFree(p, 0, MEM_RELEASE);
    return high;
  }

 private:
  std::vector<void*> m_regions;
};

}  // namespace support
