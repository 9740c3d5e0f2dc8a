// The wallpaper bitmap writer on the file format library: the library pulls the rows,
// and thumbnail rows where the format keeps one, from WriteRowsProc.
#include "imageio/bmpwriter.h"

#include <cstdint>
#include <cstring>

#include "imageio/colortype.h"
#include "platform/guards.h"
#include "platform/locks.h"
#include "platform/scratch.h"
#include "q32comm.h"
#include "q32file.h"
#include "wallrules/replacement.h"

WRITERSTATE g_Writer = {};

namespace {

// Routines and places of the error records.
constexpr int kRoutineWrite = 1;
constexpr int kRoutineRows = 3;
constexpr int kPlaceWriteSource = 1;
constexpr int kPlaceWriteFailed = 2;
constexpr int kPlaceOutOfRange = 3;
constexpr int kPlaceFileInUse = 4;     // the library waited for another program's hold
constexpr int kPlaceLibraryMemory = 5; // the library ran out of memory
constexpr int kPlaceArrayLater = 1;
constexpr int kPlaceArrayFirst = 2;
constexpr int kPlaceRowsFirst = 3;
constexpr int kPlaceRowsLater = 4;

// The resolution words, in the file library's unit.
constexpr int kResolution = 1200000;
// cxSource, the thumbnail sizes, steps and table entries are 16-bit.
constexpr DWORD kMaxSide = 0xFFFF;
// The thumbnail arithmetic works in hundredths of a pixel.
constexpr DWORD kHundred = 100;
// The longer side of a sampled thumbnail.
constexpr DWORD kThumbMax = THUMB_MAX;

void Record(int nCode, int nRoutine, int nPlace) {
  c32SetDLLErrInfo(0, nCode, 0, UNIT_IMAGEIO, nRoutine, nPlace);
}

// Set when the row procedure could not allocate during the write in progress, so that
// the write's failure is told as memory running out.
bool g_bRowsOutOfMemory = false;

// The record of a write that the library ended with 0, by the cause it left.
void RecordLibraryFailure(DWORD dwCause) {
  switch (dwCause) {
    case ERROR_SHARING_VIOLATION: Record(ERR_WRITE, kRoutineWrite, kPlaceFileInUse); break;
    case ERROR_NOT_ENOUGH_MEMORY: Record(ERR_NOMEMORY, kRoutineWrite, kPlaceLibraryMemory); break;
    default: Record(ERR_WRITE, kRoutineWrite, kPlaceWriteFailed); break;
  }
}

void FreeRowPointers() {
  if (g_Writer.hRowPtrs) {
    GlobalUnlock(g_Writer.hRowPtrs);
    GlobalFree(g_Writer.hRowPtrs);
  }
  g_Writer.hRowPtrs = nullptr;
  g_Writer.ppRows = nullptr;
  g_Writer.nRowPtrs = 0;
}

void FreeRowBuffer() {
  FreeScratch(g_Writer.pRowBuf);
  g_Writer.pRowBuf = nullptr;
  g_Writer.cbRowBuf = 0;
}

// A movable row-pointer array of nRows entries, locked into ppRows while the write runs:
// 4 bytes an entry in the 32-bit module, 8 in the 64-bit one.
bool AllocRowPointers(int nRows) {
  COwnedGlobal mem(AllocModuleMemory(GMEM_MOVEABLE | GMEM_ZEROINIT,
                                     sizeof(BYTE*) * static_cast<unsigned>(nRows)));
  BYTE** ppRows = mem ? static_cast<BYTE**>(GlobalLock(mem.Get())) : nullptr;
  if (!ppRows) return false;
  g_Writer.hRowPtrs = mem.Detach();
  g_Writer.ppRows = ppRows;
  g_Writer.nRowPtrs = nRows;
  return true;
}

// The rows of one request, in fixed, zero-initialised memory: scratch memory.
bool AllocRowBuffer(unsigned long long cb) {
  BYTE* p = CScratch(cb).Detach();
  if (!p) return false;
  g_Writer.pRowBuf = p;
  g_Writer.cbRowBuf = static_cast<DWORD>(cb);
  return true;
}

// The row memory lives from the first request of a write until the write returns.
class CRowMemory {
 public:
  CRowMemory() = default;
  ~CRowMemory() { ReleaseRowMemory(); }
  CRowMemory(const CRowMemory&) = delete;
  CRowMemory& operator=(const CRowMemory&) = delete;
};

// A source has pixels to write only when its record gives it a depth and a size.
bool ReadSourceInfo(HBUF32 hBuf, BUFFERINFO* pInfo) {
  return ReadBufferInfo(hBuf, pInfo) && pInfo->nBits > 0 && pInfo->nWidth > 0 &&
         pInfo->nHeight > 0;
}

// The format's thumbnail word; a format whose description cannot be had keeps none.
int FormatThumbnailWord(int nFormatId) {
  const COwnedGlobal block(qfFileGetFormatInfo(nFormatId));
  // Unlocked before the block is freed.
  const CGlobalLock<FORMATINFO32> info(block.Get());
  return info ? info->bThumbnail : 0;
}

// Makes sure the row memory holds nRows rows of cbStride bytes; reports what it
// could not allocate.
bool PrepareRowMemory(int nRows, unsigned long long cbStride) {
  const unsigned long long cbRows = cbStride * static_cast<unsigned>(nRows);
  const auto OutOfMemory = [](int nPlace) {
    Record(ERR_NOMEMORY, kRoutineRows, nPlace);
    g_bRowsOutOfMemory = true;
    return false;
  };
  if (!g_Writer.hRowPtrs) {
    if (!AllocRowPointers(nRows)) return OutOfMemory(kPlaceArrayFirst);
    FreeRowBuffer();
    if (!AllocRowBuffer(cbRows)) {
      FreeRowPointers();
      return OutOfMemory(kPlaceRowsFirst);
    }
    return true;
  }
  if (nRows > g_Writer.nRowPtrs) {
    FreeRowPointers();
    if (!AllocRowPointers(nRows)) return OutOfMemory(kPlaceArrayLater);
  }
  if (cbRows > g_Writer.cbRowBuf) {
    FreeRowBuffer();
    if (!AllocRowBuffer(cbRows)) {
      FreeRowPointers();
      return OutOfMemory(kPlaceRowsLater);
    }
  }
  return true;
}

}  // namespace

void ReleaseRowMemory() {
  FreeRowPointers();
  FreeRowBuffer();
}

THUMBSTEPS ComputeThumbTables(DWORD W, DWORD H, WRITERSTATE* pState) {
  // A zero side would divide by zero; the writer never passes one.
  if (W == 0) W = 1;
  if (H == 0) H = 1;
  DWORD cx;
  DWORD cy;
  if (W > H) {
    cx = W < kThumbMax ? W : kThumbMax;
    cy = (cx * H * kHundred / W + 50) / kHundred;
  } else {
    cy = H < kThumbMax ? H : kThumbMax;
    cx = (cy * W * kHundred / H + 50) / kHundred;
  }
  if (cx == 0) cx = 1;
  if (cy == 0) cy = 1;
  pState->cxThumb = static_cast<WORD>(cx);
  pState->cyThumb = static_cast<WORD>(cy);
  // Below 255 on the longer side the thumbnail is the source at its own size.
  pState->bSampled = (cx == kThumbMax || cy == kThumbMax) ? TRUE : FALSE;

  THUMBSTEPS steps = {0, 0};
  if (!pState->bSampled) return steps;
  // A running sum in hundredths of a pixel, rounded to the nearest source pixel. The
  // tables are made once per write, so sampling a row needs no division.
  steps.wStepX = static_cast<WORD>(W * kHundred / cx);
  steps.wStepY = static_cast<WORD>(H * kHundred / cy);
  DWORD sum = 50;
  for (DWORD i = 0; i < cx; ++i, sum += steps.wStepX)
    pState->aThumbX[i] = (sum / kHundred) & kMaxSide;
  sum = 50;
  for (DWORD j = 0; j < cy; ++j, sum += steps.wStepY)
    pState->aThumbY[j] = (sum / kHundred) & kMaxSide;
  return steps;
}

void SampleThumbRow(BYTE* pDest, const BYTE* pSourceRow, int x, int nWidth, int nPixelBytes,
                    const DWORD* pTable, int nCount) {
  const long long nFirst = x;
  const long long nLast = static_cast<long long>(x) + nWidth - 1;
  int i = 0;
  while (i < nCount && pTable[i] < nFirst) ++i;
  for (; i < nCount && pTable[i] <= nLast; ++i) {
    const DWORD src = pTable[i] - static_cast<DWORD>(x);
    if (nPixelBytes == 0) {
      const BYTE bSet = pSourceRow[src >> 3] & (0x80 >> (src & 7));
      const BYTE bMask = static_cast<BYTE>(0x80 >> (i & 7));
      if (bSet) {
        pDest[i >> 3] |= bMask;
      } else {
        pDest[i >> 3] &= static_cast<BYTE>(~bMask);
      }
    } else {
      std::memcpy(pDest + static_cast<size_t>(i) * nPixelBytes,
                  pSourceRow + static_cast<size_t>(src) * nPixelBytes, nPixelBytes);
    }
  }
}

BYTE** WriteRowsProc(void* pParams, int x, int y, int nWidth, int nRows, int nFlags, int, int) {
  if (!pParams || nRows <= 0 || x < 0 || y < 0 || nWidth <= 0) return nullptr;
  const auto* pParamBlock = static_cast<const FILEPARAMS32*>(pParams);
  const auto* pSource = reinterpret_cast<const WRITESOURCE*>(pParamBlock->dwCaller);
  if (!pSource) return nullptr;
  const HBUF32 hSource = pSource->hSource;
  const unsigned long long cbStride =
      (static_cast<unsigned long long>(pSource->nBits) * g_Writer.cxSource + 7) / 8;
  const int nPixelBytes = pSource->nBits / 8;
  // Row k of a request starts k strides in, so a request wider than the source would
  // run past its row.
  if (static_cast<unsigned>(nWidth) > g_Writer.cxSource) return nullptr;

  if (!PrepareRowMemory(nRows, cbStride)) return nullptr;
  for (int k = 0; k < nRows; ++k) g_Writer.ppRows[k] = g_Writer.pRowBuf + k * cbStride;

  const bool bThumbRows = g_Writer.nThumb && g_Writer.bSampled && !(nFlags & FDF_MAIN);
  if (bThumbRows) {
    // Only rows that the tables describe can be sampled.
    if (static_cast<long long>(y) + nRows > g_Writer.cyThumb) return nullptr;
    BUFFERINFO info;
    if (!ReadSourceInfo(hSource, &info)) return nullptr;
    const CBufferLock lock(hSource, BUFLOCK_ADDRESS);
    if (!lock.Locked() || !lock.Address()) return nullptr;
    const size_t cbSourceStride = (static_cast<size_t>(info.nBits) * info.nWidth + 7) / 8;
    for (int k = 0; k < nRows; ++k) {
      const BYTE* pRow = lock.Address() + g_Writer.aThumbY[y + k] * cbSourceStride;
      SampleThumbRow(g_Writer.ppRows[k], pRow, x, g_Writer.cxSource, nPixelBytes,
                     g_Writer.aThumbX, g_Writer.cxThumb);
    }
    return g_Writer.ppRows;
  }
  if (!buf32GetMem(hSource, x, y, nWidth, nRows, g_Writer.pRowBuf)) return nullptr;
  return g_Writer.ppRows;
}

namespace {

// Fills the file record and the parameters and runs the write; the caller frees the
// record. *pbPaletteGiven tells whether the caller's palette went into the record;
// *pdwCause receives the cause of a failure (WriteImageFile's last error).
int FillAndWrite(HGLOBAL hFileData, const char* pszPath, HBUF32 hSource, HPALETTE hPalette,
                 int nFormatId, AccessRefusal refusal, bool* pbPaletteGiven, DWORD* pdwCause) {
  // A released or foreign handle has no pixels to write, as when it cannot be locked.
  BUFFERINFO info;
  if (!ReadSourceInfo(hSource, &info)) return 0;
  const int nThumb = FormatThumbnailWord(nFormatId);
  // cxSource and, with a thumbnail, the thumbnail arithmetic are 16-bit: a larger
  // source would be written wrong.
  if (static_cast<DWORD>(info.nWidth) > kMaxSide ||
      (nThumb && static_cast<DWORD>(info.nHeight) > kMaxSide)) {
    Record(ERR_BADDATA, kRoutineWrite, kPlaceOutOfRange);
    *pdwCause = ERROR_NOT_SUPPORTED;  // as the file library says of an image a format cannot hold
    return 0;
  }
  {
    const CGlobalLock<FILEDATA32> fd(hFileData);
    if (!fd) return 0;
    fd->main.nBits = info.nBits;
    fd->main.nWidth = info.nWidth;
    fd->main.nHeight = info.nHeight;
    fd->main.nResX = kResolution;
    fd->main.nResY = kResolution;
    fd->main.nColorType = GetColorType(info.nBits, hPalette);
    fd->main.hPalette = hPalette;
    *pbPaletteGiven = hPalette != nullptr;
    std::memcpy(fd->szPath, pszPath, std::strlen(pszPath) + 1);
    fd->nFormatId = nFormatId;
    fd->bThumbnail = 0;
    g_Writer.cxSource = static_cast<WORD>(info.nWidth);
    g_Writer.nThumb = nThumb;
    if (nThumb) {
      ComputeThumbTables(info.nWidth, info.nHeight, &g_Writer);
      fd->bThumbnail = 1;
      fd->thumb = fd->main;
      fd->thumb.nWidth = g_Writer.cxThumb;
      fd->thumb.nHeight = g_Writer.cyThumb;
    }
  }
  FILEPARAMS32 params = {};
  params.bMain = 1;
  params.nMainFlags = FDF_STANDARD;
  params.bThumb = nThumb;
  if (nThumb) {
    params.cxThumb = g_Writer.cxThumb;
    params.cyThumb = g_Writer.cyThumb;
    params.nThumbFlags = FDF_STANDARD;
  }

  // The write source, in fixed memory (scratch memory) that lives until the write is over.
  const CScratch sourceMem(sizeof(WRITESOURCE));
  auto* const pSource = reinterpret_cast<WRITESOURCE*>(sourceMem.Data());
  if (!pSource) {
    Record(ERR_NOMEMORY, kRoutineWrite, kPlaceWriteSource);
    *pdwCause = ERROR_NOT_ENOUGH_MEMORY;
    return 0;
  }
  pSource->hSource = hSource;
  pSource->nBits = info.nBits;
  params.dwCaller = reinterpret_cast<DWORD_PTR>(pSource);

  const CBufferLock lock(hSource, BUFLOCK_READ);
  if (!lock.Locked()) return 0;
  int r;
  DWORD dwLibraryCause;
  g_bRowsOutOfMemory = false;
  {
    const CRowMemory rows;
    r = qfFileWrite(hFileData, &params, WriteRowsProc);
    // Read at once: freeing the row memory may change it.
    dwLibraryCause = GetLastError();
  }
  if (r > 0) return 1;
  if (r == 0) {
    if (dwLibraryCause != ERROR_ACCESS_DENIED || refusal == AccessRefusal::kRecord)
      RecordLibraryFailure(dwLibraryCause);
    *pdwCause = dwLibraryCause;
  } else if (g_bRowsOutOfMemory) {
    *pdwCause = ERROR_NOT_ENOUGH_MEMORY;
  }
  return r;
}

}  // namespace

namespace {

int WriteLocked(const char* pszPath, HBUF32 hSource, HPALETTE hPalette, int nFormatId,
                AccessRefusal refusal, DWORD* pdwCause) {
  COwnedFileData block(qfFileGetFileData(nullptr, 0));
  const HGLOBAL hFileData = block.Get();
  if (!hFileData) {
    *pdwCause = ERROR_NOT_ENOUGH_MEMORY;
    return 0;
  }
  g_Writer.hFileData = hFileData;
  g_Writer.nThumb = 0;
  g_Writer.bSampled = FALSE;
  g_Writer.cxThumb = 0;
  g_Writer.cyThumb = 0;

  bool bPaletteGiven = false;
  const int nResult =
      FillAndWrite(hFileData, pszPath, hSource, hPalette, nFormatId, refusal, &bPaletteGiven, pdwCause);

  // The library frees the palettes that its descriptors name, and the palette is the
  // caller's: the block is freed only once they are cleared, and left unfreed when
  // they cannot be.
  {
    const CGlobalLock<FILEDATA32> fd(hFileData);
    if (fd) {
      fd->main.hPalette = nullptr;
      fd->thumb.hPalette = nullptr;
    } else if (bPaletteGiven) {
      block.Detach();
    }
  }
  g_Writer.hFileData = nullptr;
  return nResult;
}

int WriteInFormat(const char* pszPath, HBUF32 hSource, HPALETTE hPalette, int nFormatId,
                  AccessRefusal refusal) {
  // A path cut to fit the record would write another file.
  if (!pszPath || std::strlen(pszPath) >= MAX_PATH) {
    SetLastError(ERROR_INVALID_NAME);
    return 0;
  }
  DWORD dwCause = ERROR_INVALID_DATA;
  int nResult;
  {
    // g_Writer serves one write at a time.
    const CModuleLock lock;
    nResult = WriteLocked(pszPath, hSource, hPalette, nFormatId, refusal, &dwCause);
  }
  // Last, once the block is freed and the lock left.
  SetLastError(nResult > 0 ? ERROR_SUCCESS : dwCause);
  return nResult;
}

}  // namespace

int WriteImageFile(const char* pszPath, HBUF32 hSource, HPALETTE hPalette, int nFormatId) {
  return WriteInFormat(pszPath, hSource, hPalette, nFormatId, AccessRefusal::kRecord);
}

int WriteWallPaperBmp(const char* pszPath, HBUF32 hSource, HPALETTE hPalette,
                      AccessRefusal refusal) {
  // Checked again here, as the file may have changed since the name was attached; a file
  // still held after the wait is told as in use, as at the replacement.
  const wallrules::ReplaceCause replace =
      wallrules::CheckReplacement(pszPath, wallrules::HeldFile::kWaitFor);
  if (replace != wallrules::ReplaceCause::kMay) {
    if (replace == wallrules::ReplaceCause::kStillHeld) {
      RecordLibraryFailure(ERROR_SHARING_VIOLATION);
      SetLastError(ERROR_SHARING_VIOLATION);
    } else {
      SetLastError(ERROR_FILE_EXISTS);
    }
    return 0;
  }
  return WriteInFormat(pszPath, hSource, hPalette, q32FileGetFormatID("bmp", 0), refusal);
}

void RecordWriteFailure(DWORD dwCause) { RecordLibraryFailure(dwCause); }
