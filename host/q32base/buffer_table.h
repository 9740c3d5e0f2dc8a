// Internal to q32Base: the table of live buffers behind HBUF32 handles.
#pragma once
#include "pixel_memory.h"
#include "q32base.h"

#include <cstddef>
#include <cstdint>

namespace q32 {

struct Buffer {
  int nBits = 0;          // 1, 8, 16, 24 or 32
  int nWidth = 0;
  int nHeight = 0;
  size_t cbStride = 0;    // (bits × width + 7) / 8, rows without gaps
  uint8_t* pPixels = nullptr;
  size_t cbBlock = 0;     // what the pixel memory needs to take the block back
  int nLocks = 0;

  uint8_t* Row(int y) const { return pPixels + cbStride * static_cast<size_t>(y); }
  // Bytes per pixel as the module sees it: 0 for 1-bit buffers.
  int PixelBytes() const { return nBits / 8; }
};

// The live buffer behind a handle, or null for 0, a released, never-issued or garbage
// handle. The pointer stays valid until the buffer is released.
Buffer* FindBuffer(HBUF32 hBuf);

// Makes a new buffer; 0 when the depth or size is not supported, memory runs out, or the
// test surface asked this allocation to fail. Buffers for callers start zeroed; one that
// the library fills whole itself (a resample's or a conversion's output) need not.
HBUF32 NewBuffer(int nBits, int nWidth, int nHeight, Fill fill = Fill::Zeroed);

bool IsSupportedDepth(int nBits);

}  // namespace q32
