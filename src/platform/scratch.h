// Scratch memory of the module: fixed, zero-initialised global memory for the rows,
// columns, blocks and lists of one call, freed by its owner on every path.
#pragma once
#include <windows.h>

#include <cstdint>

#include "owned_handle.h"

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

  BYTE* Data() const { return m_memory.Get(); }
  // Hands the memory to a caller, who then frees it with FreeScratch.
  BYTE* Detach() { return m_memory.Detach(); }

 private:
  COwnedFixed<BYTE> m_memory;
};

// Frees memory handed out by CScratch::Detach; null is allowed.
void FreeScratch(BYTE* p);
