#include "imageio/objreader.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/guards.h"
#include "platform/locks.h"
#include "platform/scratch.h"
#include "q32base.h"
#include "q32comm.h"
#include "q32file.h"

OBJREADERSTATE g_ObjReader;

namespace {

enum { ROUTINE_READOBJECT = 8, ROUTINE_OBJECTROWS = 9 };

// ReadObjectFile's place for a depth that no buffer can hold, after the places 1 to 3 of
// the lock, the size and the allocation.
constexpr int kPlaceBadDepth = 4;

// The depths of the buffer library's buffers.
bool IsBufferDepth(int nBits) {
  return nBits == 1 || nBits == 8 || nBits == 16 || nBits == 24 || nBits == 32;
}

void RecordError(int nCode, int nRoutine, int nPlace) {
  c32SetDLLErrInfo(0, nCode, 0, UNIT_IMAGEIO, nRoutine, nPlace);
}

// Ceiling of a / b for b > 0.
int CeilDiv(int a, int b) {
  return static_cast<int>((static_cast<int64_t>(a) + b - 1) / b);
}

// Clears the handles in the record unless the read succeeded: on failure the guards have
// released what the handles named.
struct ClearHandlesUnlessDone {
  bool bDone = false;
  ~ClearHandlesUnlessDone() {
    if (!bDone) {
      g_ObjReader.hImage = 0;
      g_ObjReader.hPalette = nullptr;
    }
  }
};

// Stores n reduced pixels of CMYK, as the library delivers them (inverted), as RGB: a
// 32-bit buffer would be taken for RGBX by everything downstream and lose the black ink.
// False when there is no memory for the converted pixels.
bool MergeCmykAsRgb(int x, int y, int w, int h, BYTE* pCmyk) {
  const int64_t n = static_cast<int64_t>(w) * h;
  const CScratch rgb(static_cast<uint64_t>(n) * 3);
  if (!rgb.Data()) return false;
  mem32ByteInvert(0, pCmyk, static_cast<int>(n * 4));
  for (int64_t i = 0; i < n; ++i) qfdClrCmykToRgb(pCmyk + 4 * i, rgb.Data() + 3 * i);
  buf32MergeMem(g_ObjReader.hImage, x, y, rgb.Data(), w, h);
  return true;
}

// Rows: only rows on the factor's grid are kept, each reduced across to one output row.
void StoreReducedRow(int y, int nWidth, BYTE* pRow) {
  const OBJREADERSTATE& s = g_ObjReader;
  const int f = s.nFactor;
  if (y < 0 || y % f != 0) return;
  const CScratch mem(s.cbOutRow);
  if (!mem.Data()) {
    RecordError(ERR_NOMEMORY, ROUTINE_OBJECTROWS, 1);
    return;
  }
  // A longer row than the output can hold is cut, so nothing is written past the scratch.
  const int w = std::min(nWidth, s.cxOut * f);
  if (w <= 0) return;
  const int wOut = CeilDiv(w, f);
  if (s.nBits == 1) {
    mem32BitReduce(mem.Data(), pRow, w, f);
    if (s.bExpand) {
      // The reduced bits go back over the delivered row, which the library lets us
      // overwrite, so that they can be spread into one index byte per pixel.
      memcpy(pRow, mem.Data(), (wOut + 7) / 8);
      mem32BitToByteExt(mem.Data(), pRow, wOut);
    }
  } else if (f == 1) {
    const int64_t cbDelivered = (static_cast<int64_t>(w) * s.nBits + 7) / 8;
    memcpy(mem.Data(), pRow, static_cast<size_t>(std::min<int64_t>(s.cbOutRow, cbDelivered)));
  } else {
    mem32Reduce(mem.Data(), pRow, w, f, s.nPixelBytes, 0);
  }
  if (s.bCmyk) {
    if (!MergeCmykAsRgb(0, y / f, wOut, 1, mem.Data())) {
      RecordError(ERR_NOMEMORY, ROUTINE_OBJECTROWS, 1);
    }
    return;
  }
  buf32Line(s.hImage, y / f, 2, mem.Data());
}

// Blocks: each block is reduced on its own and lands at its reduced place.
void StoreReducedBlock(int x, int y, int nWidth, int nRows, BYTE* pData) {
  const OBJREADERSTATE& s = g_ObjReader;
  const int f = s.nFactor;
  if (nWidth <= 0 || nRows <= 0) return;
  if (f == 1 && !s.bExpand && !s.bCmyk) {
    buf32MergeMem(s.hImage, x, y, pData, nWidth, nRows);
    return;
  }
  const int xo = CeilDiv(x, f);
  const int yo = CeilDiv(y, f);
  const int wo = CeilDiv(nWidth, f);
  const int ho = CeilDiv(nRows, f);
  const CScratch mem(static_cast<uint64_t>(wo) * ho * s.nPixelBytes);
  if (!mem.Data()) {
    RecordError(ERR_NOMEMORY, ROUTINE_OBJECTROWS, 2);
    return;
  }
  if (s.nBits == 1) {
    mem32BitReduceExt(mem.Data(), pData, nWidth, nRows, f, f);
    if (s.bExpand) {
      const int cbBitRow = (wo + 7) / 8;
      memcpy(pData, mem.Data(), static_cast<size_t>(cbBitRow) * ho);
      for (int r = 0; r < ho; ++r) {
        mem32BitToByteExt(mem.Data() + static_cast<size_t>(r) * wo,
                          pData + static_cast<size_t>(r) * cbBitRow, wo);
      }
    }
  } else {
    mem32ReduceExt(mem.Data(), pData, nWidth, nRows, f, f, s.nPixelBytes, 0);
  }
  if (s.bCmyk) {
    if (!MergeCmykAsRgb(xo, yo, wo, ho, mem.Data())) {
      RecordError(ERR_NOMEMORY, ROUTINE_OBJECTROWS, 2);
    }
    return;
  }
  buf32MergeMem(s.hImage, xo, yo, mem.Data(), wo, ho);
}

}  // namespace

SIZE ChooseObjectThumbSize(int cxImage, int cyImage, int nLimit) {
  const int64_t l = std::max(nLimit, 1);
  SIZE size;
  if (cxImage <= l && cyImage <= l) {
    size = {cxImage, cyImage};
  } else if (cxImage > cyImage) {
    size = {static_cast<LONG>(l), static_cast<LONG>(cyImage * l / cxImage)};
  } else {
    size = {static_cast<LONG>(cxImage * l / cyImage), static_cast<LONG>(l)};
  }
  if (size.cx == 0) size.cx = 1;
  if (size.cy == 0) size.cy = 1;
  return size;
}

OBJREDUCTION ComputeObjectReduction(int cxImage, int cyImage, int nLimit) {
  const int l = std::max(nLimit, 1);
  if (cxImage <= l && cyImage <= l) return {1, cxImage, cyImage};
  const int f = std::max({CeilDiv(cxImage, l), CeilDiv(cyImage, l), 1});
  return {f, CeilDiv(cxImage, f), CeilDiv(cyImage, f)};
}

int ReadObjectFile(HGLOBAL hFileData) {
  // g_ObjReader serves one read at a time; LoadImageFile already holds the lock.
  const CModuleLock lock;
  OBJREADERSTATE& s = g_ObjReader;
  const int nLimit = s.nLimit;
  s = OBJREADERSTATE{};
  s.nLimit = nLimit;
  ClearHandlesUnlessDone clearHandles;

  CGlobalLock<FILEDATA32> fd(hFileData);
  if (!fd) {
    RecordError(ERR_BADDATA, ROUTINE_READOBJECT, 1);
    return 0;
  }
  const BOOL bThumbnail = fd->bThumbnail;
  bool bChoseThumbSize = false;
  if (bThumbnail && fd->thumb.nWidth == -1 && fd->thumb.nHeight == -1) {
    const SIZE size = ChooseObjectThumbSize(fd->main.nWidth, fd->main.nHeight, nLimit);
    fd->thumb.nWidth = size.cx;
    fd->thumb.nHeight = size.cy;
    bChoseThumbSize = true;
  }
  const IMAGEINFO32& info = bThumbnail ? fd->thumb : fd->main;
  const int cxImage = info.nWidth;
  const int cyImage = info.nHeight;
  s.nBits = info.nBits;
  s.nColorType = info.nColorType;
  COwnedGdi<HPALETTE> palette(info.hPalette ? disp32PalDuplicate(info.hPalette) : nullptr);
  s.hPalette = palette.Get();
  s.bExpand = palette.Get() && s.nBits == 1;
  s.bTiled = fd->nLayout == LAYOUT_TILED;
  // CMYK is 32-bit by definition; a descriptor that says otherwise is read as it stands.
  s.bCmyk = s.nColorType == CT_CMYK && s.nBits == 32;
  fd.Unlock();

  const OBJREDUCTION reduction = ComputeObjectReduction(cxImage, cyImage, nLimit);
  s.nFactor = reduction.nFactor;
  s.cxOut = reduction.cxOut;
  s.cyOut = reduction.cyOut;
  s.nPixelBytes = s.bExpand ? 1 : (s.nBits + 7) / 8;
  s.cbOutRow = s.bExpand ? s.cxOut
                         : static_cast<int>((static_cast<int64_t>(s.cxOut) * s.nBits + 7) / 8);

  COwnedBuffer image;
  int r;
  if (s.nColorType == CT_VECTOR) {
    s.nFactor = 1;
    r = qfFileReadVector(hFileData, image.Receive(), ReadVectorProc, 0);
    s.hImage = image.Get();
  } else {
    if (s.cxOut <= 0 || s.cyOut <= 0) {
      RecordError(ERR_NOSIZE, ROUTINE_READOBJECT, 2);
      return 0;
    }
    // Index bytes for 1-bit data with a palette, RGB for CMYK, else the data's own depth.
    const int nDepth = s.bExpand ? 8 : s.bCmyk ? 24 : s.nBits;
    // Data the buffer library has no buffers for (4 bits, say) cannot be handled; that
    // is no shortage of memory.
    if (!IsBufferDepth(nDepth)) {
      RecordError(ERR_BADDATA, ROUTINE_READOBJECT, kPlaceBadDepth);
      return 0;
    }
    if (!buf32Alloc(image.Receive(), nDepth, s.cxOut, s.cyOut, 0, 0)) {
      image.Detach();  // what a failed allocation left in the handle is no buffer of ours
      RecordError(ERR_NOMEMORY, ROUTINE_READOBJECT, 3);
      return 0;
    }
    s.hImage = image.Get();

    const int nFlags = s.bCmyk ? FDF_CMYK : FDF_STANDARD;
    FILEPARAMS32 params{};
    params.bMain = bThumbnail ? 0 : 1;
    params.nMainFlags = nFlags;
    params.bThumb = bThumbnail;
    params.cxThumb = bChoseThumbSize ? s.cxOut : 0;
    params.cyThumb = bChoseThumbSize ? s.cyOut : 0;
    params.nThumbFlags = nFlags;
    params.dwCaller = static_cast<DWORD_PTR>(s.bCmyk ? 32 : s.nBits) << 16;
    if (s.bCmyk) qfdCalcBGCurve();
    const CBufferLock lock(image.Get(), BUFLOCK_ADDRESS);
    r = qfFileRead(hFileData, &params, ReadObjectRowsProc);
  }
  // A read that reports success without leaving a picture counts as failed.
  if (r <= 0 || !image.Get()) return 0;

  s.hImage = image.Detach();
  s.hPalette = palette.Detach();
  clearHandles.bDone = true;
  return 1;
}

int ReadObjectRowsProc(int /*nReserved*/, int x, int y, int nWidth, int nRows, BYTE** ppData,
                       int /*nFlags*/, int /*nReserved1*/, int /*nReserved2*/) {
  if (!ppData || !*ppData || !g_ObjReader.hImage) return 1;
  if (!g_ObjReader.bTiled && nRows == 1) {
    StoreReducedRow(y, nWidth, *ppData);
  } else {
    StoreReducedBlock(x, y, nWidth, nRows, *ppData);
  }
  return 1;
}

int ReadVectorProc(int /*nReserved1*/, int /*nReserved2*/, int /*nReserved3*/) { return 1; }
