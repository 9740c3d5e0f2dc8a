// The module's guards on real buffers of q32Base, real global memory, real file blocks of
// q32File and real GDI palettes: each releases what it took exactly once, and hands it
// on when asked to.
#include <gtest/gtest.h>

#include <windows.h>

#include "platform/guards.h"
#include "q32base_testing.h"
#include "q32file_testing.h"

namespace {

// Puts each guard in an inner block and checks after the closing brace what is still live, locked
// or selected. The fixture notes the counts of live buffers and open file blocks before a test and
// compares them afterwards, so a test has to free whatever it detaches from a guard. Palettes and
// global memory are outside those counts; their tests ask the system about the handle instead.
class GuardsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_nLive = q32TestLiveBuffers();
    m_nBlocks = q32FileTestOpenBlocks();
  }
  void TearDown() override {
    EXPECT_EQ(q32TestLiveBuffers(), m_nLive) << "buffers left behind";
    EXPECT_EQ(q32FileTestOpenBlocks(), m_nBlocks) << "file blocks left behind";
  }

  static HBUF32 NewBuffer(int nBits = 24, int w = 5, int h = 3) {
    HBUF32 hBuf = 0;
    buf32Alloc(&hBuf, nBits, w, h, 0, 0);
    return hBuf;
  }
  static bool Live(HBUF32 hBuf) { return buf32GetInfo(hBuf, nullptr) != 0; }
  // GlobalFlags packs the lock count into its low bits beside other flags, so the mask has to come
  // off before comparing with a number.
  static UINT LockCount(HGLOBAL hMem) { return GlobalFlags(hMem) & GMEM_LOCKCOUNT; }

 private:
  int m_nLive = 0;
  int m_nBlocks = 0;
};

TEST_F(GuardsTest, OwnedBufferReleasesWhatItHoldsOnceAndHandsItOn) {
  const HBUF32 hFirst = NewBuffer();
  HBUF32 hSecond = 0;
  HBUF32 hKept = 0;
  {
    COwnedBuffer owner(hFirst);
    EXPECT_EQ(owner.Get(), hFirst);
    // A call that stores a new handle must not leak the one held.
    ASSERT_TRUE(buf32Alloc(owner.Receive(), 8, 4, 4, 0, 0));
    EXPECT_FALSE(Live(hFirst));
    hSecond = owner.Get();
    ASSERT_TRUE(Live(hSecond));

    owner.Reset(NewBuffer());
    EXPECT_FALSE(Live(hSecond));
    // Detach gives the handle up without freeing it, so the buffer has to survive both the next
    // Reset and the end of the block. From here on the test owns it.
    hKept = owner.Detach();
    EXPECT_EQ(owner.Get(), 0u);
    EXPECT_TRUE(Live(hKept));

    // The emptied owner takes a new buffer. If Release failed to free this one, no handle to it
    // would remain and only the count in TearDown would show it.
    owner.Reset(NewBuffer());
    owner.Release();
    EXPECT_EQ(owner.Get(), 0u);
    owner.Release();  // twice is harmless
  }
  EXPECT_TRUE(Live(hKept)) << "a detached buffer was released";
  spyBuf32FreeRel(hKept);
}

TEST_F(GuardsTest, BufferLocksNestGiveTheAddressAndUndoThemselves) {
  const HBUF32 hBuf = NewBuffer();
  BYTE* pExpected = nullptr;
  // A plain lock and unlock supplies the address that the guard is later compared with.
  ASSERT_TRUE(buf32Lock(hBuf, BUFLOCK_ADDRESS, &pExpected));
  buf32Unlock(hBuf);
  {
    const CBufferLock outer(hBuf, BUFLOCK_READ);
    // Destroyed before outer, as locals go in reverse order, so the count runs 1, 2, 1, 0.
    const CBufferLock inner(hBuf, BUFLOCK_ADDRESS);
    EXPECT_TRUE(outer.Locked());
    EXPECT_TRUE(inner.Locked());
    EXPECT_EQ(inner.Address(), pExpected);
    EXPECT_EQ(q32TestLockCount(hBuf), 2);
  }
  // Read before the buffer is freed, while the handle can still be asked for its count.
  EXPECT_EQ(q32TestLockCount(hBuf), 0);
  spyBuf32FreeRel(hBuf);

  // A released handle and no handle give no lock and unlock nothing.
  for (HBUF32 hDead : {hBuf, HBUF32{0}}) {
    const CBufferLock lock(hDead, BUFLOCK_ADDRESS);
    EXPECT_FALSE(lock.Locked());
    EXPECT_EQ(lock.Address(), nullptr);
  }
}

TEST_F(GuardsTest, GlobalLockRefusesBlocksBelowItsMinimum) {
  struct Case {
    SIZE_T cbBlock;
    SIZE_T cbMinimum;
    bool bLocked;
  } cases[] = {
      {16, 0, true},
      {8, 0, true},
      {16, 16, true},
      {32, 16, true},
      {15, 16, false},
      {1, 16, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.cbBlock << " bytes, minimum " << c.cbMinimum);
    // Movable memory is needed here: the system keeps no lock count for fixed blocks, and
    // LockCount would stay 0 even under a guard.
    HGLOBAL hMem = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, c.cbBlock);
    ASSERT_NE(hMem, nullptr);
    {
      const CGlobalLock<BYTE> lock(hMem, c.cbMinimum);
      EXPECT_EQ(static_cast<bool>(lock), c.bLocked);
      EXPECT_EQ(lock.Get() != nullptr, c.bLocked);
      // Checked while the guard still exists: a refused block, such as 15 bytes against a minimum
      // of 16, must not be left locked until the destructor runs.
      EXPECT_EQ(LockCount(hMem), c.bLocked ? 1u : 0u);
    }
    EXPECT_EQ(LockCount(hMem), 0u);
    GlobalFree(hMem);
  }
  const CGlobalLock<BYTE> none(nullptr, 16);
  EXPECT_FALSE(none);
}

TEST_F(GuardsTest, GlobalLockSeesTheBlockAsItsTypeAndUnlocksEarlyOnce) {
  struct Record {
    int a;
    int b;
  };
  HGLOBAL hMem = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(Record));
  ASSERT_NE(hMem, nullptr);
  {
    CGlobalLock<Record> lock(hMem);
    ASSERT_TRUE(lock);
    lock->b = 42;
    EXPECT_EQ(LockCount(hMem), 1u);
    lock.Unlock();
    EXPECT_EQ(LockCount(hMem), 0u);
    EXPECT_EQ(lock.Get(), nullptr);
  }
  // The destructor after Unlock takes no second lock away.
  EXPECT_EQ(LockCount(hMem), 0u);
  // Locks the block afresh, without the guard, to show that the 42 written through the typed
  // pointer reached the memory itself.
  const auto* p = static_cast<const Record*>(GlobalLock(hMem));
  EXPECT_EQ(p->b, 42);
  GlobalUnlock(hMem);
  GlobalFree(hMem);
}

TEST_F(GuardsTest, OwnedPaletteIsDeletedUnlessDetached) {
  const auto newPalette = [] {
    // LOGPALETTE declares room for a single entry, so this struct repeats its layout with two and
    // is cast for the call.
    struct {
      WORD wVersion, wCount;
      PALETTEENTRY entries[2];
    } pal = {0x300, 2, {{1, 2, 3, 0}, {4, 5, 6, 0}}};
    return CreatePalette(reinterpret_cast<LOGPALETTE*>(&pal));
  };
  // For a palette GetObject stores the entry count as a WORD and returns 0 when the handle is no
  // longer valid. Only the return value matters here.
  const auto alive = [](HPALETTE hPal) {
    WORD wEntries = 0;
    return GetObjectA(hPal, sizeof wEntries, &wEntries) != 0;
  };
  const HPALETTE hDeleted = newPalette();
  const HPALETTE hKept = newPalette();
  ASSERT_TRUE(alive(hDeleted));
  {
    const COwnedGdi<HPALETTE> owned(hDeleted);
    COwnedGdi<HPALETTE> detached(hKept);
    EXPECT_EQ(detached.Detach(), hKept);
    EXPECT_EQ(detached.Get(), nullptr);
    // An owner that never held a handle runs its destructor too.
    const COwnedGdi<HPALETTE> none;
  }
  EXPECT_FALSE(alive(hDeleted));
  EXPECT_TRUE(alive(hKept));
  DeleteObject(hKept);
}

TEST_F(GuardsTest, FileDataBlockIsFreedUnlessDetached) {
  const int nOpen = q32FileTestOpenBlocks();
  HGLOBAL hKept = nullptr;
  {
    const COwnedFileData freed(qfFileGetFileData(nullptr, 0));
    ASSERT_NE(freed.Get(), nullptr);
    COwnedFileData detached(qfFileGetFileData(nullptr, 0));
    hKept = detached.Detach();
    // Detach frees nothing, so both blocks still count. Past the brace only the detached one is
    // left, giving nOpen + 1.
    EXPECT_EQ(q32FileTestOpenBlocks(), nOpen + 2);
    const COwnedFileData none(nullptr);
  }
  EXPECT_EQ(q32FileTestOpenBlocks(), nOpen + 1);
  q32FileFreeFileData(hKept);
}

TEST_F(GuardsTest, CursorSwapPutsThePreviousCursorBack) {
  const HCURSOR hArrow = LoadCursor(nullptr, IDC_ARROW);
  const HCURSOR hWait = LoadCursor(nullptr, IDC_WAIT);
  ASSERT_NE(hArrow, hWait);
  // Sets a known cursor first, so that the check after the block can tell a restored cursor from
  // one left alone.
  SetCursor(hArrow);
  {
    const CCursorSwap wait(hWait);
    EXPECT_EQ(GetCursor(), hWait);
  }
  EXPECT_EQ(GetCursor(), hArrow);
}

TEST_F(GuardsTest, BufferInfoReadsEachWordOfTheRecord) {
  struct Case {
    int nBits;
    // Whole bytes per pixel, nBits / 8 rounded down: 24 bits give 3, and 1 bit gives 0.
    int nBytes;
  } cases[] = {{1, 0}, {8, 1}, {16, 2}, {24, 3}, {32, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.nBits << " bits");
    // Width and height differ, so fields read in the wrong order would show.
    const COwnedBuffer buf(NewBuffer(c.nBits, 7, 11));
    BUFFERINFO info;
    ASSERT_TRUE(ReadBufferInfo(buf.Get(), &info));
    EXPECT_EQ(info.nBits, c.nBits);
    EXPECT_EQ(info.nBytes, c.nBytes);
    EXPECT_EQ(info.nWidth, 7);
    EXPECT_EQ(info.nHeight, 11);
  }
}

TEST_F(GuardsTest, BufferInfoOfADeadHandleIsFalseAndZero) {
  const HBUF32 hReleased = NewBuffer();
  spyBuf32FreeRel(hReleased);
  for (HBUF32 hDead : {hReleased, HBUF32{0}}) {
    // Starts with non-zero fields, so the zeros below can only come from the failed call.
    BUFFERINFO info = {24, 3, 9, 9};
    EXPECT_FALSE(ReadBufferInfo(hDead, &info));
    EXPECT_EQ(info.nBits, 0);
    EXPECT_EQ(info.nBytes, 0);
    EXPECT_EQ(info.nWidth, 0);
    EXPECT_EQ(info.nHeight, 0);
  }
}

}  // namespace
