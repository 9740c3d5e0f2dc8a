// A wallpaper object on a 1024 x 768 screen with a host buffer of known pixels attached,
// writing under a name of its own in the Windows directory.
#pragma once
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>

#include "pixels.h"
#include "platform/instance.h"
#include "platform/scratch_testing.h"
#include "q32base_testing.h"
#include "q32comm_testing.h"
#include "q32file_testing.h"
#include "support/bmpfile.h"
#include "support/box_catcher.h"
#include "support/file_leaks.h"
#include "support/palette.h"
#include "testenv.h"
#include "wallpaper/wallpaper.h"

using support::BmpImage;
using support::ReadBmp;

constexpr COLORREF kBackground = 0x00405060;
constexpr COLORREF kPatternColour = 0x00C0B0A0;
constexpr uint32_t kSeed = 5;

// The colour of palette entry i of the test palettes.
inline PALETTEENTRY PaletteEntry(int i) {
  return {static_cast<BYTE>(i), static_cast<BYTE>(255 - i), static_cast<BYTE>(i * 37), 0};
}

class WallFile : public support::FileLeakTest {
 protected:
  void SetUp() override {
    g_hInstance = GetModuleHandleA(nullptr);
    Disarm();
    c32TestLogClear();
    FileLeakTest::SetUp();
    m_name = std::string("wpcompose_") + std::to_string(GetCurrentProcessId()) + "_" +
             testing::UnitTest::GetInstance()->current_test_info()->name() + ".bmp";
    m_path = testenv::WindowsDir() + "\\" + m_name;
    DeleteFileA(m_path.c_str());
  }
  void TearDown() override {
    Disarm();
    Detach();
    FileLeakTest::TearDown();
  }
  static void Disarm() {
    q32TestFailAlloc(0);
    TestFailScratch(0);
    q32FileTestFailNextWrite(1);
  }

  // A host buffer (with a palette at 8 bits) attached the way SetWallPaper attaches one,
  // on the screen of the examples, with the colours the expectations use. Without
  // bFill the pixels are left to the case.
  void Attach(int nBits, int w, int h, bool bFill = true) {
    Detach();
    buf32Alloc(&m_hSrc, nBits, w, h, 0, 0);
    ASSERT_NE(m_hSrc, 0u);
    if (bFill) pixels::Fill(m_hSrc, kSeed);
    m_nBits = nBits;
    if (nBits == 8) m_hPal = support::MakePalette(256, PaletteEntry);
    ASSERT_EQ(wp.AttachBuffer(m_name.c_str(), m_hSrc, m_hPal), 1);
    ASSERT_EQ(std::string(wp.m_szWallPath), m_path);
    wp.m_cxScreen = 1024;
    wp.m_cyScreen = 768;
    wp.m_crBackground = kBackground;
    wp.m_crPattern = kPatternColour;
    // Whatever the desktop's pattern, the cases choose their own.
    if (wp.m_hPattern) spyBuf32FreeRel(wp.m_hPattern);
    wp.m_hPattern = 0;
  }
  // Resets the object as its owners do and forgets the host's buffer and the file.
  void Detach() {
    wp.Reset();
    if (m_hSrc) spyBuf32FreeRel(m_hSrc);
    m_hSrc = 0;
    if (m_hPal) DeleteObject(m_hPal);
    m_hPal = nullptr;
    DeleteFileA(m_path.c_str());
  }
  void UsePattern(const BYTE (&bytes)[8]) {
    std::memcpy(wp.m_abPattern, bytes, 8);
    if (!wp.m_hPattern) buf32Alloc(&wp.m_hPattern, 24, 8, 8, 0, 0);
  }

  bool FileExists() const { return testenv::FileExists(m_path); }

  // Writes the wallpaper file, which must succeed without a box on the way.
  testing::AssertionResult MakesFileWithoutABox() {
    support::BoxCatcher boxes;
    const int nResult = wp.MakeWallPaperFile();
    if (nResult != 1) return testing::AssertionFailure() << "MakeWallPaperFile returned " << nResult;
    if (!boxes.Boxes().empty()) return testing::AssertionFailure() << "a box: " << boxes.Boxes()[0].text;
    return testing::AssertionSuccess();
  }

  // Raw source value: the index at 8 bits or fewer, else red | green << 8 | blue << 16.
  uint32_t SourcePixel(int x, int y) const { return pixels::Code(m_nBits, x, y, kSeed); }
  static uint32_t FilePixel(const BmpImage& bmp, int x, int y) {
    return bmp.bits <= 8 ? static_cast<uint32_t>(bmp.Index(x, y)) : bmp.Rgb(x, y);
  }
  // The source pixel's colour.
  uint32_t SourceRgb(int x, int y) const {
    if (m_nBits != 8) return SourcePixel(x, y);
    const PALETTEENTRY e = PaletteEntry(static_cast<int>(SourcePixel(x, y)));
    return e.peRed | (e.peGreen << 8) | (e.peBlue << 16);
  }
  // The desktop behind the image: the pattern from the top-left corner, or the colour.
  uint32_t BackgroundRgb(int x, int y, bool pattern) const {
    const bool set = pattern && (wp.m_abPattern[y % 8] & (0x80 >> (x % 8)));
    return pixels::Rgb(set ? kPatternColour : kBackground);
  }

  CWallPaper wp;
  std::string m_name;
  std::string m_path;
  HBUF32 m_hSrc = 0;
  HPALETTE m_hPal = nullptr;
  int m_nBits = 0;
};
