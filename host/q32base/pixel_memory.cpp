// Pixel blocks. Small ones come from the heap. Large ones come straight from the system,
// whose fresh pages are already zero, so a zeroed buffer costs nothing before it is used.
// A fresh page still costs a fault when it is first written (about 2 us under Wine here:
// 3.6 ms for a screen-sized 6 MB buffer, more than the resample that fills it), so a few
// freed large blocks are kept and handed out again, as the C library's heap reuses the
// memory a program frees.
#include "pixel_memory.h"

#include <windows.h>

#include <malloc.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

namespace q32 {
namespace {

// From this size on, blocks come from the system and may be kept when freed.
constexpr size_t kLargeBlock = 1u << 20;
constexpr size_t kGranule = 64u << 10;  // the system's allocation granularity
// Freed blocks kept for reuse: room for the few screen-sized buffers of an apply or a
// preview, without holding on to a photo's worth of memory.
constexpr size_t kKeptBytes = 64u << 20;
constexpr size_t kKeptBlocks = 4;

struct KeptBlock {
  uint8_t* p;
  size_t cb;
};

struct Kept {
  std::mutex lock;
  std::vector<KeptBlock> blocks;  // oldest first
  size_t cbTotal = 0;
};

// Never destroyed: buffers may still be released while the process ends.
Kept& TheKept() {
  static Kept* kept = new Kept;
  return *kept;
}

std::atomic<int> g_nScribble{-1};

// The smallest kept block that holds cb bytes without wasting more than a quarter.
uint8_t* TakeKept(size_t cb) {
  Kept& kept = TheKept();
  std::lock_guard<std::mutex> guard(kept.lock);
  size_t best = kept.blocks.size();
  for (size_t i = 0; i < kept.blocks.size(); ++i) {
    const size_t have = kept.blocks[i].cb;
    if (have >= cb && have <= cb + cb / 4 && (best == kept.blocks.size() || have < kept.blocks[best].cb)) {
      best = i;
    }
  }
  if (best == kept.blocks.size()) return nullptr;
  uint8_t* p = kept.blocks[best].p;
  kept.cbTotal -= kept.blocks[best].cb;
  kept.blocks.erase(kept.blocks.begin() + static_cast<std::ptrdiff_t>(best));
  return p;
}

void ReleaseAllKept() {
  std::vector<KeptBlock> blocks;
  {
    Kept& kept = TheKept();
    std::lock_guard<std::mutex> guard(kept.lock);
    blocks.swap(kept.blocks);
    kept.cbTotal = 0;
  }
  for (const KeptBlock& b : blocks) VirtualFree(b.p, 0, MEM_RELEASE);
}

uint8_t* TakeLarge(size_t cb, Fill fill) {
  if (uint8_t* p = TakeKept(cb)) {
    if (fill == Fill::Zeroed) std::memset(p, 0, cb);
    return p;
  }
  void* p = VirtualAlloc(nullptr, cb, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  if (!p) {
    // Memory is short: what is kept goes back first.
    ReleaseAllKept();
    p = VirtualAlloc(nullptr, cb, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  }
  return static_cast<uint8_t*>(p);
}

}  // namespace

uint8_t* TakePixels(size_t cb, Fill fill, size_t* pcbBlock) {
  uint8_t* p;
  if (cb < kLargeBlock) {
    *pcbBlock = cb;
    p = static_cast<uint8_t*>(_aligned_malloc(cb ? cb : 1, 16));
    if (p && fill == Fill::Zeroed) std::memset(p, 0, cb);
  } else {
    *pcbBlock = (cb + kGranule - 1) & ~(kGranule - 1);
    p = TakeLarge(*pcbBlock, fill);
  }
  const int scribble = g_nScribble.load();
  if (p && fill == Fill::Overwritten && scribble >= 0) std::memset(p, scribble, cb);
  return p;
}

void GivePixels(uint8_t* p, size_t cbBlock) {
  if (!p) return;
  if (cbBlock < kLargeBlock) {
    _aligned_free(p);
    return;
  }
  std::vector<KeptBlock> dropped;
  {
    Kept& kept = TheKept();
    std::lock_guard<std::mutex> guard(kept.lock);
    if (cbBlock <= kKeptBytes) {
      // The oldest make room: the newest are the likeliest to be asked for again.
      while (!kept.blocks.empty() &&
             (kept.blocks.size() >= kKeptBlocks || kept.cbTotal + cbBlock > kKeptBytes)) {
        dropped.push_back(kept.blocks.front());
        kept.cbTotal -= kept.blocks.front().cb;
        kept.blocks.erase(kept.blocks.begin());
      }
      kept.blocks.push_back({p, cbBlock});
      kept.cbTotal += cbBlock;
    } else {
      dropped.push_back({p, cbBlock});
    }
  }
  for (const KeptBlock& b : dropped) VirtualFree(b.p, 0, MEM_RELEASE);
}

void SetScribble(int nByte) { g_nScribble.store(nByte >= 0 && nByte <= 255 ? nByte : -1); }

}  // namespace q32
