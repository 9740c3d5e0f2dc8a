// An address space nearly used up: every free region of it is reserved, so that the
// heap cannot grow and a block of a megabyte or more cannot be had, while small blocks
// still come from what the heap holds already.
#pragma once
#include <windows.h>

#include <vector>

namespace support {

class AddressSpaceHog {
 public:
  // Reserves every free region of at least 64 KB.
  AddressSpaceHog() {
    for (SIZE_T cb = SIZE_T(1) << 30; cb >= (SIZE_T(64) << 10); cb /= 2) {
      while (void* p = VirtualAlloc(nullptr, cb, MEM_RESERVE, PAGE_NOACCESS)) m_regions.push_back(p);
    }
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

}  // namespace support
