// Scratch memory of the module: fixed, zero-initialised global memory for the rows,
// columns, blocks and lists of one call, freed by its owner on every path.
#pragma once
#include <windows.h>

#include <cstdint>

// cb bytes of global memory with GlobalAlloc's uFlags. Null when cb is 0 or does not fit
// in 31 bits (sizes are products of dimensions that the caller was given; beyond that
// they cannot be real in a 32-bit process), when the system has none, or when the test
// hook fails this allocation. Every block of the module's scratch memory and of the
// bitmap writer comes from here. The caller frees the block with GlobalFree.
HGLOBAL AllocModuleMemory(UINT uFlags, uint64_t cb);

// Owns cb bytes of scratch memory. Data() is null when the memory could not be had;
// the caller reports that.
class CScratch {
 public:
  explicit CScratch(uint64_t cb);
  ~CScratch();
  CScratch(const CScratch&) = delete;
  CScratch& operator=(const CScratch&) = delete;

  BYTE* Data() const { return m_p; }
  // Hands the memory to a caller, who then frees it with FreeScratch.
  BYTE* Detach() {
    BYTE* const p = m_p;
    m_p = nullptr;
    return p;
  }

 private:
  BYTE* m_p;
};

// Frees memory handed out by CScratch::Detach; null is allowed.
void FreeScratch(BYTE* p);
