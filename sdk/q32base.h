// The host's image buffer library (q32Base, with the q32Spy and q32cvt calls): the calls
// the module makes and what it relies on. C calling convention, exported by name.
#pragma once
#include <windows.h>

// Handle of an image buffer owned by the library; 0 means none. (The plug-in's protocol
// header names the same type.) A 32-bit number in 64-bit programs too, not an address.
#ifndef HBUF32_DEFINED
#define HBUF32_DEFINED
typedef DWORD HBUF32;
#endif

// Handle of a display session opened by disp32ShowInit.
typedef DWORD HDISP32;

// Byte offsets of the 32-bit fields the module reads from buf32GetInfo's 96-byte record.
enum {
  BUFINFO_SIZE = 96,
  BUFINFO_BITS = 8,
  BUFINFO_BYTES = 12,
  BUFINFO_WIDTH = 16,
  BUFINFO_HEIGHT = 20,
};

// Colour type codes of an image, shared with the file library's descriptors: the
// conversion tells 8-bit palette from grey and 32-bit CMYK from RGBX by them.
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

// Lock modes. Any mode allows all access; 2 is used where the address is needed.
enum { BUFLOCK_READ = 1, BUFLOCK_ADDRESS = 2, BUFLOCK_READWRITE = 3 };

#ifdef __cplusplus
extern "C" {
#endif

// The most pixel memory one buffer holds. In a 32-bit program 1 GiB, e.g. 20000 x 17895
// pixels at 24 bits. In a 64-bit one 16 GiB, past what 32-bit byte counts reach: every
// image whose sides are at most 65535 pixels, at any depth up to 32 bits, fits one buffer.
#if defined(_WIN64)
#define BUF32_MAX_BYTES 0x400000000ull
#else
#define BUF32_MAX_BYTES 0x40000000u
#endif

// Buffers. Pixel rows hold (bits × width + 7) / 8 bytes without gaps, top row first;
// a 24-bit pixel is red, green, blue; a 16-bit pixel is 5-5-5 (bit 15 unused).
// buf32Alloc returns 1 with a new buffer in *phBuf, its pixels all 0, which the caller
// releases with spyBuf32FreeRel; or 0 with *phBuf 0 when nBits is not 1, 8, 16, 24 or 32,
// a side is not above 0, the pixels would take more than BUF32_MAX_BYTES, or memory runs
// out. It leaves no error record: the caller says why, if it can.
int buf32Alloc(HBUF32* phBuf, int nBits, int nWidth, int nHeight, int nReserved1, int nReserved2);
int spyBuf32FreeRel(HBUF32 hBuf);
// Nonzero for a live buffer; fills the 96-byte record when pInfo is not null.
int buf32GetInfo(HBUF32 hBuf, void* pInfo);
int buf32GetWHU(HBUF32 hBuf, int* pWidth, int* pHeight, int* pBytesPerPixel);
// Locks nest; the address stays valid until the matching unlock.
int buf32Lock(HBUF32 hBuf, int nMode, BYTE** ppAddr);
int buf32Unlock(HBUF32 hBuf);
BYTE* buf32PointAddr(HBUF32 hBuf, int x, int y);

// Rectangle copies in packed rows of the buffer's depth, clipped to the buffer.
int buf32GetMem(HBUF32 hBuf, int x, int y, int w, int h, void* pMem);
int buf32MergeMem(HBUF32 hBuf, int x, int y, const void* pMem, int w, int h);
int buf32Line(HBUF32 hBuf, int y, int nMode, const void* pMem);
// Copies a rectangle between buffers of one depth (or within one, without overlap),
// clipped to both.
int buf32MergeBuf(HBUF32 hSrc, int sx, int sy, int w, int h, HBUF32 hDst, int dx, int dy);

// New buffer in *phOut holding the source scaled to pSize; the caller releases it.
// 1-bit sources and 8-bit sources with a palette come out 24-bit (looked up through the
// palette; 1 bit without one as black and white); other depths keep theirs.
int q32BufferResampleEx(const SIZE* pSize, HBUF32 hSrc, HBUF32* phOut, int nReserved,
                        HPALETTE hPal, int nMode);
// New 24-bit copy of the source in *phOut; the caller releases it. The buffer's depth
// decides first (24-bit is copied whatever the code); the code tells 8-bit palette from
// grey and 32-bit CMYK from RGBX.
int cvt32BufType(int nTarget, HWND hWnd, int nColorType, int nMode, HBUF32 hSrc,
                 HBUF32* phOut, int nReserved1, HPALETTE hPal, int nReserved2,
                 int nReserved3, int nReserved4);
// Scales packed-DIB pixel rows: kind 1 for 8-bit, 2 for 16-bit, 3 otherwise. Above 0 on
// success.
int vcResample(int nKind, const void* pSrcBits, const BITMAPINFOHEADER* pSrcHeader,
               void* pDstBits, int nWidth, int nHeight, int nMode);

// Draws rows of pixels of the given depth into a rectangle of a device context.
int disp32ShowInit(HDISP32* phDisp, HDC hdc, int nBits, RECT rc, int nReserved1,
                   int nReserved2, int nReserved3);
int disp32ShowData(HDISP32 hDisp, const void* pMem, int nReserved1, int nReserved2,
                   int nRows, int nBytesPerRow);
int disp32ShowEnd(HDISP32 hDisp);
// A new palette with the same entries; the caller deletes it.
HPALETTE disp32PalDuplicate(HPALETTE hPal);

// Memory helpers.
void mem32Fill(void* pMem, const void* pPattern, int nPatternBytes, int nCount);
// n bits (0x80 first) to n bytes of 0 or 1, and back.
void mem32BitToByteExt(BYTE* pTo, const BYTE* pFrom, int n);
void mem32ByteToBit(BYTE* pTo, const BYTE* pFrom, int n, int nReserved);
void mem32ByteInvert(int nReserved, void* pMem, int n);
// Shrink by a whole factor: n (or w × h) source pixels to ceil(n / factor) (or
// ceil(w / fx) × ceil(h / fy)) pixels.
void mem32Reduce(void* pTo, const void* pFrom, int n, int nFactor, int nBytesPerPixel,
                 int nReserved);
void mem32ReduceExt(void* pTo, const void* pFrom, int w, int h, int fx, int fy,
                    int nBytesPerPixel, int nReserved);
void mem32BitReduce(void* pTo, const void* pFrom, int n, int nFactor);
void mem32BitReduceExt(void* pTo, const void* pFrom, int w, int h, int fx, int fy);

// CMYK to RGB, one pixel at a time, after one qfdCalcBGCurve.
void qfdCalcBGCurve(void);
void qfdClrCmykToRgb(const BYTE* pCmyk, BYTE* pRgb);

#ifdef __cplusplus
}
#endif
