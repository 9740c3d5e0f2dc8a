// Shared helpers of the reader tests: fixture paths, buffer pixels, error records, and a
// test base that checks that every case leaves no buffer and no file block behind.
#pragma once
#include <gtest/gtest.h>
#include <windows.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "q32base.h"
#include "q32base_testing.h"
#include "q32comm_testing.h"
#include "support/buffers.h"
#include "support/error_log.h"
#include "support/file_leaks.h"
#include "support/palette.h"
#include "testenv.h"

namespace readertest {

using support::DescribeRecords;
using support::Pixels;
using support::ReadPixels;
using testenv::ReadBytes;
using testenv::WriteBytes;

// Files made by make_fixtures.sh before the tests run.
inline std::string Fixture(const std::string& name) {
  return testenv::BinaryDir() + "\\tests\\unit\\imageio\\fixtures\\" + name;
}

// A directory of this test program's own for files it makes, made on first use.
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

inline bool HasRecord(int nCode, int nRoutine, int nPlace) {
  for (const C32ERRRECORD& r : support::ErrorRecords()) {
    if (r.nCode == nCode && r.nUnit == 2601 && r.nRoutine == nRoutine && r.nPlace == nPlace)
      return true;
  }
  return false;
}

// Peak signal-to-noise ratio of two equally long byte runs, in dB (1000 when equal).
inline double Psnr(const BYTE* a, const BYTE* b, size_t n) {
  double sum = 0;
  for (size_t i = 0; i < n; ++i) {
    const double d = double(a[i]) - double(b[i]);
    sum += d * d;
  }
  if (sum == 0) return 1000;
  return 10 * std::log10(255.0 * 255.0 / (sum / static_cast<double>(n)));
}

// Palette entries as 0x00RRGGBB.
inline std::vector<uint32_t> PaletteColours(HPALETTE hPal) {
  std::vector<uint32_t> out;
  for (const PALETTEENTRY& e : support::PaletteEntries(hPal))
    out.push_back((e.peRed << 16) | (e.peGreen << 8) | e.peBlue);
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
class ReaderTest : public support::FileLeakTest {
 protected:
  void SetUp() override {
    c32TestLogClear();
    FileLeakTest::SetUp();
    TempDirs().push_back(ScratchDir());
  }
  void TearDown() override {
    q32TestFailAlloc(0);
    FileLeakTest::TearDown();
  }
};

}  // namespace readertest
