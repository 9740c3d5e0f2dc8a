// BMP files as the tests' own independent reader and writer: the reader checks every
// header field against the file's real size before it trusts it.
#pragma once
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace support {

// The two headers at the start of a BMP file; false when the file is shorter.
struct BmpHeaders {
  BITMAPFILEHEADER file = {};
  BITMAPINFOHEADER info = {};
};

inline bool ReadBmpHeaders(const std::string& path, BmpHeaders* pOut) {
  BYTE bytes[sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER)] = {};
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  const size_t n = std::fread(bytes, 1, sizeof bytes, f);
  std::fclose(f);
  if (n != sizeof bytes) return false;
  std::memcpy(&pOut->file, bytes, sizeof pOut->file);
  std::memcpy(&pOut->info, bytes + sizeof pOut->file, sizeof pOut->info);
  return true;
}

// Writes a bottom-up, uncompressed BMP of nBits with the colour table given; byte i of
// the pixel data (padding included) is byteAt(i).
inline bool WriteBmp(const std::string& path, int nBits, int w, int h,
                     const std::vector<RGBQUAD>& colours, BYTE (*byteAt)(DWORD)) {
  const DWORD cbRow = ((static_cast<DWORD>(nBits) * w + 31) / 32) * 4;
  const DWORD cbTable = static_cast<DWORD>(colours.size() * sizeof(RGBQUAD));
  BITMAPFILEHEADER bfh = {};
  BITMAPINFOHEADER bih = {};
  bfh.bfType = 0x4D42;
  bfh.bfOffBits = sizeof bfh + sizeof bih + cbTable;
  bfh.bfSize = bfh.bfOffBits + cbRow * h;
  bih.biSize = sizeof bih;
  bih.biWidth = w;
  bih.biHeight = h;
  bih.biPlanes = 1;
  bih.biBitCount = static_cast<WORD>(nBits);
  bih.biClrUsed = static_cast<DWORD>(colours.size());
  bih.biSizeImage = cbRow * h;
  std::string bytes(reinterpret_cast<const char*>(&bfh), sizeof bfh);
  bytes.append(reinterpret_cast<const char*>(&bih), sizeof bih);
  bytes.append(reinterpret_cast<const char*>(colours.data()), cbTable);
  for (DWORD i = 0; i < cbRow * h; ++i) bytes += static_cast<char>(byteAt(i));
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool bWritten = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && bWritten;
}

struct BmpImage {
  int width = 0;
  int height = 0;
  int bits = 0;
  std::vector<RGBQUAD> palette;
  std::vector<uint8_t> rows;  // top row first, each stride bytes
  int stride = 0;
  bool bottomUp = false;  // the file's rows run from the bottom (a positive height)

  // The colour-table index of a pixel of 8 bits or fewer.
  int Index(int x, int y) const {
    const uint8_t* row = rows.data() + static_cast<size_t>(y) * stride;
    if (bits == 8) return row[x];
    if (bits == 4) return (row[x / 2] >> (x % 2 ? 0 : 4)) & 15;
    if (bits == 1) return (row[x / 8] >> (7 - x % 8)) & 1;
    return -1;
  }

  // The pixel as red | green << 8 | blue << 16, through the palette where there is one.
  uint32_t Rgb(int x, int y) const {
    const uint8_t* row = rows.data() + static_cast<size_t>(y) * stride;
    if (bits == 24) return row[3 * x + 2] | (row[3 * x + 1] << 8) | (row[3 * x] << 16);
    if (bits == 32) return row[4 * x + 2] | (row[4 * x + 1] << 8) | (row[4 * x] << 16);
    const int index = Index(x, y);
    const RGBQUAD q = index >= 0 && index < static_cast<int>(palette.size()) ? palette[index]
                                                                             : RGBQUAD{};
    return q.rgbRed | (q.rgbGreen << 8) | (q.rgbBlue << 16);
  }
};

// Empty error text on success.
inline std::string ReadBmp(const std::string& path, BmpImage* out) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return "cannot open " + path;
  std::vector<uint8_t> data;
  uint8_t chunk[65536];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) data.insert(data.end(), chunk, chunk + n);
  std::fclose(f);

  if (data.size() < sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER)) return "file too short";
  BITMAPFILEHEADER fh;
  BITMAPINFOHEADER ih;
  std::memcpy(&fh, data.data(), sizeof fh);
  std::memcpy(&ih, data.data() + sizeof fh, sizeof ih);
  if (fh.bfType != 0x4D42) return "no BM signature";
  if (fh.bfSize != data.size()) return "bfSize is not the file size";
  if (ih.biSize < sizeof ih) return "short info header";
  if (ih.biCompression != BI_RGB) return "compressed";
  if (ih.biWidth <= 0 || ih.biHeight == 0) return "no size";
  out->width = ih.biWidth;
  out->height = ih.biHeight < 0 ? -ih.biHeight : ih.biHeight;
  out->bits = ih.biBitCount;
  out->stride = ((out->width * out->bits + 31) / 32) * 4;
  size_t nColors = out->bits <= 8 ? (ih.biClrUsed ? ih.biClrUsed : (1u << out->bits)) : 0;
  const size_t tableAt = sizeof fh + ih.biSize;
  if (tableAt + nColors * 4 > data.size()) return "colour table past the end";
  out->palette.resize(nColors);
  if (nColors) std::memcpy(out->palette.data(), data.data() + tableAt, nColors * 4);
  out->bottomUp = ih.biHeight > 0;
  const size_t pixelBytes = static_cast<size_t>(out->stride) * out->height;
  if (fh.bfOffBits < tableAt + nColors * 4 || fh.bfOffBits + pixelBytes > data.size())
    return "pixels past the end";
  out->rows.resize(pixelBytes);
  for (int y = 0; y < out->height; ++y) {
    const int fileRow = ih.biHeight > 0 ? out->height - 1 - y : y;  // bottom-up by default
    std::memcpy(out->rows.data() + static_cast<size_t>(y) * out->stride,
                data.data() + fh.bfOffBits + static_cast<size_t>(fileRow) * out->stride,
                out->stride);
  }
  return "";
}

}  // namespace support
