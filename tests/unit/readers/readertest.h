// Shared helpers of the reader tests: fixture paths, buffer pixels, error records, and a
// test base that checks that every case leaves no buffer and no file block behind.
#pragma once
#include <gtest/gtest.h>
#include <windows.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "q32base.h"
#include "q32base_testing.h"
#include "q32comm_testing.h"
#include "q32file_testing.h"
#include "testenv.h"

namespace readertest {

// Files made by make_fixtures.sh before the tests run.
inline std::string Fixture(const std::string& name) {
  return testenv::BinaryDir() + "\\tests\\unit\\readers\\fixtures\\" + name;
}

// A directory of this test program's own for files it makes, emptied on first use.
inline std::string ScratchDir() {
  static const std::string dir = [] {
    char tmp[MAX_PATH];
    GetTempPathA(MAX_PATH, tmp);
    char dir[MAX_PATH + 32];
    wsprintfA(dir, "%swp-readers-%lu", tmp, GetCurrentProcessId());
    CreateDirectoryA(dir, nullptr);
    return std::string(dir);
  }();
  return dir;
}
inline std::string ScratchFile(const std::string& name) { return ScratchDir() + "\\" + name; }

inline std::vector<BYTE> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<BYTE>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
inline void WriteBytes(const std::string& path, const BYTE* p, size_t n) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(p), static_cast<std::streamsize>(n));
}
inline void WriteBytes(const std::string& path, const std::vector<BYTE>& bytes) {
  WriteBytes(path, bytes.data(), bytes.size());
}

inline std::vector<C32ERRRECORD> Records() {
  std::vector<C32ERRRECORD> out;
  C32ERRRECORD r;
  for (int i = 0; c32TestLogGet(i, &r); ++i) out.push_back(r);
  return out;
}
inline bool HasRecord(int nCode, int nRoutine, int nPlace) {
  for (const C32ERRRECORD& r : Records()) {
    if (r.nCode == nCode && r.nUnit == 2601 && r.nRoutine == nRoutine && r.nPlace == nPlace)
      return true;
  }
  return false;
}
inline std::string DescribeRecords() {
  std::string s;
  for (const C32ERRRECORD& r : Records()) {
    char one[64];
    wsprintfA(one, "{%d %d %d %d} ", r.nCode, r.nUnit, r.nRoutine, r.nPlace);
    s += one;
  }
  return s.empty() ? "no records" : s;
}

// A copy of a buffer's pixels with its shape.
struct Pixels {
  int nBits = 0;
  int cx = 0;
  int cy = 0;
  size_t cbStride = 0;
  std::vector<BYTE> data;

  const BYTE* Row(int y) const { return data.data() + cbStride * y; }
  // 24-bit pixel as 0x00RRGGBB for readable failures.
  uint32_t Rgb(int x, int y) const {
    const BYTE* p = Row(y) + 3 * x;
    return (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
  }
  int Bit(int x, int y) const { return (Row(y)[x / 8] >> (7 - x % 8)) & 1; }
};

inline Pixels ReadPixels(HBUF32 hBuf) {
  Pixels px;
  BYTE info[BUFINFO_SIZE] = {};
  if (!buf32GetInfo(hBuf, info)) return px;
  px.nBits = *reinterpret_cast<int*>(info + BUFINFO_BITS);
  px.cx = *reinterpret_cast<int*>(info + BUFINFO_WIDTH);
  px.cy = *reinterpret_cast<int*>(info + BUFINFO_HEIGHT);
  px.cbStride = (static_cast<size_t>(px.nBits) * px.cx + 7) / 8;
  BYTE* pAddr = nullptr;
  if (!buf32Lock(hBuf, BUFLOCK_ADDRESS, &pAddr)) return px;
  px.data.assign(pAddr, pAddr + px.cbStride * px.cy);
  buf32Unlock(hBuf);
  return px;
}

// Peak signal-to-noise ratio of two equally long byte runs, in dB (1000 when equal).
inline double Psnr(const BYTE* a, const BYTE* b, size_t n) {
  double sum = 0;
  for (size_t i = 0; i < n; ++i) {
    const double d = double(a[i]) - double(b[i]);
    sum += d * d;
  }
  if (sum == 0) return 1000;
  return 10 * std::log10(255.0 * 255.0 / (sum / n));
}

// Palette entries as 0x00RRGGBB.
inline std::vector<uint32_t> PaletteColours(HPALETTE hPal) {
  std::vector<uint32_t> out;
  if (!hPal) return out;
  WORD n = 0;
  if (!GetObjectA(hPal, sizeof n, &n) || n == 0) return out;
  std::vector<PALETTEENTRY> entries(n);
  GetPaletteEntries(hPal, 0, n, entries.data());
  for (const PALETTEENTRY& e : entries) out.push_back((e.peRed << 16) | (e.peGreen << 8) | e.peBlue);
  return out;
}

// Owns what a read hands out, for the length of a test.
struct ReadResult {
  HBUF32 hBuf = 0;
  HPALETTE hPal = nullptr;
  ReadResult() = default;
  ReadResult(const ReadResult&) = delete;
  ReadResult& operator=(const ReadResult&) = delete;
  ~ReadResult() {
    if (hBuf) spyBuf32FreeRel(hBuf);
    if (hPal) DeleteObject(hPal);
  }
};

// Clears the error log first; afterwards no buffer and no file block may be left over.
class ReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    c32TestLogClear();
    m_nLiveBuffers = q32TestLiveBuffers();
    m_nOpenBlocks = q32FileTestOpenBlocks();
  }
  void TearDown() override {
    q32TestFailAlloc(0);
    EXPECT_EQ(q32TestLiveBuffers(), m_nLiveBuffers) << "buffers left behind";
    EXPECT_EQ(q32FileTestOpenBlocks(), m_nOpenBlocks) << "file blocks left behind";
  }

 private:
  int m_nLiveBuffers = 0;
  int m_nOpenBlocks = 0;
};

}  // namespace readertest
