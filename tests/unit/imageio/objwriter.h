// Writes object and template files through the file library itself, from real buffers:
// with or without a stored thumbnail or the mark for thumbnails at any size, by rows or
// by tiles. Only the tests use it.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "q32base.h"
#include "q32file.h"

namespace readertest {

enum class Thumb { None, Stored, AnySize };

struct ObjectSpec {
  const char* pszFormat = "qfo";   // "qfo" or "tpl"
  HBUF32 hMain = 0;
  HPALETTE hPalette = nullptr;     // of the main image (and of a stored thumbnail)
  bool bCmyk = false;              // 32-bit main pixels are C, M, Y, K ink
  int nTile = 0;                   // tiles of nTile × nTile pixels; 0 for rows
  Thumb thumb = Thumb::None;
  HBUF32 hThumb = 0;               // the stored thumbnail
};

namespace detail {

struct WriteSources {
  HBUF32 hMain;
  HBUF32 hThumb;
};
inline std::vector<BYTE*>& RowPointers() {
  static std::vector<BYTE*> rows;
  return rows;
}

// Hands out the requested rows straight from the locked buffer's memory.
inline BYTE** ServeRows(void* pParams, int /*x*/, int y, int /*w*/, int nRows, int nFlags, int, int) {
  const auto* params = static_cast<const FILEPARAMS32*>(pParams);
  const auto* sources = reinterpret_cast<const WriteSources*>(params->dwCaller);
  const HBUF32 h = (nFlags & FDF_MAIN) ? sources->hMain : sources->hThumb;
  int cx = 0, cy = 0;
  BYTE info[BUFINFO_SIZE];
  if (!buf32GetInfo(h, info)) return nullptr;
  const int nBits = *reinterpret_cast<int*>(info + BUFINFO_BITS);
  buf32GetWHU(h, &cx, &cy, nullptr);
  BYTE* pAddr = nullptr;
  if (!buf32Lock(h, BUFLOCK_ADDRESS, &pAddr)) return nullptr;
  buf32Unlock(h);  // the memory stays put while the buffer lives
  const size_t stride = (static_cast<size_t>(nBits) * cx + 7) / 8;
  std::vector<BYTE*>& rows = RowPointers();
  rows.assign(static_cast<size_t>(nRows), nullptr);
  for (int k = 0; k < nRows; ++k) rows[k] = pAddr + stride * (y + k);
  return rows.data();
}

inline void Describe(IMAGEINFO32& info, HBUF32 h, HPALETTE hPal, bool bCmyk) {
  BYTE raw[BUFINFO_SIZE];
  buf32GetInfo(h, raw);
  info.nBits = *reinterpret_cast<int*>(raw + BUFINFO_BITS);
  info.nWidth = *reinterpret_cast<int*>(raw + BUFINFO_WIDTH);
  info.nHeight = *reinterpret_cast<int*>(raw + BUFINFO_HEIGHT);
  info.nResX = info.nResY = 1200000;
  info.nColorType = bCmyk ? CT_CMYK : (info.nBits == 1 ? CT_1BIT : hPal ? CT_8BIT_PAL256 : CT_OTHER);
  info.hPalette = hPal;
}

}  // namespace detail

// Returns qfFileWrite's result (above 0 when written).
inline int WriteObject(const std::string& path, const ObjectSpec& spec) {
  HGLOBAL hBlock = qfFileGetFileData(nullptr, 0);
  if (!hBlock) return 0;
  detail::WriteSources sources{spec.hMain, spec.hThumb};
  FILEPARAMS32 params{};
  {
    auto* fd = static_cast<FILEDATA32*>(GlobalLock(hBlock));
    fd->nFormatId = q32FileGetFormatID(spec.pszFormat, 0);
    lstrcpynA(fd->szPath, path.c_str(), MAX_PATH);
    detail::Describe(fd->main, spec.hMain, spec.hPalette, spec.bCmyk);
    if (spec.nTile) {
      fd->nLayout = LAYOUT_TILED;
      fd->anReserved1[0] = fd->anReserved1[1] = spec.nTile;  // tile width and height wanted
    }
    if (spec.thumb == Thumb::AnySize) {
      fd->bThumbnail = 1;
      fd->thumb = fd->main;
      fd->thumb.nWidth = fd->thumb.nHeight = -1;
    } else if (spec.thumb == Thumb::Stored) {
      fd->bThumbnail = 1;
      detail::Describe(fd->thumb, spec.hThumb, spec.hPalette, spec.bCmyk);
    }
    params.bMain = 1;
    params.nMainFlags = spec.bCmyk ? FDF_CMYK : FDF_STANDARD;
    params.bThumb = spec.thumb != Thumb::None;
    params.nThumbFlags = params.bThumb ? params.nMainFlags : 0;
    params.dwCaller = reinterpret_cast<DWORD_PTR>(&sources);
    GlobalUnlock(hBlock);
  }
  const int r = qfFileWrite(hBlock, &params, detail::ServeRows);
  // The palettes are the caller's, not the block's.
  auto* fd = static_cast<FILEDATA32*>(GlobalLock(hBlock));
  fd->main.hPalette = fd->thumb.hPalette = nullptr;
  GlobalUnlock(hBlock);
  q32FileFreeFileData(hBlock);
  return r;
}

namespace detail {

// 4-bit rows, which the library stores but no buffer holds: every row the same, pixel x
// holding colour x % 16.
inline BYTE** FourBitRows(void*, int, int, int nWidth, int nRows, int, int, int) {
  static std::vector<BYTE> row;
  row.assign(static_cast<size_t>(nWidth + 1) / 2, 0);
  for (int x = 0; x < nWidth; ++x) row[x / 2] |= BYTE((x % 16) << (x % 2 ? 0 : 4));
  std::vector<BYTE*>& rows = RowPointers();
  rows.assign(static_cast<size_t>(nRows), row.data());
  return rows.data();
}

}  // namespace detail

// A w x h object file of 4 bits per pixel with the 16-entry palette hPal (the caller's).
// Returns qfFileWrite's result (above 0 when written).
inline int WriteFourBitObject(const std::string& path, int w, int h, HPALETTE hPal) {
  HGLOBAL hBlock = qfFileGetFileData(nullptr, 0);
  if (!hBlock) return 0;
  auto* fd = static_cast<FILEDATA32*>(GlobalLock(hBlock));
  fd->nFormatId = q32FileGetFormatID("qfo", 0);
  lstrcpynA(fd->szPath, path.c_str(), MAX_PATH);
  fd->main = {4, w, h, 1200000, 1200000, CT_8BIT_PAL16, hPal};
  GlobalUnlock(hBlock);
  FILEPARAMS32 params{};
  params.bMain = 1;
  params.nMainFlags = FDF_STANDARD;
  const int r = qfFileWrite(hBlock, &params, detail::FourBitRows);
  fd = static_cast<FILEDATA32*>(GlobalLock(hBlock));
  fd->main.hPalette = nullptr;  // the palette is the caller's
  GlobalUnlock(hBlock);
  q32FileFreeFileData(hBlock);
  return r;
}

}  // namespace readertest
