// Packed device-independent bitmaps (a header, its colour table, then the pixel rows), as
// the monitor picture is kept.
#pragma once
#include <windows.h>

#include "owned_handle.h"

// Colour-table entries of a packed DIB: biClrUsed when set, else 2, 16 or 256 for 1, 4
// and 8 bits per pixel, and 0 for deeper pixels. A 12-byte (core) header counts by its
// bit count alone.
int CountDibColors(const BITMAPINFOHEADER* pHeader);
// Bytes of that colour table: 3 per entry after a core header, 4 otherwise.
int DibColorTableBytes(const BITMAPINFOHEADER* pHeader);

// A copy of the packed DIB (40-byte header; 8, 16, 24 or 32 bits per pixel) scaled to
// nWidth x nHeight, in fixed global memory that the caller owns. Null when the memory
// cannot be had or the pixels cannot be scaled. The caller has checked that the DIB's
// pixels are all there (IsWholeDib).
COwnedFixed<BITMAPINFOHEADER> ResampleDib(const BITMAPINFOHEADER* pDib, WORD nWidth,
                                          WORD nHeight);

// TRUE when cb bytes at pDib hold a 40-byte header, its colour table and every pixel row
// of a bitmap that ResampleDib can scale.
bool IsWholeDib(const BITMAPINFOHEADER* pDib, SIZE_T cb);
