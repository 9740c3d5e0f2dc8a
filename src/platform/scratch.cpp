#include "platform/scratch.h"

#include "platform/scratch_testing.h"

namespace {
// Counts down to the allocation that the test hook asked to fail; 0 when disarmed.
int g_nFailCountdown = 0;
constexpr uint64_t kMaxModuleBytes = 0x7FFFFFFF;
}  // namespace

void TestFailScratch(int n) { g_nFailCountdown = n > 0 ? n : 0; }

HGLOBAL AllocModuleMemory(UINT uFlags, uint64_t cb) {
  // Every request counts, a refused size included, so a test's n names one call.
  if (g_nFailCountdown > 0 && --g_nFailCountdown == 0) return nullptr;
  if (cb == 0 || cb > kMaxModuleBytes) return nullptr;
  return GlobalAlloc(uFlags, static_cast<SIZE_T>(cb));
}

CScratch::CScratch(uint64_t cb) : m_memory(static_cast<BYTE*>(AllocModuleMemory(GPTR, cb))) {}

void FreeScratch(BYTE* p) {
  if (p) GlobalFree(p);
}
