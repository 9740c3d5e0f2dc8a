// Rectangle copies between buffers and packed memory, at every depth, clipped to the
// buffers. The memory side of a copy holds rows of (bits × w + 7) / 8 bytes; pixels of
// the rectangle that lie outside the buffer are left untouched there.
#include "buffer_table.h"
#include "pixels.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <vector>

namespace {

using q32::Buffer;

// One axis of a rectangle clipped to [0, limit): the first position inside, how far it
// lies from the rectangle's own start, and the count. Sums in 64 bits, so positions near
// INT_MAX cannot wrap.
struct Span {
  int64_t nStart = 0;
  int64_t nSkip = 0;
  int64_t nCount = 0;
};

Span Clip(int pos, int len, int limit) {
  const int64_t a = std::max<int64_t>(pos, 0);
  const int64_t b = std::min<int64_t>(static_cast<int64_t>(pos) + len, limit);
  Span s;
  s.nStart = a;
  s.nSkip = a - pos;
  s.nCount = std::max<int64_t>(b - a, 0);
  return s;
}

// Bytes of a memory row; 0 when a rectangle that wide could not be held in memory.
size_t MemStride(int nBits, int w, int h) {
  const uint64_t stride = (static_cast<uint64_t>(nBits) * static_cast<uint64_t>(w) + 7) / 8;
  if (stride * static_cast<uint64_t>(h) > SIZE_MAX / 2) return 0;
  return static_cast<size_t>(stride);
}

enum class Direction { kOut, kIn };

int CopyRect(HBUF32 hBuf, int x, int y, int w, int h, uint8_t* pMem, Direction dir) {
  Buffer* buf = q32::FindBuffer(hBuf);
  if (!buf || !pMem || w < 0 || h < 0) return 0;
  const Span sx = Clip(x, w, buf->nWidth);
  const Span sy = Clip(y, h, buf->nHeight);
  const size_t stride = MemStride(buf->nBits, w, h);
  if (stride == 0 && w > 0 && h > 0) return 0;
  for (int64_t r = 0; r < sy.nCount; ++r) {
    uint8_t* bufRow = buf->Row(static_cast<int>(sy.nStart + r));
    uint8_t* memRow = pMem + stride * static_cast<size_t>(sy.nSkip + r);
    // Clip leaves every span within the buffer and the block: none is negative.
    const auto nSkip = static_cast<size_t>(sx.nSkip), nStart = static_cast<size_t>(sx.nStart);
    const auto nCount = static_cast<size_t>(sx.nCount);
    if (dir == Direction::kOut) {
      q32::CopyPixels(memRow, nSkip, bufRow, nStart, nCount, buf->nBits);
    } else {
      q32::CopyPixels(bufRow, nStart, memRow, nSkip, nCount, buf->nBits);
    }
  }
  return 1;
}

}  // namespace

extern "C" int buf32GetMem(HBUF32 hBuf, int x, int y, int w, int h, void* pMem) {
  return CopyRect(hBuf, x, y, w, h, static_cast<uint8_t*>(pMem), Direction::kOut);
}

extern "C" int buf32MergeMem(HBUF32 hBuf, int x, int y, const void* pMem, int w, int h) {
  // The memory is only read on this path.
  return CopyRect(hBuf, x, y, w, h, const_cast<uint8_t*>(static_cast<const uint8_t*>(pMem)),
                  Direction::kIn);
}

// Mode 2 stores the whole row y from memory; no other mode is offered.
extern "C" int buf32Line(HBUF32 hBuf, int y, int nMode, const void* pMem) {
  Buffer* buf = q32::FindBuffer(hBuf);
  if (!buf || !pMem || nMode != 2 || y < 0 || y >= buf->nHeight) return 0;
  std::copy_n(static_cast<const uint8_t*>(pMem), buf->cbStride, buf->Row(y));
  return 1;
}

extern "C" int buf32MergeBuf(HBUF32 hSrc, int sx, int sy, int w, int h, HBUF32 hDst, int dx,
                             int dy) {
  Buffer* src = q32::FindBuffer(hSrc);
  Buffer* dst = q32::FindBuffer(hDst);
  if (!src || !dst || src->nBits != dst->nBits || w < 0 || h < 0) return 0;

  // Clip to the source, move the destination along, then clip to the destination.
  Span cx = Clip(sx, w, src->nWidth);
  Span cy = Clip(sy, h, src->nHeight);
  int64_t dx0 = static_cast<int64_t>(dx) + cx.nSkip;
  int64_t dy0 = static_cast<int64_t>(dy) + cy.nSkip;
  const Span ex = Clip(static_cast<int>(std::clamp<int64_t>(dx0, INT32_MIN, INT32_MAX)),
                       static_cast<int>(cx.nCount), dst->nWidth);
  const Span ey = Clip(static_cast<int>(std::clamp<int64_t>(dy0, INT32_MIN, INT32_MAX)),
                       static_cast<int>(cy.nCount), dst->nHeight);
  const int64_t srcX = cx.nStart + ex.nSkip;
  const int64_t srcY = cy.nStart + ey.nSkip;
  const int64_t width = ex.nCount;
  const int64_t rows = ey.nCount;
  if (width == 0 || rows == 0) return 1;

  // Within one buffer an overlapping copy must not read rows it has already written: go
  // upwards when the destination lies below, and copy 1-bit rows through a scratch row.
  const bool same = (src == dst);
  const bool upwards = same && ey.nStart > srcY;
  std::vector<uint8_t> scratch;
  if (same && src->nBits == 1) {
    try {
      scratch.resize(static_cast<size_t>((width + 7) / 8 + 1));
    } catch (const std::bad_alloc&) {
      return 0;
    }
  }
  for (int64_t i = 0; i < rows; ++i) {
    const int64_t r = upwards ? rows - 1 - i : i;
    const uint8_t* from = src->Row(static_cast<int>(srcY + r));
    uint8_t* to = dst->Row(static_cast<int>(ey.nStart + r));
    if (!scratch.empty()) {
      q32::CopyBits(scratch.data(), 0, from, static_cast<size_t>(srcX), static_cast<size_t>(width));
      q32::CopyBits(to, static_cast<size_t>(ex.nStart), scratch.data(), 0, static_cast<size_t>(width));
    } else {
      q32::CopyPixels(to, static_cast<size_t>(ex.nStart), from, static_cast<size_t>(srcX),
                      static_cast<size_t>(width), src->nBits);
    }
  }
  return 1;
}
