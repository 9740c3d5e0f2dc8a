#include "imageio/readscratch.h"

namespace {
// Counts down to the allocation that the test surface asked to fail; 0 when disarmed.
int g_nFailCountdown = 0;

BYTE* AllocScratch(uint64_t cb) {
  if (g_nFailCountdown > 0 && --g_nFailCountdown == 0) return nullptr;
  if (cb == 0 || cb > 0x7FFFFFFFu) return nullptr;
  return static_cast<BYTE*>(GlobalAlloc(GPTR, static_cast<SIZE_T>(cb)));
}
}  // namespace

ScratchMem::ScratchMem(uint64_t cb) : m_p(AllocScratch(cb)) {}

ScratchMem::~ScratchMem() { FreeReaderScratch(m_p); }

void FreeReaderScratch(BYTE* p) {
  if (p) GlobalFree(p);
}

void ReaderTestFailScratch(int n) { g_nFailCountdown = n > 0 ? n : 0; }
