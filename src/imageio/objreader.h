// Reader of the host's object ("qfo") and template ("tpl") files: the stored thumbnail when
// there is one, else the image reduced by a whole factor while the library delivers it,
// so that no side exceeds a limit.
#pragma once
#include <windows.h>

#include "q32base.h"

// The object reader's module-level record; ReadObjectRowsProc reads it during a read.
struct OBJREADERSTATE {
  int nLimit;          // largest output side; the caller sets it before ReadObjectFile
  int cxOut;
  int cyOut;
  int nBits;           // bits per pixel of the descriptor read
  int nPixelBytes;     // bytes per delivered pixel; 1 when bExpand is set
  int cbOutRow;        // bytes of one reduced row in the delivered format
  int nFactor;         // whole reduction factor, 1 for none
  HPALETTE hPalette;   // owned copy of the descriptor's palette, or 0
  HBUF32 hImage;       // the output buffer, 0 until made; CMYK data are stored as RGB
  BOOL bExpand;        // 1-bit data with a palette, stored as one 0/1 index byte per pixel
  BOOL bTiled;         // the library delivers blocks
  int nColorType;
  BOOL bCmyk;          // 32-bit CMYK data, delivered inverted
};
extern OBJREADERSTATE g_ObjReader;

// Reads the recognised file behind hFileData (unlocked; the caller keeps and frees it).
// Returns 1 with the output in g_ObjReader.hImage and .hPalette, which the caller takes
// over (spyBuf32FreeRel, DeleteObject); returns 0 with both at 0, after handing any error
// record to the host.
int ReadObjectFile(HGLOBAL hFileData);

// Read procedure for qfFileRead: reduces and stores each delivered row or block.
int ReadObjectRowsProc(int nReserved, int x, int y, int nWidth, int nRows, BYTE** ppData,
                       int nFlags, int nReserved1, int nReserved2);
// Progress procedure for qfFileReadVector.
int ReadVectorProc(int nReserved1, int nReserved2, int nReserved3);

// Size of a thumbnail that the library makes at any size asked for, from the main image's
// size: the image itself when it fits the limit, else the longer side at the limit.
SIZE ChooseObjectThumbSize(int cxImage, int cyImage, int nLimit);

struct OBJREDUCTION {
  int nFactor;
  int cxOut;
  int cyOut;
};
// The smallest whole factor that brings both sides within the limit, and the output size.
OBJREDUCTION ComputeObjectReduction(int cxImage, int cyImage, int nLimit);
