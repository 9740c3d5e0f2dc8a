// FILEDATA32 blocks and GDI palettes.
#include "filedata.h"

#include <atomic>
#include <memory>
#include <new>
#include <vector>

#include "owned_handle.h"

namespace qf {
namespace {

// Hands out movable global blocks, each a FILEDATA32 followed by a private tail, and converts
// palettes between entry lists and GDI objects. BlockLock accepts a handle only when its size and
// the tail's magic fit; BlockCall uses it to find the block's critical section, and FreeBlock
// takes both guards before tearing the block down.
constexpr uint32_t kMagic = 0x42463351;   // "Q3FB"
std::atomic<int> g_nOpenBlocks{0};

}  // namespace

HGLOBAL NewBlock() {
  std::unique_ptr<CRITICAL_SECTION> calls(new (std::nothrow) CRITICAL_SECTION);
  if (!calls) return nullptr;
  COwnedGlobal block(GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, kBlockBytes));
  {
    const CGlobalLock<uint8_t> lock(block.Get());
    if (!lock) return nullptr;
    InitializeCriticalSection(calls.get());
    auto* tail = reinterpret_cast<BlockTail*>(lock.Get() + sizeof(FILEDATA32));
    tail->dwMagic = kMagic;
    tail->pCalls = calls.release();  // freed with the block (FreeBlock)
  }
  ++g_nOpenBlocks;
  return block.Detach();
}

BlockLock::BlockLock(HGLOBAL h) : m_lock(h, kBlockBytes) {
  if (m_lock && Tail()->dwMagic != kMagic) m_lock.Unlock();
}

BlockCall::BlockCall(HGLOBAL h) {
  {
    BlockLock lock(h);
    if (lock.Data()) m_pCalls = lock.Tail()->pCalls;
  }
  // By now the block is unlocked again, so waiting here doesn't pin it.
  if (m_pCalls) EnterCriticalSection(m_pCalls);
}

BlockCall::~BlockCall() {
  if (m_pCalls) LeaveCriticalSection(m_pCalls);
}

bool FreeBlock(HGLOBAL h) {
  CRITICAL_SECTION* pCalls = nullptr;
  {
    // Waits for a call in progress on another thread to end.
    BlockCall call(h);
    BlockLock lock(h);
    FILEDATA32* fd = lock.Data();
    if (!call.Held() || !fd) return false;
    delete lock.Tail()->pSource;
    lock.Tail()->pSource = nullptr;
    // From here on a new BlockLock on this handle yields null data.
    lock.Tail()->dwMagic = 0;
    pCalls = lock.Tail()->pCalls;
    lock.Tail()->pCalls = nullptr;
    // Both descriptors may name one palette: delete it once.
    if (fd->main.hPalette) DeleteObject(fd->main.hPalette);
    if (fd->thumb.hPalette && fd->thumb.hPalette != fd->main.hPalette) DeleteObject(fd->thumb.hPalette);
    fd->main.hPalette = fd->thumb.hPalette = nullptr;
  }
  // The guards' scope has ended, so the section is left before it is deleted and the block
  // unlocked before it is freed.
  DeleteCriticalSection(pCalls);
  delete pCalls;
  GlobalFree(h);
  --g_nOpenBlocks;
  return true;
}

int OpenBlockCount() { return g_nOpenBlocks.load(); }

void FillDescriptor(IMAGEINFO32& info, const ImageDesc& desc) {
  info.nBits = desc.nBits;
  info.nWidth = desc.nWidth;
  info.nHeight = desc.nHeight;
  info.nResX = desc.nResX;
  info.nResY = desc.nResY;
  info.nColorType = desc.ColorType();
  info.hPalette = NewGdiPalette(desc.palette);
}

HPALETTE NewGdiPalette(const Palette& entries) {
  if (entries.empty() || entries.size() > 256) return nullptr;
  // LOGPALETTE already holds one entry, so the buffer has one to spare: 256 entries take 8 + 1024
  // = 1032 bytes, of which 1028 are used.
  std::vector<uint8_t> mem(sizeof(LOGPALETTE) + entries.size() * sizeof(PALETTEENTRY));
  auto* lp = reinterpret_cast<LOGPALETTE*>(mem.data());
  lp->palVersion = 0x300;
  lp->palNumEntries = static_cast<WORD>(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    lp->palPalEntry[i] = PALETTEENTRY{entries[i].r, entries[i].g, entries[i].b, 0};
  }
  return CreatePalette(lp);
}

Palette EntriesOf(HPALETTE hPal, size_t nMax) {
  Palette out;
  if (!hPal) return out;
  WORD count = 0;
  if (GetObjectA(hPal, sizeof(count), &count) != sizeof(count) || count == 0) return out;
  std::vector<PALETTEENTRY> pe(count);
  const UINT got = GetPaletteEntries(hPal, 0, count, pe.data());
  // Stops at whichever comes first, the entries actually read or nMax: 256 entries with nMax 16
  // give the first 16.
  for (UINT i = 0; i < got && out.size() < nMax; ++i) out.push_back({pe[i].peRed, pe[i].peGreen, pe[i].peBlue});
  return out;
}

}  // namespace qf
