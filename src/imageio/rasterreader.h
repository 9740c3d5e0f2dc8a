// The raster reader's procedures and record, and the pure parts of its decisions.
// LoadImageFile itself is declared in imageio/readers.h.
#pragma once
#include <windows.h>

#include "q32base.h"

// The raster reader's module-level record, valid during one LoadImageFile.
struct READERSTATE {
  HBUF32 hImage;      // the buffer being filled
  int cxImage;
  int cyImage;
  int nBits;          // bits per pixel of the file's data
  int nLayout;        // LAYOUT_TILED once the first main-image delivery was a block
  BOOL bFirst;        // the next main-image delivery is the first of this read
  BYTE* pCmykRow;     // one converted row of 32-bit data delivered by rows
};
extern READERSTATE g_Reader;

// 1 when name ends in "." and the three-letter extension (case ignored), else 0. A name
// that is only the dot and the extension does not count.
int HasExtension(const char* pszName, const char* pszExtension);

// Depth of the buffer that holds a file of nFileBits per pixel; 0 when such files are
// refused. 32-bit data are CMYK and become 24-bit RGB.
int RasterBufferDepth(int nFileBits);

// Read procedure for qfFileRead.
int ReadRowsProc(int nReserved, int x, int y, int nWidth, int nRows, BYTE** ppData,
                 int nFlags, int nReserved1, int nReserved2);
// Stores one delivered block of nWidth × nHeight pixels at (x, y).
void ReadBlockProc(int x, int y, int nWidth, int nHeight, BYTE* pData);
