// Scratch memory of the image readers: fixed, zero-initialised global memory for one
// converted or reduced row or block.
#pragma once
#include <windows.h>

#include <cstdint>

// Owns cb bytes of scratch memory; get() is null when it could not be had (a size that
// does not fit in 31 bits counts as such).
class ScratchMem {
 public:
  explicit ScratchMem(uint64_t cb);
  ~ScratchMem();
  ScratchMem(const ScratchMem&) = delete;
  ScratchMem& operator=(const ScratchMem&) = delete;

  BYTE* get() const { return m_p; }
  explicit operator bool() const { return m_p != nullptr; }
  // Hands the memory to a caller that frees it with FreeReaderScratch.
  BYTE* release() {
    BYTE* p = m_p;
    m_p = nullptr;
    return p;
  }

 private:
  BYTE* m_p;
};

// Frees memory handed out by ScratchMem::release; null is allowed.
void FreeReaderScratch(BYTE* p);

// Test surface: makes the n-th scratch allocation from now fail (1 = the next one);
// 0 disarms. The readers' out-of-memory paths cannot be reached otherwise.
void ReaderTestFailScratch(int n);
