// Internal to q32Base: the memory behind buffers' pixels.
#pragma once
#include <cstddef>
#include <cstdint>

namespace q32 {

// What a new block must hold before its owner writes to it.
enum class Fill {
  Zeroed,       // every byte 0: buffers handed to callers, who may read before writing
  Overwritten,  // anything: the library itself writes every byte before anyone reads
};

// A block of at least cb bytes, 16-byte aligned; null when memory runs out. *pcbBlock
// receives what GivePixels needs back.
uint8_t* TakePixels(size_t cb, Fill fill, size_t* pcbBlock);
void GivePixels(uint8_t* p, size_t cbBlock);

// Test surface: blocks that need not start zeroed are filled with this byte when handed
// out (-1: left as they are).
void SetScribble(int nByte);

}  // namespace q32
