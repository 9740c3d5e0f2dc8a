// The module's one allocator: sizes it refuses, the memory it gives, and the test hook
// that fails one chosen allocation.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/scratch.h"
#include "platform/scratch_testing.h"

namespace {

class ScratchTest : public ::testing::Test {
 protected:
  void TearDown() override { TestFailScratch(0); }
};

TEST_F(ScratchTest, SizesOutsideOneTo31BitsAreRefused) {
  struct Case {
    uint64_t cb;
    bool bGiven;
  } cases[] = {
      {0, false},
      {1, true},
      {4096, true},
      {0x80000000ull, false},
      // 32-bit arithmetic would take this for 16 bytes.
      {0x100000010ull, false},
      {UINT64_MAX, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.cb << " bytes");
    const CScratch scratch(c.cb);
    EXPECT_EQ(scratch.Data() != nullptr, c.bGiven);
    HGLOBAL hMem = AllocModuleMemory(GMEM_MOVEABLE, c.cb);
    EXPECT_EQ(hMem != nullptr, c.bGiven);
    if (hMem) GlobalFree(hMem);
  }
}

TEST_F(ScratchTest, ScratchIsFixedZeroedMemoryOfTheSizeAsked) {
  // A block freed dirty and asked for again would show any byte left unzeroed.
  constexpr uint64_t kBytes = 3000;
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    CScratch scratch(kBytes);
    BYTE* const p = scratch.Data();
    ASSERT_NE(p, nullptr);
    // Fixed memory: the handle is the address, and it is not locked.
    EXPECT_EQ(GlobalHandle(p), static_cast<HGLOBAL>(p));
    EXPECT_GE(GlobalSize(p), kBytes);
    EXPECT_EQ(GlobalFlags(p) & GMEM_LOCKCOUNT, 0u);
    const std::vector<BYTE> zeros(kBytes, 0);
    EXPECT_EQ(std::vector<BYTE>(p, p + kBytes), zeros);
    std::fill(p, p + kBytes, BYTE{0xA5});
  }
}

TEST_F(ScratchTest, DetachedScratchOutlivesItsOwner) {
  BYTE* p = nullptr;
  {
    CScratch scratch(64);
    p = scratch.Detach();
    EXPECT_EQ(scratch.Data(), nullptr);
  }
  ASSERT_NE(p, nullptr);
  // Still a live block: writable, and its size known to the system.
  p[63] = 7;
  EXPECT_GE(GlobalSize(p), 64u);
  FreeScratch(p);
  FreeScratch(nullptr);
}

TEST_F(ScratchTest, HookFailsExactlyTheNthAllocationOfEitherKind) {
  struct Case {
    int n;
    int nFailing;  // 1-based index of the allocation that fails, 0 none
  } cases[] = {{0, 0}, {1, 1}, {2, 2}, {4, 4}, {5, 0}, {-3, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "armed with " << c.n);
    TestFailScratch(c.n);
    // Scratch and movable blocks share one count.
    for (int i = 1; i <= 4; ++i) {
      const bool bFails = i == c.nFailing;
      if (i % 2) {
        const CScratch scratch(16);
        EXPECT_EQ(scratch.Data() == nullptr, bFails) << "allocation " << i;
      } else {
        HGLOBAL hMem = AllocModuleMemory(GMEM_MOVEABLE | GMEM_ZEROINIT, 16);
        EXPECT_EQ(hMem == nullptr, bFails) << "allocation " << i;
        if (hMem) GlobalFree(hMem);
      }
    }
    TestFailScratch(0);
  }
  // Once it has fired the hook is disarmed.
  TestFailScratch(1);
  EXPECT_EQ(CScratch(16).Data(), nullptr);
  EXPECT_NE(CScratch(16).Data(), nullptr);
}

TEST_F(ScratchTest, RefusedSizeCountsAsAnAllocationForTheHook) {
  TestFailScratch(2);
  EXPECT_EQ(CScratch(0).Data(), nullptr);
  EXPECT_EQ(CScratch(16).Data(), nullptr) << "the second call was armed";
  EXPECT_NE(CScratch(16).Data(), nullptr);
}

}  // namespace
