// The host's file format library (q32File): recognising, reading and writing image files.
// The records exchanged with it are laid out in imageio/filerecords.h.
#pragma once
#include <windows.h>

#include "q32base.h"

#ifdef __cplusplus
extern "C" {
#endif

// Write procedure: returns an array holding the address of each requested row, or 0 to
// fail. Requests cover whole rows; flags bit 0 set asks for main image rows, clear for
// thumbnail rows. The rows stay valid until the next call or the end of the write.
typedef BYTE** (*QFWRITEPROC)(void* pParams, int x, int y, int nWidth, int nRows, int nFlags,
                              int nReserved1, int nReserved2);
// Read procedure: *ppData addresses the delivered pixels (one row y with nRows 1, or a
// block of nWidth × nRows at (x, y) with rows back to back); flags bit 0 marks main image
// data. The procedure may overwrite the delivered memory. Returns 1.
typedef int (*QFREADPROC)(int nReserved, int x, int y, int nWidth, int nRows, BYTE** ppData,
                          int nFlags, int nReserved1, int nReserved2);
typedef int (*QFVECTORPROC)(int nReserved1, int nReserved2, int nReserved3);

// A movable FILEDATA32 describing the file, or a blank one for writing when pszPath is
// null; 0 on failure. Free it with q32FileFreeFileData.
HGLOBAL qfFileGetFileData(const char* pszPath, int nReserved);
// Frees the block and the palettes its descriptors name.
int q32FileFreeFileData(HGLOBAL hFileData);
// Format id of a file extension ("bmp"), 0 when unknown.
int q32FileGetFormatID(const char* pszExtension, int nReserved);
// A movable FORMATINFO32 of the format, which the caller frees with GlobalFree.
HGLOBAL qfFileGetFormatInfo(int nFormatId);
// Above 0 written; 0 when the file could not be written; below 0 when the write
// procedure failed.
int qfFileWrite(HGLOBAL hFileData, void* pParams, QFWRITEPROC pfnWrite);
// Above 0 when read.
int qfFileRead(HGLOBAL hFileData, void* pParams, QFREADPROC pfnRead);
// Above 0 when *phBuf holds a new 24-bit buffer with the rendered picture.
int qfFileReadVector(HGLOBAL hFileData, HBUF32* phBuf, QFVECTORPROC pfnVector,
                     int nReserved);

#ifdef __cplusplus
}
#endif
