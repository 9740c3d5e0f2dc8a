// Internal to q32File: the FILEDATA32 blocks this library hands out, and GDI palettes.
#pragma once
#include <windows.h>

#include <cstdint>
#include <memory>

#include "image.h"
#include "lock_guards.h"
#include "q32file.h"
#include "source.h"

namespace qf {

// The library's own part of a block, after the fields the host's callers use. Bytes 576
// and 580 of FILEDATA32 hold the tile width and height of a tiled file (and, for a
// write, the tile size wanted; 0 takes the default).
struct BlockTail {
  uint32_t dwMagic;
  Source* pSource;           // owned: the open file, deleted with the block; null for writes
  CRITICAL_SECTION* pCalls;  // owned: held by each call on the block (BlockCall)
};

constexpr size_t kBlockBytes = sizeof(FILEDATA32) + sizeof(BlockTail);

inline int& TileWidthWord(FILEDATA32& fd) { return fd.anReserved1[0]; }
inline int& TileHeightWord(FILEDATA32& fd) { return fd.anReserved1[1]; }

// A new blank block (movable, zeroed), counted as open; 0 when memory runs out.
HGLOBAL NewBlock();

// Locks a block of this library for the guard's lifetime (the shared global lock, for a
// block of the library's size and mark). Data() is null when the handle is not such a
// block or cannot be locked.
class BlockLock {
 public:
  explicit BlockLock(HGLOBAL h);
  FILEDATA32* Data() const { return m_lock.Get(); }
  BlockTail* Tail() const { return reinterpret_cast<BlockTail*>(reinterpret_cast<uint8_t*>(Data()) + sizeof(FILEDATA32)); }

 private:
  CGlobalLock<FILEDATA32> m_lock;
};

// Holds the block's call lock for the guard's lifetime, with the block itself unlocked:
// the calls on one block run one after another, as its source (a decoder) is one
// object, while calls on different blocks run at once. A thread may enter again (a
// procedure that calls the library on the same block). Held() is false when the handle
// is not a block of this library.
class BlockCall {
 public:
  explicit BlockCall(HGLOBAL h);
  ~BlockCall();
  BlockCall(const BlockCall&) = delete;
  BlockCall& operator=(const BlockCall&) = delete;
  bool Held() const { return m_pCalls != nullptr; }

 private:
  CRITICAL_SECTION* m_pCalls = nullptr;
};

// Frees a block, its source and the palettes its descriptors name, once the calls on it
// have ended; false when the handle is not a live block of this library.
bool FreeBlock(HGLOBAL h);

int OpenBlockCount();

// Fills a descriptor from a description; the palette is a new GDI palette that the block
// owns (0 without entries).
void FillDescriptor(IMAGEINFO32& info, const ImageDesc& desc);

// A new GDI palette with the entries; the caller deletes it. 0 for no entries.
HPALETTE NewGdiPalette(const Palette& entries);
// The entries of a GDI palette, at most nMax; empty for 0 or a handle that is not one.
Palette EntriesOf(HPALETTE hPal, size_t nMax = 256);

}  // namespace qf
