/*
 * Sizes, checks and rescales packed DIBs, where header, colour table and pixel rows follow each
 * other in one memory block. The colour count gives the table's size, and header plus table locate
 * the first pixel; both the rescaling and the check depend on that sum. ResampleDib lays out a new
 * block and lets vcResample fill its rows. It receives no byte count and takes the header at its
 * word, whereas IsWholeDib measures a block against the bytes really there.
 */
#include "compose/dib.h"

#include <algorithm>
#include <cstring>

#include "platform/scratch.h"
#include "q32base.h"

namespace {

constexpr DWORD kCoreHeaderBytes = 12;
constexpr size_t kInfoHeaderBytes = 40;
// An 8-bit copy always has room for a full table; only biClrUsed entries are filled.
constexpr size_t kFullTableBytes = 256 * 4;
constexpr int kMaxTableEntries = 256;

// vcResample's kinds of pixel rows.
constexpr int kResample8Bit = 1;
constexpr int kResample16Bit = 2;
constexpr int kResampleOther = 3;

int ColorsForBits(int nBits) {
  switch (nBits) {
    case 1: return 2;
    case 4: return 16;
    case 8: return 256;
    default: return 0;
  }
}

}  // namespace

int CountDibColors(const BITMAPINFOHEADER* pHeader) {
  if (pHeader->biSize == kCoreHeaderBytes)
    return ColorsForBits(reinterpret_cast<const BITMAPCOREHEADER*>(pHeader)->bcBitCount);
  // A non-zero biClrUsed wins at every depth, so a 24-bit DIB with 16 colours listed has a 64-byte
  // table before its pixels.
  if (pHeader->biClrUsed != 0) return static_cast<WORD>(pHeader->biClrUsed);
  return ColorsForBits(pHeader->biBitCount);
}

int DibColorTableBytes(const BITMAPINFOHEADER* pHeader) {
  const int nEntry = pHeader->biSize == kCoreHeaderBytes ? sizeof(RGBTRIPLE) : sizeof(RGBQUAD);
  return CountDibColors(pHeader) * nEntry;
}

COwnedFixed<BITMAPINFOHEADER> ResampleDib(const BITMAPINFOHEADER* pDib, WORD nWidth,
                                          WORD nHeight) {
  const int nBits = pDib->biBitCount;
  // Rows are padded to 4 bytes, the usual DIB alignment.
  const size_t cbRow = ((static_cast<size_t>(nBits) * nWidth + 7) / 8 + 3) & ~size_t{3};
  const size_t cbPixels = cbRow * nHeight;
  const size_t cbTable = nBits == 8 ? kFullTableBytes : 0;
  COwnedFixed<BITMAPINFOHEADER> copy(static_cast<BITMAPINFOHEADER*>(
      AllocModuleMemory(GPTR, cbPixels + kInfoHeaderBytes + cbTable)));
  BITMAPINFOHEADER* const pNew = copy.Get();
  if (!pNew) return copy;

  std::memcpy(pNew, pDib, kInfoHeaderBytes);
  if (nBits == 8) {
    const DWORD nUsed = pDib->biClrUsed;
    const int nEntries =
        nUsed == 0 ? kMaxTableEntries : static_cast<int>(std::min<DWORD>(nUsed, kMaxTableEntries));
    std::memcpy(reinterpret_cast<BYTE*>(pNew) + kInfoHeaderBytes,
                reinterpret_cast<const BYTE*>(pDib) + pDib->biSize,
                static_cast<size_t>(nEntries) * sizeof(RGBQUAD));
  }
  // The copy's table is the one just copied (none beyond 8 bits), so that its pixels
  // start where the allocation has them.
  if (nBits == 8) {
    // The pixel offset below is computed from this field: 300 entries would put the pixels 176
    // bytes beyond the 1024 reserved, and the last rows past the block's end.
    if (pNew->biClrUsed > kMaxTableEntries) pNew->biClrUsed = kMaxTableEntries;
  } else {
    pNew->biClrUsed = 0;
  }
  pNew->biWidth = nWidth;
  pNew->biHeight = nHeight;
  pNew->biSizeImage = static_cast<DWORD>(cbPixels);

  // Uses the source's own count, uncapped, because its pixels lie behind its whole table.
  const BYTE* pSrcBits = reinterpret_cast<const BYTE*>(pDib) + pDib->biSize + DibColorTableBytes(pDib);
  BYTE* pDstBits = reinterpret_cast<BYTE*>(pNew) + pNew->biSize + DibColorTableBytes(pNew);
  const int nKind = nBits == 8 ? kResample8Bit : nBits == 16 ? kResample16Bit : kResampleOther;
  if (vcResample(nKind, pSrcBits, pDib, pDstBits, nWidth, nHeight, 1) <= 0) copy.Release();
  return copy;
}

bool IsWholeDib(const BITMAPINFOHEADER* pDib, SIZE_T cb) {
  // The size test comes first, so that no header field is read from a shorter block.
  if (!pDib || cb < kInfoHeaderBytes || pDib->biSize != kInfoHeaderBytes) return false;
  const int nBits = pDib->biBitCount;
  if (nBits != 8 && nBits != 16 && nBits != 24 && nBits != 32) return false;
  if (pDib->biWidth <= 0 || pDib->biHeight == 0 || pDib->biWidth > 0xFFFF) return false;
  if (nBits == 8 && pDib->biClrUsed > kMaxTableEntries) return false;
  const unsigned long long nRows =
      pDib->biHeight > 0 ? pDib->biHeight : -static_cast<long long>(pDib->biHeight);
  const unsigned long long cbRow =
      ((static_cast<unsigned long long>(nBits) * pDib->biWidth + 7) / 8 + 3) & ~3ULL;
  // 64-bit sums cannot wrap here: width is at most 65535 and rows at most 2^31.
  const unsigned long long cbNeeded = kInfoHeaderBytes +
                                      static_cast<unsigned long long>(DibColorTableBytes(pDib)) +
                                      cbRow * nRows;
  return cbNeeded <= cb;
}
