// Buffer handles: depths and row layout, stale and garbage handles, nested locks, the
// allocation failure switch.
#include "q32test.h"

using q32t::BufferTest;
using support::TestBuffer;

namespace {

// Reads the int that starts offset bytes into the info block. The block is a plain byte array with
// no promised alignment, so the value is copied out with memcpy rather than read through an int
// pointer.
int InfoWord(const uint8_t* info, int offset) {
  int v;
  std::memcpy(&v, info + offset, 4);
  return v;
}

}  // namespace

TEST_F(BufferTest, EachDepthReportsItsLayoutAndPacksRowsWithoutGaps) {
  struct Case {
    int bits, w, h, bytesPerPixel;
    // Bytes in a row are the row's bits rounded up to whole bytes and no further: 13 pixels at 1
    // bit take 2 bytes, and 7 pixels at 24 bits take 21, not the 24 of a DIB row.
    size_t stride;
  } cases[] = {
      {1, 13, 3, 0, 2}, {8, 7, 2, 1, 7}, {16, 5, 4, 2, 10}, {24, 7, 3, 3, 21}, {32, 3, 5, 4, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bits);
    TestBuffer b(c.bits, c.w, c.h);
    ASSERT_TRUE(b.get());
    uint8_t info[BUFINFO_SIZE];
    ASSERT_TRUE(buf32GetInfo(b.get(), info));
    EXPECT_EQ(InfoWord(info, BUFINFO_BITS), c.bits);
    EXPECT_EQ(InfoWord(info, BUFINFO_BYTES), c.bytesPerPixel);
    EXPECT_EQ(InfoWord(info, BUFINFO_WIDTH), c.w);
    EXPECT_EQ(InfoWord(info, BUFINFO_HEIGHT), c.h);
    EXPECT_TRUE(buf32GetInfo(b.get(), nullptr));
    // The pixel size starts at -1 because 0 is a real answer, the one expected at 1 bit.
    int w = 0, h = 0, bpp = -1;
    ASSERT_TRUE(buf32GetWHU(b.get(), &w, &h, &bpp));
    EXPECT_EQ(w, c.w);
    EXPECT_EQ(h, c.h);
    EXPECT_EQ(bpp, c.bytesPerPixel);
    // Row y starts y × stride bytes in, top row first; pixel x of a 1-bit row is in byte x / 8.
    const BYTE* base = b.Pixels();
    const int x = c.w - 1, y = c.h - 1;
    // The last pixel is the furthest address asked for. At 1 bit, 13 x 3, it is 2 * 2 + 12 * 1 / 8
    // = 5, the last of 6 bytes; multiplying before dividing keeps the byte within the row.
    EXPECT_EQ(buf32PointAddr(b.get(), x, y), base + c.stride * y + static_cast<size_t>(x) * c.bits / 8);
    // The limit is the width in pixels, not the bytes of the row: at 1 bit, x = 13 would still
    // fall in the row's second byte, yet it is refused.
    EXPECT_EQ(buf32PointAddr(b.get(), c.w, 0), nullptr);
    EXPECT_EQ(buf32PointAddr(b.get(), 0, -1), nullptr);
    // New buffers start cleared.
    const std::vector<uint8_t> px = support::ReadPixels(b.get()).data;
    EXPECT_EQ(px.size(), c.stride * c.h);
    EXPECT_EQ(std::count(px.begin(), px.end(), 0), static_cast<long>(px.size()));
  }
}

TEST_F(BufferTest, UnsupportedOrImpossibleBuffersAreRefused) {
  struct Case {
    // The last case needs 65536 * 65537 * 4 bytes, just over 16 GB. Cut to 32 bits that is only
    // 262144, so a wrapped size would look easy to allocate.
    int bits, w, h;
  } cases[] = {{4, 10, 10}, {0, 10, 10}, {24, 0, 10}, {24, 10, -1}, {32, 65536, 65537}};
  for (const Case& c : cases) {
    // Starts as a nonzero value so that the check below proves a refused call writes 0 to the
    // handle.
    HBUF32 h = 0x1234;
    EXPECT_FALSE(buf32Alloc(&h, c.bits, c.w, c.h, 0, 0)) << c.bits << " " << c.w << "x" << c.h;
    EXPECT_EQ(h, 0u);
  }
  EXPECT_FALSE(buf32Alloc(nullptr, 24, 1, 1, 0, 0));
}

// Every call given a handle that is not live must refuse it, and not touch a live buffer.
TEST_F(BufferTest, ReleasedNeverIssuedAndGarbageHandlesAreRefusedByEveryCall) {
  TestBuffer live(24, 4, 4);
  q32t::FillRandom(live.Pixels(), 48, 1);
  const std::vector<uint8_t> before = support::ReadPixels(live.get()).data;

  HBUF32 released = 0;
  ASSERT_TRUE(buf32Alloc(&released, 24, 4, 4, 0, 0));
  ASSERT_TRUE(spyBuf32FreeRel(released));
  // The freed slot is reused with a new generation: the old handle stays dead.
  TestBuffer reuse(24, 4, 4);
  ASSERT_NE(reuse.get(), released);
  // The low 16 bits, the slot, are equal, so the two handles differ in the upper 16 alone. This
  // needs the new buffer to be made straight after the release, before another allocation can take
  // the slot.
  EXPECT_EQ(reuse.get() & 0xFFFF, released & 0xFFFF);

  // The last entry is the live handle with one generation bit flipped: it names the live buffer's
  // slot, so a lookup that ignored the generation would reach its pixels.
  const HBUF32 bad[] = {0, released, 0x00017FFF, 0xFFFFFFFF, live.get() ^ 0x00010000};
  uint8_t mem[64] = {};
  uint8_t info[BUFINFO_SIZE];
  for (HBUF32 h : bad) {
    SCOPED_TRACE(h);
    EXPECT_FALSE(buf32GetInfo(h, info));
    // A refused size query leaves the caller's variable as it was, whereas the refused calls below
    // that return a new buffer set its handle to 0.
    int w = -1;
    EXPECT_FALSE(buf32GetWHU(h, &w, nullptr, nullptr));
    EXPECT_EQ(w, -1);
    BYTE* addr = nullptr;
    EXPECT_FALSE(buf32Lock(h, 1, &addr));
    EXPECT_EQ(addr, nullptr);
    EXPECT_FALSE(buf32Unlock(h));
    EXPECT_EQ(buf32PointAddr(h, 0, 0), nullptr);
    EXPECT_FALSE(buf32GetMem(h, 0, 0, 2, 2, mem));
    EXPECT_FALSE(buf32MergeMem(h, 0, 0, mem, 2, 2));
    EXPECT_FALSE(buf32Line(h, 0, 2, mem));
    // The dead handle is tried as source and then as destination, with the live buffer at the
    // other end, so each end must be checked.
    EXPECT_FALSE(buf32MergeBuf(h, 0, 0, 2, 2, live.get(), 0, 0));
    EXPECT_FALSE(buf32MergeBuf(live.get(), 0, 0, 2, 2, h, 0, 0));
    SIZE size = {2, 2};
    HBUF32 out = 0x55;
    EXPECT_FALSE(q32BufferResampleEx(&size, h, &out, 0, nullptr, 2));
    EXPECT_EQ(out, 0u);
    // Set again because the call before has just zeroed it.
    out = 0x55;
    EXPECT_FALSE(cvt32BufType(2, nullptr, 2, 2, h, &out, 0, nullptr, 0, 0, 0));
    EXPECT_EQ(out, 0u);
    EXPECT_FALSE(spyBuf32FreeRel(h));
    // A dead handle counts as -1, which keeps it apart from a live buffer with no locks, whose
    // count is 0.
    EXPECT_EQ(q32TestLockCount(h), -1);
  }
  EXPECT_EQ(support::ReadPixels(live.get()).data, before);
}

TEST_F(BufferTest, LocksNestAndKeepOneAddress) {
  TestBuffer b(8, 16, 16);
  BYTE *a1 = nullptr, *a2 = nullptr, *a3 = nullptr;
  ASSERT_TRUE(buf32Lock(b.get(), 1, &a1));
  ASSERT_TRUE(buf32Lock(b.get(), 3, &a2));
  ASSERT_TRUE(buf32Lock(b.get(), 2, &a3));
  // A lock taken without asking for the address still counts, so four unlocks are needed below.
  EXPECT_TRUE(buf32Lock(b.get(), 2, nullptr));
  EXPECT_EQ(a1, a2);
  EXPECT_EQ(a2, a3);
  EXPECT_EQ(buf32PointAddr(b.get(), 0, 0), a1);
  EXPECT_EQ(q32TestLockCount(b.get()), 4);
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(buf32Unlock(b.get()));
  EXPECT_FALSE(buf32Unlock(b.get())) << "an unlock without a lock";
  EXPECT_EQ(q32TestLockCount(b.get()), 0);
  // Only modes 1 to 3 were accepted above; 0 and 4 are the values just outside that range.
  EXPECT_FALSE(buf32Lock(b.get(), 0, &a1));
  EXPECT_FALSE(buf32Lock(b.get(), 4, &a1));
}

TEST_F(BufferTest, FailAllocFailsExactlyTheNthAllocationIncludingInternalOnes) {
  // The count starts here, and the buffers on the next line are made from left to right, so c is
  // the third allocation.
  q32TestFailAlloc(3);
  TestBuffer a(8, 2, 2), b(8, 2, 2), c(8, 2, 2), d(8, 2, 2);
  EXPECT_TRUE(a.get());
  EXPECT_TRUE(b.get());
  EXPECT_FALSE(c.get());
  EXPECT_TRUE(d.get()) << "only one allocation fails";

  // The buffers that resampling and conversion make count as allocations too.
  SIZE size = {1, 1};
  // Armed again before each call, since the switch fails one allocation and then lets the rest
  // through. The source a already exists, so the failure falls on a buffer made inside the call.
  q32TestFailAlloc(1);
  HBUF32 out = 0x55;
  EXPECT_FALSE(q32BufferResampleEx(&size, a.get(), &out, 0, nullptr, 2));
  EXPECT_EQ(out, 0u);
  q32TestFailAlloc(1);
  EXPECT_FALSE(cvt32BufType(2, nullptr, 32, 2, a.get(), &out, 0, nullptr, 0, 0, 0));
  EXPECT_EQ(out, 0u);
  q32TestFailAlloc(0);
  TestBuffer e(8, 2, 2);
  EXPECT_TRUE(e.get()) << "0 disarms";
}
