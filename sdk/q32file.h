// The host's file format library (q32File): recognising, reading and writing image files,
// and the records exchanged with it.
#pragma once
#include <windows.h>
#include <stddef.h>

#include "q32base.h"

// Layout checks at compile time, in C++ and C11; before C11 an array whose size turns
// negative when a check fails.
#ifndef WP_LAYOUT_CHECK
#if defined(__cplusplus)
#define WP_LAYOUT_CHECK(expr, what) static_assert(expr, what)
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define WP_LAYOUT_CHECK(expr, what) _Static_assert(expr, what)
#else
#define WP_LAYOUT_CHECK(expr, what) extern char wp_layout_check[(expr) ? 1 : -1]
#endif
#endif

// Layout word of FILEDATA32: the library delivers the image in blocks.
enum { LAYOUT_TILED = 3 };

// Image descriptor: six 32-bit words and a palette handle, which takes 4 bytes in a
// 32-bit program (28 in all) and 8 on an 8-byte boundary in a 64-bit one (32 in all).
typedef struct IMAGEINFO32 {
  int nBits;
  int nWidth;
  int nHeight;
  int nResX;
  int nResY;
  int nColorType;
  HPALETTE hPalette;
} IMAGEINFO32;

// Fixed part of the library's per-file block (movable global memory). Bytes not named
// here belong to the library. In a 64-bit program the descriptors lie on 8-byte
// boundaries: the offsets from main on move (the 64-bit ones in brackets).
typedef struct FILEDATA32 {
  int nFormatId;            // 0
  char szPath[568];         // 4: the file's path; writers put at most 260 bytes here
  int bRecognised;          // 572
  int anReserved1[2];       // 576
  int nLayout;              // 584
  IMAGEINFO32 main;         // 588 (592)
  int bThumbnail;           // 616 (624)
  IMAGEINFO32 thumb;        // 620 (632)
} FILEDATA32;               // the library may keep state of its own after these 648 (664)
                            // bytes
WP_LAYOUT_CHECK(offsetof(FILEDATA32, szPath) == 4, "FILEDATA32.szPath at 4");
WP_LAYOUT_CHECK(offsetof(FILEDATA32, bRecognised) == 572, "FILEDATA32.bRecognised at 572");
WP_LAYOUT_CHECK(offsetof(FILEDATA32, nLayout) == 584, "FILEDATA32.nLayout at 584");
#if defined(_WIN64)
WP_LAYOUT_CHECK(offsetof(IMAGEINFO32, hPalette) == 24, "IMAGEINFO32.hPalette at 24");
WP_LAYOUT_CHECK(sizeof(IMAGEINFO32) == 32, "IMAGEINFO32 is 32 bytes");
WP_LAYOUT_CHECK(offsetof(FILEDATA32, main) == 592, "FILEDATA32.main at 592");
WP_LAYOUT_CHECK(offsetof(FILEDATA32, main) + offsetof(IMAGEINFO32, hPalette) == 616,
                "FILEDATA32.main.hPalette at 616");
WP_LAYOUT_CHECK(offsetof(FILEDATA32, bThumbnail) == 624, "FILEDATA32.bThumbnail at 624");
WP_LAYOUT_CHECK(offsetof(FILEDATA32, thumb) == 632, "FILEDATA32.thumb at 632");
WP_LAYOUT_CHECK(offsetof(FILEDATA32, thumb) + offsetof(IMAGEINFO32, nWidth) == 636,
                "FILEDATA32.thumb.nWidth at 636");
WP_LAYOUT_CHECK(offsetof(FILEDATA32, thumb) + offsetof(IMAGEINFO32, nHeight) == 640,
                "FILEDATA32.thumb.nHeight at 640");
WP_LAYOUT_CHECK(offsetof(FILEDATA32, thumb) + offsetof(IMAGEINFO32, hPalette) == 656,
                "FILEDATA32.thumb.hPalette at 656");
WP_LAYOUT_CHECK(sizeof(FILEDATA32) == 664, "FILEDATA32 is 664 bytes");
#else
WP_LAYOUT_CHECK(offsetof(IMAGEINFO32, hPalette) == 24, "IMAGEINFO32.hPalette at 24");
WP_LAYOUT_CHECK(sizeof(IMAGEINFO32) == 28, "IMAGEINFO32 is 28 bytes");
WP_LAYOUT_CHECK(offsetof(FILEDATA32, main) == 588, "FILEDATA32.main at 588");
WP_LAYOUT_CHECK(offsetof(FILEDATA32, main) + offsetof(IMAGEINFO32, hPalette) == 612,
                "FILEDATA32.main.hPalette at 612");
WP_LAYOUT_CHECK(offsetof(FILEDATA32, bThumbnail) == 616, "FILEDATA32.bThumbnail at 616");
WP_LAYOUT_CHECK(offsetof(FILEDATA32, thumb) == 620, "FILEDATA32.thumb at 620");
WP_LAYOUT_CHECK(offsetof(FILEDATA32, thumb) + offsetof(IMAGEINFO32, nWidth) == 624,
                "FILEDATA32.thumb.nWidth at 624");
WP_LAYOUT_CHECK(offsetof(FILEDATA32, thumb) + offsetof(IMAGEINFO32, nHeight) == 628,
                "FILEDATA32.thumb.nHeight at 628");
WP_LAYOUT_CHECK(offsetof(FILEDATA32, thumb) + offsetof(IMAGEINFO32, hPalette) == 644,
                "FILEDATA32.thumb.hPalette at 644");
WP_LAYOUT_CHECK(sizeof(FILEDATA32) == 648, "FILEDATA32 is 648 bytes");
#endif

// Format description from qfFileGetFormatInfo (movable global memory).
typedef struct FORMATINFO32 {
  int anReserved[5];
  int bThumbnail;           // word 5: the format stores a thumbnail beside the image
  int anReserved2[10];
} FORMATINFO32;
WP_LAYOUT_CHECK(offsetof(FORMATINFO32, bThumbnail) == 20, "FORMATINFO32.bThumbnail at 20");

// Parameters of one read or write: twelve 32-bit words and the caller's word, which
// carries an address and is pointer-sized: 4 bytes in a 32-bit program (52 in all), 8 in
// a 64-bit one (56 in all).
typedef struct FILEPARAMS32 {
  int bMain;                // 0: main image wanted
  int anReserved1[4];       // 4..16
  int nMainFlags;           // 20: data flags of the main image, 7 (15 for CMYK data)
  int bThumb;               // 24: thumbnail wanted
  int anReserved2[2];       // 28, 32
  int cxThumb;              // 36
  int cyThumb;              // 40
  int nThumbFlags;          // 44
  DWORD_PTR dwCaller;       // 48: the caller's word
} FILEPARAMS32;
WP_LAYOUT_CHECK(offsetof(FILEPARAMS32, nMainFlags) == 20, "FILEPARAMS32.nMainFlags at 20");
WP_LAYOUT_CHECK(offsetof(FILEPARAMS32, bThumb) == 24, "FILEPARAMS32.bThumb at 24");
WP_LAYOUT_CHECK(offsetof(FILEPARAMS32, cxThumb) == 36, "FILEPARAMS32.cxThumb at 36");
WP_LAYOUT_CHECK(offsetof(FILEPARAMS32, nThumbFlags) == 44, "FILEPARAMS32.nThumbFlags at 44");
WP_LAYOUT_CHECK(offsetof(FILEPARAMS32, dwCaller) == 48, "FILEPARAMS32.dwCaller at 48");
WP_LAYOUT_CHECK(sizeof(FILEPARAMS32) == 4 * 12 + sizeof(void*), "FILEPARAMS32 is 52 or 56 bytes");

// Data flags: bit 0 marks main image data in the procedures' calls.
enum { FDF_MAIN = 1, FDF_STANDARD = 7, FDF_CMYK = 15 };

#ifdef __cplusplus
extern "C" {
#endif

// Threads: every call may be made from any thread at once. Calls on one block run one
// after another (a procedure that calls the library again on its own block is let in),
// calls on different blocks run side by side. The procedures run on the caller's thread
// inside the call; one that waits for another thread's call on the same block waits for
// ever.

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
// procedure failed. The file is replaced only when the whole new one is written: on
// every failure the file that was there is left as it was, and no temporary stays. A
// file that another program holds open is waited for, up to 2 seconds.
//
// On 0, GetLastError tells why, at once after the call:
//   ERROR_SHARING_VIOLATION  another program held the file open until the wait ran out
//   ERROR_NOT_ENOUGH_MEMORY  memory ran out
//   ERROR_NOT_SUPPORTED      the format is not written here, or cannot hold the image
//                            (a BMP holds up to 2 GB)
//   ERROR_DISK_FULL          the disk filled up (and the test surface's injected failure)
//   ERROR_INVALID_HANDLE, ERROR_INVALID_PARAMETER, ERROR_INVALID_NAME
//                            not a block of this library, no parameters or procedure, no
//                            path in the block
//   anything else            the system's error creating, writing or renaming the file
//                            (ERROR_ACCESS_DENIED, ERROR_PATH_NOT_FOUND, ...)
int qfFileWrite(HGLOBAL hFileData, void* pParams, QFWRITEPROC pfnWrite);
// Above 0 when read.
int qfFileRead(HGLOBAL hFileData, void* pParams, QFREADPROC pfnRead);
// Above 0 when *phBuf holds a new 24-bit buffer with the rendered picture.
int qfFileReadVector(HGLOBAL hFileData, HBUF32* phBuf, QFVECTORPROC pfnVector,
                     int nReserved);

#ifdef __cplusplus
}
#endif
