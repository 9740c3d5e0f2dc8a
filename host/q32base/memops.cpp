// mem32* helpers: fills, bit/byte expansion, inversion and whole-factor reductions.
//
// Reductions give ceil(n / factor) pixels; a cell cut by the edge covers the pixels that
// are there. 1-byte pixels are palette indices as far as this library knows, so they are
// sampled (the first pixel of each cell) rather than averaged into colours the palette
// may not hold; 1-bit pixels are sampled too. 2-byte pixels average per 5-bit channel,
// 3- and 4-byte pixels per byte.
#include "q32base.h"
#include "pixels.h"

#include <algorithm>
#include <cstring>

namespace {

int CeilDiv(int n, int d) { return (n + d - 1) / d; }

// The rounded mean of a cell's channel sums, with the divider of a full cell made once.
class CellMean {
 public:
  explicit CellMean(uint32_t nFullCell) : m_nFull(nFullCell), m_full(nFullCell) {}
  uint32_t operator()(uint32_t sum, uint32_t count) const {
    return count == m_nFull ? m_full.Rounded(sum) : q32::Divider(count).Rounded(sum);
  }

 private:
  uint32_t m_nFull;
  q32::Divider m_full;
};

// Averages a cell of cw × ch pixels of b bytes whose top-left pixel is at p, rows
// stride bytes apart, into one pixel at out.
void AverageCell(const uint8_t* p, size_t stride, int cw, int ch, int b, const CellMean& mean,
                 uint8_t* out) {
  const uint32_t count = static_cast<uint32_t>(cw) * static_cast<uint32_t>(ch);
  if (b == 2) {
    uint32_t r = 0, g = 0, bl = 0;
    for (int y = 0; y < ch; ++y) {
      const uint8_t* q = p + stride * y;
      for (int x = 0; x < cw; ++x, q += 2) {
        const uint16_t v = q32::Load16(q);
        r += (v >> 10) & 31;
        g += (v >> 5) & 31;
        bl += v & 31;
      }
    }
    q32::Store16(out, static_cast<uint16_t>((mean(r, count) << 10) | (mean(g, count) << 5) |
                                            mean(bl, count)));
    return;
  }
  uint32_t sums[4] = {};
  for (int y = 0; y < ch; ++y) {
    const uint8_t* q = p + stride * y;
    for (int x = 0; x < cw; ++x, q += b) {
      for (int c = 0; c < b; ++c) sums[c] += q[c];
    }
  }
  for (int c = 0; c < b; ++c) out[c] = static_cast<uint8_t>(mean(sums[c], count));
}

void Reduce2D(uint8_t* to, const uint8_t* from, int w, int h, int fx, int fy, int b) {
  if (!to || !from || w <= 0 || h <= 0 || fx <= 0 || fy <= 0 || b < 1 || b > 4) return;
  const int wo = CeilDiv(w, fx);
  const int ho = CeilDiv(h, fy);
  const size_t stride = static_cast<size_t>(w) * b;
  const CellMean mean(static_cast<uint32_t>(fx) * static_cast<uint32_t>(fy));
  for (int yo = 0; yo < ho; ++yo) {
    const int y = yo * fy;
    const int ch = std::min(fy, h - y);
    for (int xo = 0; xo < wo; ++xo, to += b) {
      const int x = xo * fx;
      const uint8_t* p = from + stride * y + static_cast<size_t>(x) * b;
      if (b == 1) {
        *to = *p;
      } else {
        AverageCell(p, stride, std::min(fx, w - x), ch, b, mean, to);
      }
    }
  }
}

// Samples the first pixel of each cell of a 1-bit block; output rows of (wo + 7) / 8
// bytes, their padding bits 0.
void BitReduce2D(uint8_t* to, const uint8_t* from, int w, int h, int fx, int fy) {
  if (!to || !from || w <= 0 || h <= 0 || fx <= 0 || fy <= 0) return;
  const int wo = CeilDiv(w, fx);
  const int ho = CeilDiv(h, fy);
  const size_t inStride = (static_cast<size_t>(w) + 7) / 8;
  const size_t outStride = (static_cast<size_t>(wo) + 7) / 8;
  for (int yo = 0; yo < ho; ++yo) {
    const uint8_t* row = from + inStride * static_cast<size_t>(yo) * fy;
    uint8_t* out = to + outStride * yo;
    std::memset(out, 0, outStride);
    for (int xo = 0; xo < wo; ++xo) {
      if (q32::GetBit(row, static_cast<size_t>(xo) * fx)) q32::SetBit(out, xo, 1);
    }
  }
}

}  // namespace

extern "C" void mem32Fill(void* pMem, const void* pPattern, int nPatternBytes, int nCount) {
  if (!pMem || !pPattern || nPatternBytes <= 0 || nCount <= 0) return;
  auto* p = static_cast<uint8_t*>(pMem);
  const size_t total = static_cast<size_t>(nPatternBytes) * nCount;
  std::memcpy(p, pPattern, static_cast<size_t>(nPatternBytes));
  // Doubling copies: each pass copies everything written so far.
  size_t done = static_cast<size_t>(nPatternBytes);
  while (done < total) {
    const size_t n = std::min(done, total - done);
    std::memcpy(p + done, p, n);
    done += n;
  }
}

extern "C" void mem32BitToByteExt(BYTE* pTo, const BYTE* pFrom, int n) {
  if (!pTo || !pFrom) return;
  for (int i = 0; i < n; ++i) pTo[i] = static_cast<BYTE>(q32::GetBit(pFrom, static_cast<size_t>(i)));
}

// Any nonzero byte is a set bit; the padding bits of the last byte are 0.
extern "C" void mem32ByteToBit(BYTE* pTo, const BYTE* pFrom, int n, int) {
  if (!pTo || !pFrom || n <= 0) return;
  std::memset(pTo, 0, (static_cast<size_t>(n) + 7) / 8);
  for (int i = 0; i < n; ++i) {
    if (pFrom[i]) q32::SetBit(pTo, static_cast<size_t>(i), 1);
  }
}

extern "C" void mem32ByteInvert(int, void* pMem, int n) {
  if (!pMem) return;
  auto* p = static_cast<uint8_t*>(pMem);
  for (int i = 0; i < n; ++i) p[i] = static_cast<uint8_t>(~p[i]);
}

extern "C" void mem32Reduce(void* pTo, const void* pFrom, int n, int nFactor,
                            int nBytesPerPixel, int) {
  Reduce2D(static_cast<uint8_t*>(pTo), static_cast<const uint8_t*>(pFrom), n, 1, nFactor, 1,
           nBytesPerPixel);
}

extern "C" void mem32ReduceExt(void* pTo, const void* pFrom, int w, int h, int fx, int fy,
                               int nBytesPerPixel, int) {
  Reduce2D(static_cast<uint8_t*>(pTo), static_cast<const uint8_t*>(pFrom), w, h, fx, fy,
           nBytesPerPixel);
}

extern "C" void mem32BitReduce(void* pTo, const void* pFrom, int n, int nFactor) {
  BitReduce2D(static_cast<uint8_t*>(pTo), static_cast<const uint8_t*>(pFrom), n, 1, nFactor, 1);
}

extern "C" void mem32BitReduceExt(void* pTo, const void* pFrom, int w, int h, int fx, int fy) {
  BitReduce2D(static_cast<uint8_t*>(pTo), static_cast<const uint8_t*>(pFrom), w, h, fx, fy);
}
