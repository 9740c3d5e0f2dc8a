// Buffer handles: a slot table with generation counts, so that a released, never-issued
// or garbage handle is recognised instead of being followed.
#include "buffer_table.h"
#include "q32base_testing.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>
#include <vector>

namespace q32 {
namespace {

// A handle is (generation << 16) | (slot + 1): never 0, and a slot's reuse changes it.
constexpr uint32_t kSlotBits = 16;
// Also the mask for a handle's low half: slot + 1 is at most 65535, so it never carries into the
// generation.
constexpr uint32_t kMaxSlots = (1u << kSlotBits) - 1;
// Largest pixel block handed out: well above a screen-sized or photo-sized buffer, and
// far below what a 32-bit process can map.
constexpr uint64_t kMaxBytes = BUF32_MAX_BYTES;

// A release clears the buffer but keeps the generation, which has to outlive each use of the slot
// for old handles to be told apart.
struct Slot {
  uint16_t wGeneration = 1;
  bool bLive = false;
  Buffer buffer;
};

struct Table {
  std::mutex lock;
  std::deque<Slot> slots;          // deque: slots never move once made
  std::vector<uint32_t> freeSlots;
  int nLive = 0;
  // 0 means no failure is pending; otherwise the allocation that brings it down to 0 fails.
  int nFailCountdown = 0;
};

Table& TheTable() {
  static Table table;
  return table;
}

// Slot 0 in generation 1 gives 0x10001.
uint32_t MakeHandle(uint32_t slot, uint16_t generation) {
  return (static_cast<uint32_t>(generation) << kSlotBits) | (slot + 1);
}

// The caller holds table.lock. Once 0x10001 is released, its slot is in generation 2, so the old
// handle fails the comparison even after the slot is live again as 0x20001.
Slot* SlotOf(Table& table, HBUF32 hBuf) {
  const uint32_t index = (hBuf & kMaxSlots);
  if (index == 0 || index > table.slots.size()) return nullptr;
  Slot& slot = table.slots[index - 1];
  if (!slot.bLive || slot.wGeneration != (hBuf >> kSlotBits)) return nullptr;
  return &slot;
}

}  // namespace

bool IsSupportedDepth(int nBits) {
  return nBits == 1 || nBits == 8 || nBits == 16 || nBits == 24 || nBits == 32;
}

// The lock covers the lookup only. The pointer remains good after it because adding slots to the
// deque moves none of the existing ones.
Buffer* FindBuffer(HBUF32 hBuf) {
  Table& table = TheTable();
  std::lock_guard<std::mutex> guard(table.lock);
  Slot* slot = SlotOf(table, hBuf);
  return slot ? &slot->buffer : nullptr;
}

HBUF32 NewBuffer(int nBits, int nWidth, int nHeight, Fill fill) {
  if (!IsSupportedDepth(nBits) || nWidth <= 0 || nHeight <= 0) return 0;
  // Rounded up to whole bytes: 10 pixels take 2 bytes at 1 bit and 30 at 24 bits. The cast widens
  // the product before it can overflow an int.
  const uint64_t stride = (static_cast<uint64_t>(nBits) * nWidth + 7) / 8;
  const uint64_t bytes = stride * static_cast<uint64_t>(nHeight);
  // With both sides positive ints and at most 4 bytes a pixel, the product fits 64 bits. The test
  // must precede the cast to size_t below, which could cut it short in a 32-bit process.
  if (bytes > kMaxBytes) return 0;

  Table& table = TheTable();
  {
    std::lock_guard<std::mutex> guard(table.lock);
    // A countdown of 3 lets two allocations through and fails the third. Requests refused above
    // for depth or size don't count.
    if (table.nFailCountdown > 0 && --table.nFailCountdown == 0) return 0;
  }
  // 16-byte alignment lets the pixel loops use aligned SSE loads where they can.
  size_t cbBlock = 0;
  // Taken without the lock, so that other threads can look up handles while a large block is
  // prepared.
  uint8_t* pixels = TakePixels(static_cast<size_t>(bytes), fill, &cbBlock);
  if (!pixels) return 0;

  std::lock_guard<std::mutex> guard(table.lock);
  uint32_t index;
  // A reused slot already carries the generation its release moved it to, so nothing is raised
  // here.
  if (!table.freeSlots.empty()) {
    index = table.freeSlots.back();
    table.freeSlots.pop_back();
  } else {
    if (table.slots.size() >= kMaxSlots) {
      // No slot owns the block yet, so it must be given back here.
      GivePixels(pixels, cbBlock);
      return 0;
    }
    index = static_cast<uint32_t>(table.slots.size());
    table.slots.emplace_back();
  }
  Slot& slot = table.slots[index];
  slot.bLive = true;
  slot.buffer = Buffer{nBits, nWidth, nHeight, static_cast<size_t>(stride), pixels, cbBlock, 0};
  ++table.nLive;
  return MakeHandle(index, slot.wGeneration);
}

}  // namespace q32

using q32::Buffer;
using q32::FindBuffer;

extern "C" int buf32Alloc(HBUF32* phBuf, int nBits, int nWidth, int nHeight, int, int) {
  if (!phBuf) return 0;
  *phBuf = q32::NewBuffer(nBits, nWidth, nHeight);
  return *phBuf != 0;
}

// The block's address and size are copied out before the slot is cleared, and the block is given
// back after the lock is dropped. A second release of the same handle finds no live slot and
// returns 0.
extern "C" int spyBuf32FreeRel(HBUF32 hBuf) {
  q32::Table& table = q32::TheTable();
  uint8_t* pixels = nullptr;
  size_t cbBlock = 0;
  {
    std::lock_guard<std::mutex> guard(table.lock);
    q32::Slot* slot = q32::SlotOf(table, hBuf);
    if (!slot) return 0;
    pixels = slot->buffer.pPixels;
    cbBlock = slot->buffer.cbBlock;
    slot->buffer = Buffer{};
    slot->bLive = false;
    // Generation 0 never appears in a handle, so a wrap skips it.
    if (++slot->wGeneration == 0) slot->wGeneration = 1;
    // Undoes the + 1 of MakeHandle: 0x10001 gives slot 0.
    table.freeSlots.push_back((hBuf & q32::kMaxSlots) - 1);
    --table.nLive;
  }
  q32::GivePixels(pixels, cbBlock);
  return 1;
}

// With a null pInfo this only tells whether the handle is live.
extern "C" int buf32GetInfo(HBUF32 hBuf, void* pInfo) {
  const Buffer* buf = FindBuffer(hBuf);
  if (!buf) return 0;
  if (pInfo) {
    auto* words = static_cast<int*>(pInfo);
    // The caller's block must hold BUFINFO_SIZE bytes; fields not set below read as 0.
    std::memset(pInfo, 0, BUFINFO_SIZE);
    words[0] = BUFINFO_SIZE;
    words[BUFINFO_BITS / 4] = buf->nBits;
    words[BUFINFO_BYTES / 4] = buf->PixelBytes();
    words[BUFINFO_WIDTH / 4] = buf->nWidth;
    words[BUFINFO_HEIGHT / 4] = buf->nHeight;
    words[24 / 4] = static_cast<int>(buf->cbStride);
  }
  return 1;
}

extern "C" int buf32GetWHU(HBUF32 hBuf, int* pWidth, int* pHeight, int* pBytesPerPixel) {
  const Buffer* buf = FindBuffer(hBuf);
  if (!buf) return 0;
  if (pWidth) *pWidth = buf->nWidth;
  if (pHeight) *pHeight = buf->nHeight;
  if (pBytesPerPixel) *pBytesPerPixel = buf->PixelBytes();
  return 1;
}

// The mode is only checked for range. Locking counts and hands out the address, and the pixels
// stay where they are.
extern "C" int buf32Lock(HBUF32 hBuf, int nMode, BYTE** ppAddr) {
  Buffer* buf = FindBuffer(hBuf);
  if (!buf || nMode < 1 || nMode > 3) return 0;
  ++buf->nLocks;
  if (ppAddr) *ppAddr = buf->pPixels;
  return 1;
}

extern "C" int buf32Unlock(HBUF32 hBuf) {
  Buffer* buf = FindBuffer(hBuf);
  // Refusing an unlock without a lock keeps the count from going below 0.
  if (!buf || buf->nLocks == 0) return 0;
  --buf->nLocks;
  return 1;
}

extern "C" BYTE* buf32PointAddr(HBUF32 hBuf, int x, int y) {
  const Buffer* buf = FindBuffer(hBuf);
  if (!buf || x < 0 || y < 0 || x >= buf->nWidth || y >= buf->nHeight) return nullptr;
  // Multiplying before dividing finds the byte that holds a 1-bit pixel: x = 10 gives byte 1.
  return buf->Row(y) + static_cast<size_t>(x) * buf->nBits / 8;
}

extern "C" int q32TestLiveBuffers(void) {
  q32::Table& table = q32::TheTable();
  std::lock_guard<std::mutex> guard(table.lock);
  return table.nLive;
}

extern "C" void q32TestFailAlloc(int n) {
  q32::Table& table = q32::TheTable();
  std::lock_guard<std::mutex> guard(table.lock);
  // Zero or a negative n cancels a pending failure.
  table.nFailCountdown = n > 0 ? n : 0;
}

extern "C" void q32TestScribble(int nByte) { q32::SetScribble(nByte); }

extern "C" int q32TestLockCount(HBUF32 hBuf) {
  const Buffer* buf = FindBuffer(hBuf);
  // -1 tells a dead handle from a live buffer with no locks.
  return buf ? buf->nLocks : -1;
}
