#include "compose/scratch.h"

#include <new>

#include "compose/scratch_testing.h"

namespace {
// Countdown of the test surface; 0 = no failure armed.
int g_nFailScratchAt = 0;
// Sizes are products of caller-given dimensions; beyond this they cannot be real.
constexpr unsigned long long kMaxScratchBytes = 0x7FFFFFFF;
}  // namespace

void ComposeTestFailScratch(int n) { g_nFailScratchAt = n > 0 ? n : 0; }

CScratch::CScratch(unsigned long long cb) {
  if (g_nFailScratchAt > 0 && --g_nFailScratchAt == 0) return;
  if (cb > kMaxScratchBytes) return;
  // Zero bytes still give a real block, so Data() means "available".
  m_p = new (std::nothrow) BYTE[cb ? cb : 1];
}

CScratch::~CScratch() { delete[] m_p; }
