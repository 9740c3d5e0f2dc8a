// Internal to q32File: the FILEDATA32 blocks this library hands out, and GDI palettes.
#pragma once
#include <windows.h>

#include <cstdint>
#include <memory>

#include "image.h"
#include "q32file.h"
#include "source.h"

namespace qf {

// The library's own part of a block, after the fields the host's callers use. Bytes 576
// and 580 of FILEDATA32 hold the tile width and height of a tiled file (and, for a
// write, the tile size wanted; 0 takes the default).
struct BlockTail {
  uint32_t dwMagic;
  Source* pSource;           // owned: the open file, deleted with the block; null for writes
};

constexpr size_t kBlockBytes = sizeof(FILEDATA32) + sizeof(BlockTail);

inline int& TileWidthWord(FILEDATA32& fd) { return fd.anReserved1[0]; }
inline int& TileHeightWord(FILEDATA32& fd) { return fd.anReserved1[1]; }

// A new blank block (movable, zeroed), counted as open; 0 when memory runs out.
HGLOBAL NewBlock();

// Locks a block of this library for the guard's lifetime. Data() is null when the handle
// is not such a block or cannot be locked.
class BlockLock {
 public:
  explicit BlockLock(HGLOBAL h);
  ~BlockLock();
  BlockLock(const BlockLock&) = delete;
  BlockLock& operator=(const BlockLock&) = delete;
  FILEDATA32* Data() const { return m_p; }
  BlockTail* Tail() const { return reinterpret_cast<BlockTail*>(reinterpret_cast<uint8_t*>(m_p) + sizeof(FILEDATA32)); }

 private:
  HGLOBAL m_h;
  FILEDATA32* m_p = nullptr;
};

// Frees a block, its source and the palettes its descriptors name; false when the
// handle is not a live block of this library.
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
