#include "imageio/rasterreader.h"

#include <algorithm>
#include <cstdint>

#include "imageio/objreader.h"
#include "imageio/readers.h"
#include "platform/guards.h"
#include "platform/locks.h"
#include "platform/scratch.h"
#include "q32base.h"
#include "q32comm.h"
#include "q32file.h"

READERSTATE g_Reader;

namespace {

enum { ROUTINE_LOADIMAGE = 4, ROUTINE_READBLOCK = 6 };

// Objects and templates are read reduced to at most this many pixels a side.
constexpr int kObjectLimit = 128;

void RecordError(int nCode, int nRoutine, int nPlace) {
  c32SetDLLErrInfo(0, nCode, 0, UNIT_IMAGEIO, nRoutine, nPlace);
}

// The file library's icon reading looks at this key of the host's shared configuration;
// "-2" is what the host sets before an icon is read.
void PrepareIconReading() {
  WritePrivateProfileStringA("ICON", "Entry", "-2", "quorvin32.ini");
}

// Inverts the library's CMYK bytes back to ink amounts and converts n pixels to RGB.
void ConvertCmykPixels(BYTE* pCmyk, BYTE* pRgb, int64_t n) {
  mem32ByteInvert(0, pCmyk, static_cast<int>(n * 4));
  for (int64_t i = 0; i < n; ++i) qfdClrCmykToRgb(pCmyk + 4 * i, pRgb + 3 * i);
}

// Frees the CMYK row when the read ends, however it ends.
struct CmykRowRelease {
  ~CmykRowRelease() {
    FreeScratch(g_Reader.pCmykRow);
    g_Reader.pCmykRow = nullptr;
  }
};

}  // namespace

int HasExtension(const char* pszName, const char* pszExtension) {
  if (!pszName || !pszExtension) return 0;
  const int n = lstrlenA(pszName);
  if (n < 5 || pszName[n - 4] != '.') return 0;
  return lstrcmpiA(pszExtension, pszName + n - 3) == 0 ? 1 : 0;
}

int RasterBufferDepth(int nFileBits) {
  switch (nFileBits) {
    case 1:
    case 8:
    case 16:
    case 24:
      return nFileBits;
    case 32:
      return 24;
    default:
      return 0;
  }
}

HBUF32 LoadImageFile(const char* pszPath, HPALETTE* phPalette) {
  if (phPalette) *phPalette = nullptr;
  if (!pszPath) return 0;
  // g_Reader and g_ObjReader serve one read at a time.
  const CModuleLock lock;
  // Before the library opens the file: it reads the key while it opens an icon.
  if (HasExtension(pszPath, "ico")) PrepareIconReading();

  const COwnedFileData block(qfFileGetFileData(pszPath, 0));
  if (!block.Get()) return 0;
  CGlobalLock<FILEDATA32> fd(block.Get());
  if (!fd) return 0;
  if (!fd->bRecognised) {
    RecordError(ERR_UNKNOWNFORMAT, ROUTINE_LOADIMAGE, 1);
    return 0;
  }

  if (HasExtension(pszPath, "qfo") || HasExtension(pszPath, "tpl")) {
    fd.Unlock();
    g_ObjReader.nLimit = kObjectLimit;
    if (!ReadObjectFile(block.Get())) return 0;
    // The reader handed its palette over; a caller that wants none leaves it to go here.
    COwnedGdi<HPALETTE> palette(g_ObjReader.hPalette);
    if (phPalette) *phPalette = palette.Detach();
    return g_ObjReader.hImage;
  }

  READERSTATE& s = g_Reader;
  s = READERSTATE{};
  s.cxImage = fd->main.nWidth;
  s.cyImage = fd->main.nHeight;
  s.nBits = fd->main.nBits;
  const int nDepth = RasterBufferDepth(s.nBits);
  if (!nDepth) {
    RecordError(ERR_BADDATA, ROUTINE_LOADIMAGE, 2);
    return 0;
  }
  s.nLayout = fd->nLayout;
  COwnedGdi<HPALETTE> palette(fd->main.hPalette ? disp32PalDuplicate(fd->main.hPalette) : nullptr);
  const BOOL bThumbnail = fd->bThumbnail;
  fd.Unlock();

  COwnedBuffer image;
  if (!buf32Alloc(image.Receive(), nDepth, s.cxImage, s.cyImage, 0, 0)) {
    image.Detach();  // what a failed allocation left in the handle is no buffer of ours
    return 0;
  }
  s.hImage = image.Get();
  s.bFirst = TRUE;
  if (s.nBits == 32) qfdCalcBGCurve();

  FILEPARAMS32 params{};
  params.bMain = 1;
  params.nMainFlags = s.nBits == 32 ? FDF_CMYK : FDF_STANDARD;
  params.bThumb = 0;
  params.cxThumb = bThumbnail ? s.cxImage : 0;
  params.cyThumb = bThumbnail ? s.cyImage : 0;
  params.nThumbFlags = 0;
  int r;
  {
    CmykRowRelease releaseRow;
    const CBufferLock lock(image.Get(), BUFLOCK_ADDRESS);
    r = qfFileRead(block.Get(), &params, ReadRowsProc);
  }
  s.hImage = 0;
  if (r <= 0) return 0;
  if (phPalette) *phPalette = palette.Detach();
  return image.Detach();
}

int ReadRowsProc(int /*nReserved*/, int x, int y, int nWidth, int nRows, BYTE** ppData,
                 int nFlags, int /*nReserved1*/, int /*nReserved2*/) {
  if (!(nFlags & FDF_MAIN)) return 1;  // thumbnail data: this reader wants none
  if (!ppData || !*ppData) return 1;
  READERSTATE& s = g_Reader;
  if (s.bFirst) {
    s.bFirst = FALSE;
    if (nRows != 1 || s.nLayout == LAYOUT_TILED) s.nLayout = LAYOUT_TILED;
  }
  // Anything but a whole row goes through the block path, which places it where it
  // belongs.
  if (s.nLayout == LAYOUT_TILED || nRows != 1 || x != 0 || nWidth != s.cxImage) {
    ReadBlockProc(x, y, nWidth, nRows, *ppData);
    return 1;
  }
  const BYTE* pRow = *ppData;
  if (s.nBits == 32) {
    // Made by the first row. Without it the row is left out, as a CMYK block is, and
    // the next row tries again.
    if (!s.pCmykRow) {
      s.pCmykRow = CScratch(static_cast<uint64_t>(s.cxImage) * 3 + 4).Detach();
    }
    if (!s.pCmykRow) {
      RecordError(ERR_NOMEMORY, ROUTINE_READBLOCK, 1);
      return 1;
    }
    ConvertCmykPixels(*ppData, s.pCmykRow, s.cxImage);
    pRow = s.pCmykRow;
  }
  buf32Line(s.hImage, y, 2, pRow);
  return 1;
}

void ReadBlockProc(int x, int y, int nWidth, int nHeight, BYTE* pData) {
  const READERSTATE& s = g_Reader;
  if (nWidth <= 0 || nHeight <= 0 || !pData) return;
  if (s.nBits != 32) {
    buf32MergeMem(s.hImage, x, y, pData, nWidth, nHeight);
    return;
  }
  const int64_t nPixels = static_cast<int64_t>(nWidth) * nHeight;
  // The inversion counts bytes in an int; a block beyond that is treated as too large.
  const CScratch rgb(nPixels <= INT32_MAX / 4 ? static_cast<uint64_t>(nPixels) * 3 + 4 : 0);
  if (!rgb.Data()) {
    RecordError(ERR_NOMEMORY, ROUTINE_READBLOCK, 1);
    return;
  }
  ConvertCmykPixels(pData, rgb.Data(), nPixels);
  buf32MergeMem(s.hImage, x, y, rgb.Data(), nWidth, nHeight);
}
