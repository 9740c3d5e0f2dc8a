// Records exchanged with the file format library, and the colour type codes.
#pragma once
#include <windows.h>

#include <cstddef>

#include "q32base.h"

// Colour type codes, shared with the file library's descriptors and the buffer
// library's conversion.
enum {
  CT_CMYK = 1,
  CT_OTHER = 2,
  CT_8BIT_PAL256 = 4,
  CT_8BIT_PAL16 = 8,
  CT_16BIT = 16,
  CT_8BIT_NOPAL = 32,
  CT_1BIT = 64,
  CT_VECTOR = 2048,
};

// Layout word of FILEDATA32: the library delivers the image in blocks.
enum { LAYOUT_TILED = 3 };

// Image descriptor, seven 32-bit words.
struct IMAGEINFO32 {
  int nBits;
  int nWidth;
  int nHeight;
  int nResX;
  int nResY;
  int nColorType;
  HPALETTE hPalette;
};
static_assert(sizeof(IMAGEINFO32) == 28);

// Fixed part of the library's per-file block (movable global memory). Bytes not named
// here belong to the library.
struct FILEDATA32 {
  int nFormatId;            // 0
  char szPath[568];         // 4: the file's path; writers put at most 260 bytes here
  int bRecognised;          // 572
  int anReserved1[2];       // 576
  int nLayout;              // 584
  IMAGEINFO32 main;         // 588
  int bThumbnail;           // 616
  IMAGEINFO32 thumb;        // 620
};                          // the library may keep state of its own after these 648 bytes
static_assert(offsetof(FILEDATA32, szPath) == 4);
static_assert(offsetof(FILEDATA32, bRecognised) == 572);
static_assert(offsetof(FILEDATA32, nLayout) == 584);
static_assert(offsetof(FILEDATA32, main) == 588);
static_assert(offsetof(FILEDATA32, main) + offsetof(IMAGEINFO32, hPalette) == 612);
static_assert(offsetof(FILEDATA32, bThumbnail) == 616);
static_assert(offsetof(FILEDATA32, thumb) == 620);
static_assert(offsetof(FILEDATA32, thumb) + offsetof(IMAGEINFO32, nWidth) == 624);
static_assert(offsetof(FILEDATA32, thumb) + offsetof(IMAGEINFO32, nHeight) == 628);
static_assert(offsetof(FILEDATA32, thumb) + offsetof(IMAGEINFO32, hPalette) == 644);
static_assert(sizeof(FILEDATA32) == 648);

// Format description from qfFileGetFormatInfo (movable global memory).
struct FORMATINFO32 {
  int anReserved[5];
  int bThumbnail;           // word 5: the format stores a thumbnail beside the image
  int anReserved2[10];
};
static_assert(offsetof(FORMATINFO32, bThumbnail) == 20);

// Parameters of one read or write, thirteen 32-bit words.
struct FILEPARAMS32 {
  int bMain;                // 0: main image wanted
  int anReserved1[4];       // 4..16
  int nMainFlags;           // 20: data flags of the main image, 7 (15 for CMYK data)
  int bThumb;               // 24: thumbnail wanted
  int anReserved2[2];       // 28, 32
  int cxThumb;              // 36
  int cyThumb;              // 40
  int nThumbFlags;          // 44
  DWORD dwCaller;           // 48: the caller's word
};
static_assert(sizeof(FILEPARAMS32) == 52);
static_assert(offsetof(FILEPARAMS32, nMainFlags) == 20);
static_assert(offsetof(FILEPARAMS32, bThumb) == 24);
static_assert(offsetof(FILEPARAMS32, cxThumb) == 36);
static_assert(offsetof(FILEPARAMS32, nThumbFlags) == 44);
static_assert(offsetof(FILEPARAMS32, dwCaller) == 48);

// Data flags: bit 0 marks main image data in the procedures' calls.
enum { FDF_MAIN = 1, FDF_STANDARD = 7, FDF_CMYK = 15 };
