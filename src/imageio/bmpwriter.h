// The wallpaper bitmap writer: stores an image buffer as a BMP file through the file
// format library, which pulls the rows from WriteRowsProc.
#pragma once
#include <windows.h>

#include "q32base.h"

// Writes hSource (any depth the buffer library holds) with its palette (or 0) to
// pszPath. Returns 1 when written, 0 on failure (with an error record where there is
// one), or the library's negative result unchanged. The caller keeps source and palette.
// An existing file that is not a bitmap is never replaced: 0, without a record.
//
// On failure the thread's last error tells the cause, for the message the user sees:
// ERROR_SHARING_VIOLATION when another program held the file open past the library's
// wait (record 4021, place 4), ERROR_NOT_ENOUGH_MEMORY when memory ran out here or in
// the library (record 1001: routine 1, place 1 or 5, or routine 3), and another code
// (ERROR_FILE_EXISTS for a file that is not a bitmap, the library's cause otherwise)
// for the rest.
//
// With AccessRefusal::kLeaveToCaller a write that the folder or the file's rights refuse
// (ERROR_ACCESS_DENIED) makes no record: the caller tries another folder first, and
// records the refusal with RecordWriteFailure when it stands.
enum class AccessRefusal { kRecord, kLeaveToCaller };
int WriteWallPaperBmp(const char* pszPath, HBUF32 hSource, HPALETTE hPalette,
                      AccessRefusal refusal = AccessRefusal::kRecord);

// The record a write that failed with dwCause makes (4021 place 2 or 4, or 1001 place 5).
void RecordWriteFailure(DWORD dwCause);

// The same in the file format nFormatId, with the same last error; a format that keeps a
// thumbnail gets one of at most 255 pixels a side.
int WriteImageFile(const char* pszPath, HBUF32 hSource, HPALETTE hPalette, int nFormatId);

// The write procedure handed to qfFileWrite. Its row memory lives until
// ReleaseRowMemory, which the writer calls when qfFileWrite returns.
BYTE** WriteRowsProc(void* pParams, int x, int y, int nWidth, int nRows, int nFlags,
                     int nReserved1, int nReserved2);
void ReleaseRowMemory();

// Fills one thumbnail row: destination pixel i gets source pixel pTable[i] - x for the
// entries that fall in the source columns x .. x + nWidth - 1, i below nCount. A pixel
// is nPixelBytes bytes; 0 means one bit, most significant bit first.
void SampleThumbRow(BYTE* pDest, const BYTE* pSourceRow, int x, int nWidth, int nPixelBytes,
                    const DWORD* pTable, int nCount);

// The source of one write, found by the write procedure through word 48 of the
// parameter block (8 bytes of fixed global memory).
struct WRITESOURCE {
  HBUF32 hSource;
  int nBits;
};
static_assert(sizeof(WRITESOURCE) == 8);

enum { THUMB_MAX = 255 };

// The writer's state for the write in progress.
struct WRITERSTATE {
  HGLOBAL hFileData;     // FILEDATA32 of the write
  int nThumb;            // the format's thumbnail word
  BOOL bSampled;         // thumbnail rows are sampled through the tables
  WORD cxSource;
  WORD cxThumb;
  WORD cyThumb;
  DWORD aThumbX[THUMB_MAX];  // source column of each thumbnail column
  DWORD aThumbY[THUMB_MAX];  // source row of each thumbnail row
  HGLOBAL hRowPtrs;      // movable row-pointer array, locked at ppRows while a write runs
  BYTE** ppRows;
  int nRowPtrs;
  BYTE* pRowBuf;         // fixed memory holding the rows of one request
  DWORD cbRowBuf;
};
extern WRITERSTATE g_Writer;

// Thumbnail size of a W x H source and, when the longer side reaches 255, the sampling
// tables; fills cxThumb, cyThumb, bSampled, aThumbX and aThumbY of *pState and returns
// the steps (in hundredths of a source pixel; 0 when not sampled). W and H must lie in
// 1 .. 65535.
struct THUMBSTEPS {
  WORD wStepX;
  WORD wStepY;
};
THUMBSTEPS ComputeThumbTables(DWORD W, DWORD H, WRITERSTATE* pState);
