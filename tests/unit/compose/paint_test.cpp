// Painting the preview: packed-DIB helpers, the monitor picture around the screen area,
// the preview buffer or the no-image text inside it, drawn into a real device context.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "compose/dib.h"
#include "compose/preview_geometry.h"
#include "pixels.h"
#include "platform/scratch_testing.h"
#include "q32base_testing.h"
#include "q32comm_testing.h"
#include "support/buffer_leaks.h"
#include "support/buffers.h"
#include "support/error_log.h"
#include "wallpaper/wallpaper.h"

using support::TestBuffer;

namespace {

// A packed DIB in memory: header, table of nColors entries, rows padded to 4 bytes.
std::vector<BYTE> MakeDib(int nBits, int w, int h, int nColors, DWORD biClrUsed) {
  const size_t stride = ((static_cast<size_t>(nBits) * w + 7) / 8 + 3) & ~size_t{3};
  std::vector<BYTE> dib(40 + 4 * nColors + stride * h);
  BITMAPINFOHEADER bih = {};
  bih.biSize = 40;
  bih.biWidth = w;
  bih.biHeight = h;
  bih.biPlanes = 1;
  bih.biBitCount = static_cast<WORD>(nBits);
  bih.biClrUsed = biClrUsed;
  std::memcpy(dib.data(), &bih, sizeof bih);
  for (int i = 0; i < nColors; ++i) {
    BYTE* e = dib.data() + 40 + 4 * i;
    e[0] = static_cast<BYTE>(i * 40);
    e[1] = static_cast<BYTE>(255 - i * 20);
    e[2] = static_cast<BYTE>(i * 7);
  }
  BYTE* rows = dib.data() + 40 + 4 * nColors;
  for (size_t i = 0; i < stride * h; ++i)
    rows[i] = static_cast<BYTE>(nBits == 8 ? (i * 7 / 5) % nColors : i * 13);
  return dib;
}

const BITMAPINFOHEADER* Header(const std::vector<BYTE>& dib) {
  return reinterpret_cast<const BITMAPINFOHEADER*>(dib.data());
}

TEST(PackedDib, ColourTableSizes) {
  BITMAPINFOHEADER h = {};
  h.biSize = 40;
  const struct {
    WORD nBits;
    DWORD biClrUsed;
    int nColors, nBytes;
  } cases[] = {{8, 20, 20, 80}, {8, 0, 256, 1024}, {24, 0, 0, 0}, {1, 0, 2, 8},
               {4, 0, 16, 64},  {32, 0, 0, 0},     {24, 5, 5, 20}};
  for (const auto& c : cases) {
    h.biBitCount = c.nBits;
    h.biClrUsed = c.biClrUsed;
    EXPECT_EQ(CountDibColors(&h), c.nColors) << c.nBits << " bits, " << c.biClrUsed;
    EXPECT_EQ(DibColorTableBytes(&h), c.nBytes) << c.nBits << " bits, " << c.biClrUsed;
  }
  // A core header counts by its bit count, 3 bytes an entry.
  BITMAPCOREHEADER core = {sizeof core, 10, 10, 1, 4};
  const auto* pCore = reinterpret_cast<const BITMAPINFOHEADER*>(&core);
  EXPECT_EQ(CountDibColors(pCore), 16);
  EXPECT_EQ(DibColorTableBytes(pCore), 48);
}

TEST(PackedDib, ResampledCopyHasItsHeaderTableAndPixels) {
  for (int nBits : {8, 16, 24, 32}) {
    const int nColors = nBits == 8 ? 9 : 0;
    const std::vector<BYTE> dib = MakeDib(nBits, 40, 30, nColors, nColors);
    ASSERT_TRUE(IsWholeDib(Header(dib), dib.size()));
    const COwnedFixed<BITMAPINFOHEADER> copy = ResampleDib(Header(dib), 25, 17);
    const BITMAPINFOHEADER* pNew = copy.Get();
    ASSERT_NE(pNew, nullptr) << nBits;
    const size_t stride = ((static_cast<size_t>(nBits) * 25 + 7) / 8 + 3) & ~size_t{3};
    EXPECT_EQ(pNew->biWidth, 25);
    EXPECT_EQ(pNew->biHeight, 17);
    EXPECT_EQ(pNew->biBitCount, nBits);
    EXPECT_EQ(pNew->biSizeImage, stride * 17);
    const auto* pBytes = reinterpret_cast<const BYTE*>(pNew);
    EXPECT_EQ(std::memcmp(pBytes + 40, dib.data() + 40, 4 * nColors), 0);
    // The pixels are what the library makes of the same rows.
    std::vector<BYTE> want(stride * 17);
    const int nKind = nBits == 8 ? 1 : nBits == 16 ? 2 : 3;
    ASSERT_GT(vcResample(nKind, dib.data() + 40 + 4 * nColors, Header(dib), want.data(), 25, 17, 1),
              0);
    EXPECT_EQ(std::memcmp(pBytes + 40 + 4 * nColors, want.data(), want.size()), 0) << nBits;
  }
}

TEST(PackedDib, RefusalsAndFailures) {
  const std::vector<BYTE> dib = MakeDib(8, 40, 30, 9, 9);
  // Rows cut short, a header of another size, a depth the scaler has no kind for.
  EXPECT_FALSE(IsWholeDib(Header(dib), dib.size() - 1));
  std::vector<BYTE> core = dib;
  core[0] = 12;
  EXPECT_FALSE(IsWholeDib(Header(core), core.size()));
  const std::vector<BYTE> four = MakeDib(4, 40, 30, 16, 16);
  EXPECT_FALSE(IsWholeDib(Header(four), four.size()));
  // No memory: no copy.
  TestFailScratch(1);
  EXPECT_EQ(ResampleDib(Header(dib), 20, 20).Get(), nullptr);
  TestFailScratch(0);
}

// A 24-bit top-down DIB section of w x h selected into a memory DC.
class Canvas {
 public:
  Canvas(int w, int h) : m_w(w), m_h(h) {
    BITMAPINFO bmi = {};
    bmi.bmiHeader = {sizeof(BITMAPINFOHEADER), w, -h, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    m_hdc = CreateCompatibleDC(nullptr);
    m_hBitmap = CreateDIBSection(m_hdc, &bmi, DIB_RGB_COLORS, &m_pBits, nullptr, 0);
    m_hOld = SelectObject(m_hdc, m_hBitmap);
    // A colour no painting of ours makes, so that untouched pixels stand out.
    for (int y = 0; y < h; ++y) {
      BYTE* row = static_cast<BYTE*>(m_pBits) + Stride() * y;
      for (int x = 0; x < w; ++x) {
        row[3 * x] = 0x11;
        row[3 * x + 1] = 0x55;
        row[3 * x + 2] = 0x99;
      }
    }
  }
  ~Canvas() {
    SelectObject(m_hdc, m_hOld);
    DeleteObject(m_hBitmap);
    DeleteDC(m_hdc);
  }
  HDC dc() const { return m_hdc; }
  // 0x00RRGGBB at (x, y).
  uint32_t At(int x, int y) const {
    GdiFlush();
    const BYTE* p = static_cast<const BYTE*>(m_pBits) + Stride() * y + 3 * x;
    return (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
  }

 private:
  size_t Stride() const { return (static_cast<size_t>(m_w) * 3 + 3) & ~size_t{3}; }
  int m_w, m_h;
  HDC m_hdc;
  HBITMAP m_hBitmap;
  HGDIOBJ m_hOld;
  void* m_pBits = nullptr;
};

constexpr uint32_t kUntouched = 0x995511;

using pixels::Rrggbb;

class Painting : public support::BufferLeakTest {
 protected:
  void SetUp() override {
    c32TestLogClear();
    TestFailScratch(0);
    BufferLeakTest::SetUp();
    // This program carries the host's monitor picture as its resource 560.
    wp.m_hHostInst = GetModuleHandleA(nullptr);
    wp.m_rcPreview = {10, 5, 150, 145};
    wp.InitPanelGeometry();
  }
  void TearDown() override {
    TestFailScratch(0);
    wp.ReleaseBuffer(&preview);
    BufferLeakTest::TearDown();
  }
  CWallPaper wp;
  HBUF32 preview = 0;
};

TEST_F(Painting, MonitorPictureSurroundsThePreviewBuffer) {
  ASSERT_EQ(wp.LoadMonitorBitmap(), 1);
  wp.RefreshSysColors();
  const RECT& s = wp.m_rcScreen;
  ASSERT_TRUE(buf32Alloc(&preview, 24, s.right - s.left, s.bottom - s.top, 0, 0));
  pixels::Fill(preview, 3);

  Canvas canvas(170, 160);
  wp.DrawPreview(canvas.dc(), wp.m_rcPreview, wp.m_rcScreen, preview);
  // The picture's surround is the dialog's face colour, at the corners of its rectangle.
  const uint32_t face = Rrggbb(GetSysColor(COLOR_BTNFACE));
  EXPECT_EQ(canvas.At(10, 5), face);
  EXPECT_EQ(canvas.At(149, 144), face);
  // Outside the rectangle nothing was drawn.
  EXPECT_EQ(canvas.At(9, 5), kUntouched);
  EXPECT_EQ(canvas.At(150, 144), kUntouched);
  // Inside the screen area: the preview buffer exactly.
  const support::Pixels px = support::ReadPixels(preview);
  for (int y = s.top; y < s.bottom; ++y)
    for (int x = s.left; x < s.right; ++x)
      ASSERT_EQ(canvas.At(x, y), px.Rgb(x - s.left, y - s.top)) << x << "," << y;
  // Just outside the screen area lies the picture's bezel, not the surround.
  EXPECT_NE(canvas.At(s.left - 4, s.top + 10), face);
  EXPECT_NE(canvas.At(s.right + 3, s.bottom - 10), face);
}

TEST_F(Painting, NoImageTextInAWhiteScreenArea) {
  Canvas canvas(170, 160);
  wp.DrawPreview(canvas.dc(), wp.m_rcPreview, wp.m_rcScreen, 0);
  const RECT& s = wp.m_rcScreen;
  int nWhite = 0, nDark = 0, nColoured = 0;
  for (int y = s.top; y < s.bottom; ++y) {
    for (int x = s.left; x < s.right; ++x) {
      const uint32_t c = canvas.At(x, y);
      const auto r = static_cast<BYTE>(c >> 16), g = static_cast<BYTE>(c >> 8), b = static_cast<BYTE>(c);
      if (c == 0xFFFFFF) ++nWhite;
      if (r < 128) ++nDark;
      if (r != g || g != b) ++nColoured;
    }
  }
  const int nArea = (s.right - s.left) * (s.bottom - s.top);
  // Mostly white, with the words written on it in black (smoothed into greys) and
  // nothing of the canvas left showing.
  EXPECT_GT(nWhite, nArea / 2);
  EXPECT_GT(nDark, 100);
  EXPECT_EQ(nColoured, 0);
  // No monitor picture is held: nothing was drawn around the screen area.
  EXPECT_EQ(canvas.At(s.left - 1, s.top), kUntouched);
  // The background mode is put back.
  EXPECT_EQ(GetBkMode(canvas.dc()), OPAQUE);
}

TEST_F(Painting, ShowBufferReportsMissingMemory) {
  const RECT& s = wp.m_rcScreen;
  ASSERT_TRUE(buf32Alloc(&preview, 24, s.right - s.left, s.bottom - s.top, 0, 0));
  Canvas canvas(170, 160);
  TestFailScratch(1);
  EXPECT_THROW(wp.ShowBuffer(preview, s, canvas.dc()), int);
  EXPECT_TRUE(support::OneRecord(1001, 2602, 7, 1));
  EXPECT_EQ(q32TestLockCount(preview), 0);
}

}  // namespace
