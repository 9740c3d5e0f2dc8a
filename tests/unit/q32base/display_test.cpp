// disp32: rows drawn into a rectangle of a real device context (a DIB section under a
// memory DC), batch below batch, cut at the rectangle; disp32PalDuplicate.
#include "q32test.h"

using q32t::BufferTest;

namespace {

// A 64 × 48 top-down 24-bit DIB section selected into a memory DC, filled with one colour.
class Canvas {
 public:
  // A row is 64 × 3 = 192 bytes, already a multiple of 4, so the rounding in Px adds no padding at
  // this width.
  static constexpr int kW = 64, kH = 48;
  Canvas() {
    BITMAPINFO bmi = {};
    bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bmi.bmiHeader.biWidth = kW;
    // The negative height puts row 0 at the start of m_bits, which lets Px index rows from the top
    // without flipping y.
    bmi.bmiHeader.biHeight = -kH;
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 24;
    m_hdc = CreateCompatibleDC(nullptr);
    m_bmp = CreateDIBSection(m_hdc, &bmi, DIB_RGB_COLORS, reinterpret_cast<void**>(&m_bits), nullptr, 0);
    // The DC's previous bitmap is kept because the destructor has to select it back in.
    m_old = SelectObject(m_hdc, m_bmp);
    for (int y = 0; y < kH; ++y) {
      // These bytes are blue, green and red, so Rgb reads the fill back as 0x332211, the value of
      // kUntouched.
      for (int x = 0; x < kW; ++x) std::memcpy(Px(x, y), "\x11\x22\x33", 3);
    }
  }
  ~Canvas() {
    // GDI does not delete a bitmap properly while it is selected into a DC, so the old one goes
    // back in first. Deleting the bitmap also frees the memory behind m_bits.
    SelectObject(m_hdc, m_old);
    DeleteObject(m_bmp);
    DeleteDC(m_hdc);
  }
  HDC dc() const { return m_hdc; }
  // Blue, green, red at (x, y).
  uint8_t* Px(int x, int y) { return m_bits + ((kW * 3 + 3) & ~3) * y + 3 * x; }
  // As 0x00RRGGBB.
  uint32_t Rgb(int x, int y) {
    // GDI may still hold drawing calls in its batch; without the flush, reading the section's
    // memory directly could show old pixels.
    GdiFlush();
    const uint8_t* p = Px(x, y);
    return (p[2] << 16) | (p[1] << 8) | p[0];
  }

 private:
  HDC m_hdc;
  HBITMAP m_bmp;
  HGDIOBJ m_old;
  uint8_t* m_bits = nullptr;
};

constexpr uint32_t kUntouched = 0x332211;

}  // namespace

TEST_F(BufferTest, ShowDataDrawsEachBatchBelowThePreviousOneInsideTheRect) {
  Canvas canvas;
  const RECT rc = {5, 7, 45, 37};  // 40 × 30
  // 50 pixels a row, wider than the rect; 35 rows in two batches, more than fit.
  constexpr int kRowPixels = 50, kRows = 35;
  // Rows are packed at 150 bytes, not a multiple of 4, so the stride passed to disp32ShowData has
  // to be honoured as given.
  std::vector<uint8_t> mem(kRowPixels * 3 * kRows);
  for (int y = 0; y < kRows; ++y) {
    for (int x = 0; x < kRowPixels; ++x) {
      uint8_t* p = &mem[(y * kRowPixels + x) * 3];
      // The largest values are 49 × 5 = 245 and 34 × 7 = 238, so neither wraps: red identifies the
      // column and green the row, and a shifted pixel cannot pass.
      p[0] = static_cast<uint8_t>(x * 5);   // red
      p[1] = static_cast<uint8_t>(y * 7);   // green
      p[2] = static_cast<uint8_t>(x ^ y);   // blue
    }
  }
  HDISP32 disp = 0;
  ASSERT_TRUE(disp32ShowInit(&disp, canvas.dc(), 24, rc, 0, 0, 0));
  ASSERT_TRUE(disp32ShowData(disp, mem.data(), 0, 0, 10, kRowPixels * 3));
  // The offsets are 0, 0 again, yet these rows must start at y = 7 + 10 = 17, so the session
  // carries the position. Only 20 of the 25 fit above y = 37.
  ASSERT_TRUE(disp32ShowData(disp, &mem[10 * kRowPixels * 3], 0, 0, 25, kRowPixels * 3));
  ASSERT_TRUE(disp32ShowEnd(disp));
  for (int y = 0; y < Canvas::kH; ++y) {
    for (int x = 0; x < Canvas::kW; ++x) {
      const bool inside = x >= rc.left && x < rc.right && y >= rc.top && y < rc.bottom;
      const int i = x - rc.left, j = y - rc.top;
      // At (5, 17), i = 0 and j = 10 give red 0, green 70 and blue 10: the first pixel of the
      // second batch.
      const uint32_t want = inside ? ((i * 5 & 255) << 16) | ((j * 7 & 255) << 8) | ((i ^ j) & 255)
                                   : kUntouched;
      ASSERT_EQ(canvas.Rgb(x, y), want) << x << "," << y;
    }
  }
  EXPECT_FALSE(disp32ShowData(disp, mem.data(), 0, 0, 1, 3)) << "an ended session";
  EXPECT_FALSE(disp32ShowEnd(disp));
}

TEST_F(BufferTest, ShowDataReadsGreySixteenAnd32BitRows) {
  struct Case {
    int bits;
    std::vector<uint8_t> row;  // two pixels
    // In the 16-bit row the word 0x7C00 is full 5-bit red, widened to 0xFF. The fourth byte of a
    // 32-bit pixel has no effect, and in 0x40 the top bit is pixel 0.
    uint32_t want0, want1;
  } cases[] = {
      {8, {0x40, 0xFF}, 0x404040, 0xFFFFFF},
      {16, {0x00, 0x7C, 0x1F, 0x00}, 0xFF0000, 0x0000FF},
      {32, {1, 2, 3, 99, 250, 251, 252, 0}, 0x010203, 0xFAFBFC},
      {1, {0x40}, 0x000000, 0xFFFFFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bits);
    Canvas canvas;
    // The rect is two pixels by one, so (12, 10) is the first pixel past its right edge.
    const RECT rc = {10, 10, 12, 11};
    HDISP32 disp = 0;
    ASSERT_TRUE(disp32ShowInit(&disp, canvas.dc(), c.bits, rc, 0, 0, 0));
    ASSERT_TRUE(disp32ShowData(disp, c.row.data(), 0, 0, 1, static_cast<int>(c.row.size())));
    disp32ShowEnd(disp);
    EXPECT_EQ(canvas.Rgb(10, 10), c.want0);
    EXPECT_EQ(canvas.Rgb(11, 10), c.want1);
    EXPECT_EQ(canvas.Rgb(12, 10), kUntouched);
  }
}

TEST_F(BufferTest, ShowInitRefusesMissingDeviceContextsAndOddDepths) {
  Canvas canvas;
  // A nonzero start shows that the refused call itself clears the handle.
  HDISP32 disp = 0x55;
  const RECT rc = {0, 0, 4, 4};
  EXPECT_FALSE(disp32ShowInit(&disp, nullptr, 24, rc, 0, 0, 0));
  EXPECT_EQ(disp, 0u);
  EXPECT_FALSE(disp32ShowInit(&disp, canvas.dc(), 4, rc, 0, 0, 0));
  EXPECT_FALSE(disp32ShowInit(nullptr, canvas.dc(), 24, rc, 0, 0, 0));
  EXPECT_FALSE(disp32ShowData(0x12345, "abc", 0, 0, 1, 3));
}

TEST_F(BufferTest, PalDuplicateGivesAnIndependentCopy) {
  HPALETTE pal = support::MakePaletteOfColours({RGB(1, 2, 3), RGB(40, 50, 60), RGB(255, 0, 128)});
  HPALETTE copy = disp32PalDuplicate(pal);
  ASSERT_TRUE(copy);
  EXPECT_NE(copy, pal);
  // The original goes before the copy is read, so entries shared between the two would be caught.
  DeleteObject(pal);
  PALETTEENTRY e[4] = {};
  ASSERT_EQ(GetPaletteEntries(copy, 0, 4, e), 3u) << "the copy outlives the original";
  EXPECT_EQ(e[1].peRed, 40);
  EXPECT_EQ(e[1].peGreen, 50);
  EXPECT_EQ(e[1].peBlue, 60);
  EXPECT_EQ(e[2].peBlue, 128);
  DeleteObject(copy);
  EXPECT_EQ(disp32PalDuplicate(nullptr), nullptr);
  EXPECT_EQ(disp32PalDuplicate(reinterpret_cast<HPALETTE>(GetStockObject(WHITE_BRUSH))), nullptr);
}
