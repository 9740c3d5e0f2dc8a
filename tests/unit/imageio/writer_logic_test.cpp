// The bitmap writer's computations and its write procedure, called as the file library
// calls it: thumbnail tables, thumbnail row sampling, colour type codes, row memory.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "imageio/bmpwriter.h"
#include "imageio/colortype.h"
#include "platform/scratch_testing.h"
#include "q32base_testing.h"
#include "q32comm.h"
#include "q32comm_testing.h"
#include "q32file.h"
#include "support/buffers.h"
#include "support/error_log.h"
#include "support/palette.h"

namespace {

// ---- Thumbnail size and tables --------------------------------------------------------

TEST(ThumbnailTables, SizeStepsAndTablesFollowTheSource) {
  struct Case {
    DWORD W, H;
    // In the sampled cases the longer side becomes 255 and the other keeps the proportion, rounded
    // to the nearest pixel: 254 x 300 gives 254 * 255 / 300 = 215.9, so 216.
    WORD cx, cy;
    bool bSampled;
    // Steps count hundredths of a source pixel and are rounded down, while the table entries are
    // rounded to the nearest pixel. For 640 onto 255 the step is 64000 / 255 = 250; entry 1 is
    // then 2.5, taken as 3, and entry 254 is 635.
    WORD wStepX, wStepY;
    std::vector<DWORD> xBegin;  // first entries of aThumbX
    DWORD xLast;
    std::vector<DWORD> yBegin;
    DWORD yLast;
  } cases[] = {
      {1024, 768, 255, 191, true, 401, 402,
       {0, 4, 8, 12, 16, 20}, 1019, {0, 4, 8, 12, 16, 20}, 764},
      {640, 480, 255, 191, true, 250, 251, {0, 3, 5, 8, 10, 13}, 635, {0, 3, 5, 8}, 477},
      {255, 10, 255, 10, true, 100, 100, {0, 1, 2, 3}, 254, {0, 1, 2, 3}, 9},
      {254, 300, 216, 255, true, 117, 117, {0, 1, 2, 4}, 252, {0, 1, 2, 4}, 297},
      // A width of 0 becomes 1.
      {1, 1000, 1, 255, true, 100, 392, {0}, 0, {0, 4, 8}, 996},
      {1000, 999, 255, 255, true, 392, 391, {0, 4, 8}, 996, {0, 4, 8}, 993},
      // The largest supported source: no product overflows 32 bits.
      {65535, 65535, 255, 255, true, 25700, 25700, {0, 257, 514}, 65278, {0, 257, 514}, 65278},
      {65535, 1, 255, 1, true, 25700, 100, {0, 257}, 65278, {0}, 0},
      // Below 255 on the longer side the thumbnail is the source itself.
      {200, 100, 200, 100, false, 0, 0, {}, 0, {}, 0},
      {254, 254, 254, 254, false, 0, 0, {}, 0, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.W << " x " << c.H);
    WRITERSTATE st = {};
    // An entry within the thumbnail's size that is left unwritten reads as 0xCCCCCCCC, far above
    // any source size here, so the range checks below catch it.
    std::memset(st.aThumbX, 0xCC, sizeof st.aThumbX);
    std::memset(st.aThumbY, 0xCC, sizeof st.aThumbY);
    const THUMBSTEPS steps = ComputeThumbTables(c.W, c.H, &st);
    EXPECT_EQ(st.cxThumb, c.cx);
    EXPECT_EQ(st.cyThumb, c.cy);
    EXPECT_EQ(st.bSampled != 0, c.bSampled);
    EXPECT_EQ(steps.wStepX, c.wStepX);
    EXPECT_EQ(steps.wStepY, c.wStepY);
    // An unsampled thumbnail has no expected table values, and comparing the filled-in 0xCC bytes
    // with the zeros of the case would fail.
    if (!c.bSampled) continue;
    for (size_t i = 0; i < c.xBegin.size(); ++i) EXPECT_EQ(st.aThumbX[i], c.xBegin[i]) << i;
    for (size_t j = 0; j < c.yBegin.size(); ++j) EXPECT_EQ(st.aThumbY[j], c.yBegin[j]) << j;
    EXPECT_EQ(st.aThumbX[c.cx - 1], c.xLast);
    EXPECT_EQ(st.aThumbY[c.cy - 1], c.yLast);
    // Every entry names a pixel of the source, in order.
    for (int i = 1; i < c.cx; ++i) EXPECT_LE(st.aThumbX[i - 1], st.aThumbX[i]);
    // The entries serve as source columns and rows without further scaling, so one equal to the
    // size would already name a pixel past the end.
    for (int i = 0; i < c.cx; ++i) EXPECT_LT(st.aThumbX[i], c.W);
    for (int j = 0; j < c.cy; ++j) EXPECT_LT(st.aThumbY[j], c.H);
  }
}

// ---- Thumbnail rows -------------------------------------------------------------------

TEST(SampleThumbRow, BytePixelsComeFromTheTableColumns) {
  const BYTE src[] = {10, 11, 12, 20, 21, 22, 30, 31, 32, 40, 41, 42, 50, 51, 52};
  const DWORD table[] = {0, 2, 3, 4};
  BYTE dest[12];
  std::memset(dest, 0xEE, sizeof dest);
  // The source starts at column 0 and holds 5 pixels of 3 bytes. Entry 1 names column 2, so bytes
  // 6 to 8 of the source (30, 31, 32) land in bytes 3 to 5 of the row.
  SampleThumbRow(dest, src, 0, 5, 3, table, 4);
  const BYTE expected[] = {10, 11, 12, 30, 31, 32, 40, 41, 42, 50, 51, 52};
  EXPECT_EQ(std::memcmp(dest, expected, sizeof expected), 0);
}

// A pixel size of 0 bytes selects 1-bit pixels. The table runs partly backwards and crosses a byte
// boundary on both sides, so copying whole bytes could not give the expected result.
TEST(SampleThumbRow, BitsAreSetAndClearedToMatchTheSource) {
  // Source bits 1 0 1 1 0 0 1 0 | 1 ..., most significant first.
  const BYTE src[] = {0xB2, 0x80};
  const DWORD table[] = {0, 1, 2, 4, 6, 8, 5, 7, 3};
  // Destination bits: 1 0 1 0 1 1 0 0 | 1, whatever they held before.
  for (BYTE bFill : {BYTE{0x00}, BYTE{0xFF}}) {
    // Over zeros a bit that is never set shows up, and over ones a bit that is never cleared.
    BYTE dest[2] = {bFill, bFill};
    SampleThumbRow(dest, src, 0, 9, 0, table, 9);
    EXPECT_EQ(dest[0], 0xAC) << "fill " << int(bFill);
    EXPECT_EQ(dest[1] & 0x80, 0x80);
    // Nine pixels use one bit of the second byte; the seven after it must keep the fill.
    EXPECT_EQ(dest[1] & 0x7F, bFill & 0x7F) << "bits past the row changed";
  }
}

// Table entries are columns of the whole source, while the source pointer addresses the window's
// first column. Entry 3 names column 6, which is src[6 - 4] = 60. Column 8 is the first one past
// the window of 4 columns starting at 4.
TEST(SampleThumbRow, OnlyEntriesInsideTheWindowAreFilled) {
  // The source row holds columns 4 to 7; entries 0, 2 and 8, 10 fall outside.
  const BYTE src[] = {40, 50, 60, 70};
  const DWORD table[] = {0, 2, 4, 6, 8, 10};
  BYTE dest[6];
  std::memset(dest, 0xEE, sizeof dest);
  SampleThumbRow(dest, src, 4, 4, 1, table, 6);
  const BYTE expected[] = {0xEE, 0xEE, 40, 60, 0xEE, 0xEE};
  EXPECT_EQ(std::memcmp(dest, expected, sizeof expected), 0);
}

// ---- Colour type codes ----------------------------------------------------------------

using support::MakePalette;

// For 8-bit sources 16 entries is the last size that counts as a small palette and 17 the first
// that counts as a large one. At the other depths tested the palette makes no difference.
TEST(ColorType, DepthAndPaletteGiveTheCode) {
  HPALETTE hPal2 = MakePalette(2);
  HPALETTE hPal16 = MakePalette(16);
  HPALETTE hPal17 = MakePalette(17);
  HPALETTE hPal256 = MakePalette(256);
  HPALETTE hDeleted = MakePalette(16);
  // Deleted after the other palettes exist, so none of them can have been given its handle value.
  // The stale handle must count as no palette.
  DeleteObject(hDeleted);
  struct Case {
    int nBits;
    HPALETTE hPal;
    int nType;
  } cases[] = {
      {1, nullptr, CT_1BIT},          {1, hPal2, CT_1BIT},
      {8, hPal16, CT_8BIT_PAL16},     {8, hPal2, CT_8BIT_PAL16},
      {8, hPal17, CT_8BIT_PAL256},    {8, hPal256, CT_8BIT_PAL256},
      {8, nullptr, CT_8BIT_NOPAL},    {8, hDeleted, CT_8BIT_NOPAL},
      {16, nullptr, CT_16BIT},        {24, nullptr, CT_OTHER},
      {24, hPal16, CT_OTHER},         {32, nullptr, CT_OTHER},
      {0, nullptr, CT_OTHER},
  };
  for (const Case& c : cases)
    EXPECT_EQ(GetColorType(c.nBits, c.hPal), c.nType) << c.nBits << " bits";
  for (HPALETTE h : {hPal2, hPal16, hPal17, hPal256}) DeleteObject(h);
}

// ---- The write procedure --------------------------------------------------------------

// A source buffer whose pixel bytes tell their position, with the write state that the
// writer sets up before the library's first request.
class RowsProcTest : public ::testing::Test {
 protected:
  void SetUp() override {
    c32TestLogClear();
    // A null row pointer handle makes the next request a first request, which decides the place
    // number in an allocation record.
    g_Writer = {};
  }
  // The hook is disarmed first so that it cannot reach into the next test. The source goes before
  // the count of live buffers, and a test that frees it itself must set m_hSource to 0.
  void TearDown() override {
    TestFailScratch(0);
    ReleaseRowMemory();
    EXPECT_EQ(g_Writer.hRowPtrs, nullptr);
    EXPECT_EQ(g_Writer.pRowBuf, nullptr);
    if (m_hSource) spyBuf32FreeRel(m_hSource);
    EXPECT_EQ(q32TestLiveBuffers(), 0);
  }

  // Overwrites m_hSource without freeing it, so a caller making a second source releases the first
  // one beforehand. The procedure finds the source through dwCaller, which points at the member
  // m_source and stays valid for the whole test.
  void MakeSource(int nBits, int w, int h) {
    ASSERT_TRUE(buf32Alloc(&m_hSource, nBits, w, h, 0, 0));
    BYTE* p = nullptr;
    ASSERT_TRUE(buf32Lock(m_hSource, BUFLOCK_ADDRESS, &p));
    m_cbStride = support::Stride(nBits, w);
    // The row number is added because 7 times the stride can be a multiple of 256: with rows of
    // 256 bytes, all rows would otherwise be alike.
    for (size_t i = 0; i < m_cbStride * h; ++i) p[i] = static_cast<BYTE>(i * 7 + i / m_cbStride);
    buf32Unlock(m_hSource);
    m_source = {m_hSource, nBits};
    m_params = {};
    m_params.dwCaller = reinterpret_cast<DWORD_PTR>(&m_source);
    g_Writer.cxSource = static_cast<WORD>(w);
  }

  const BYTE* SourceRow(int y) const { return buf32PointAddr(m_hSource, 0, y); }

  // Calls the procedure from column 0. A negative width stands for the whole source width, and
  // flags without FDF_MAIN ask for thumbnail rows. The result is the array of row pointers, or
  // null when the request fails.
  BYTE** Request(int y, int nRows, int nFlags = FDF_MAIN, int nWidth = -1) {
    return WriteRowsProc(&m_params, 0, y, nWidth < 0 ? g_Writer.cxSource : nWidth, nRows,
                         nFlags, 0, 0);
  }

  HBUF32 m_hSource = 0;
  size_t m_cbStride = 0;
  WRITESOURCE m_source = {};
  FILEPARAMS32 m_params = {};
};

TEST_F(RowsProcTest, MainRowsAreTheSourceRowsInMemoryThatIsReused) {
  MakeSource(24, 10, 40);
  BYTE** ppRows = Request(2, 3);
  ASSERT_NE(ppRows, nullptr);
  for (int k = 0; k < 3; ++k) {
    // The rows lie one behind another in a single buffer, one stride apart.
    EXPECT_EQ(ppRows[k], g_Writer.pRowBuf + k * m_cbStride);
    EXPECT_EQ(std::memcmp(ppRows[k], SourceRow(2 + k), m_cbStride), 0) << "row " << k;
  }
  // A smaller request reuses the memory; a larger one grows it.
  BYTE* pRowBuf = g_Writer.pRowBuf;
  ppRows = Request(30, 2);
  ASSERT_NE(ppRows, nullptr);
  EXPECT_EQ(g_Writer.pRowBuf, pRowBuf);
  // The count is the capacity of the array, not the size of the last request, so it stays at 3
  // after a request for 2 rows.
  EXPECT_EQ(g_Writer.nRowPtrs, 3);
  EXPECT_EQ(std::memcmp(ppRows[1], SourceRow(31), m_cbStride), 0);
  ppRows = Request(10, 8);
  ASSERT_NE(ppRows, nullptr);
  EXPECT_EQ(g_Writer.nRowPtrs, 8);
  EXPECT_GE(g_Writer.cbRowBuf, 8 * m_cbStride);
  EXPECT_EQ(std::memcmp(ppRows[7], SourceRow(17), m_cbStride), 0);
  EXPECT_EQ(c32TestLogCount(), 0);
}

// A request allocates the pointer array first and the row buffer second, and the place tells both
// which one failed and whether memory from an earlier request existed. After either failure the
// array is gone, even the one an earlier request had made.
TEST_F(RowsProcTest, EachFailedAllocationHasItsPlace) {
  struct Case {
    const char* pszCase;
    int nFirstRows;  // 0: no earlier request
    int nRows;
    int nFailAt;     // which allocation of the failing request fails
    int nPlace;
    bool bArrayLeft;
  } cases[] = {
      {"array, first request", 0, 4, 1, 2, false},
      {"row buffer, first request", 0, 4, 2, 3, false},
      {"array, later request", 1, 4, 1, 1, false},
      {"row buffer, later request", 1, 4, 2, 4, false},
  };
  MakeSource(8, 16, 8);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszCase);
    c32TestLogClear();
    if (c.nFirstRows) {
      // One row is held before four are asked for, so the second request has to grow both blocks.
      // The hook is armed only afterwards, which makes its count start at the failing request.
      ASSERT_NE(Request(0, c.nFirstRows), nullptr);
    }
    TestFailScratch(c.nFailAt);
    EXPECT_EQ(Request(0, c.nRows), nullptr);
    TestFailScratch(0);
    const std::vector<C32ERRRECORD> records = support::ErrorRecords();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].nCode, ERR_NOMEMORY);
    EXPECT_EQ(records[0].nUnit, UNIT_IMAGEIO);
    EXPECT_EQ(records[0].nRoutine, 3);
    EXPECT_EQ(records[0].nPlace, c.nPlace);
    EXPECT_EQ(g_Writer.hRowPtrs != nullptr, c.bArrayLeft);
    // Without this a case could inherit memory from the one before and no longer be a first
    // request.
    ReleaseRowMemory();
  }
}

TEST_F(RowsProcTest, RequestTooLargeToHoldFailsInsteadOfWrapping) {
  // 32768 rows of 131073 bytes: 2^32 + 2^16 bytes, which 32-bit arithmetic takes for 64 KB.
  MakeSource(24, 4, 4);
  // The row buffer is sized by the source width and not by the width requested: 43691 pixels of 3
  // bytes over 32768 rows pass 2^32 bytes, while the 4 pixels asked for would need under 400 KB.
  // The real source is 4 x 4, so the request has to fail before copying.
  g_Writer.cxSource = 43691;
  EXPECT_EQ(WriteRowsProc(&m_params, 0, 0, 4, 32768, FDF_MAIN, 0, 0), nullptr);
  const std::vector<C32ERRRECORD> records = support::ErrorRecords();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].nPlace, 3);
}

TEST_F(RowsProcTest, RequestsOutsideTheSourceOrWithoutPixelsFailWithoutARecord) {
  MakeSource(24, 10, 6);
  EXPECT_EQ(Request(0, 2, FDF_MAIN, 11), nullptr) << "wider than the source";
  EXPECT_EQ(Request(0, 0), nullptr);
  EXPECT_EQ(WriteRowsProc(nullptr, 0, 0, 10, 1, FDF_MAIN, 0, 0), nullptr);
  // A failing copy from the source ends the request.
  spyBuf32FreeRel(m_hSource);
  // Keeps TearDown from freeing the buffer twice. m_source still carries the released handle, so
  // the next request gets as far as the copy and fails there.
  m_hSource = 0;
  EXPECT_EQ(Request(0, 2), nullptr);
  EXPECT_EQ(c32TestLogCount(), 0);
}

// Compares the delivered rows with source pixels looked up through the same tables. For 600 x 300
// the thumbnail is 128 rows high with a step of 234, so thumbnail row 5 is source row 11.7,
// rounded to 12.
TEST_F(RowsProcTest, ThumbnailRowsAreSampledThroughTheTables) {
  struct Case {
    int nBits;
    int w, h;
  } cases[] = {{24, 600, 300}, {8, 300, 700}, {1, 520, 260}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.nBits << " bits");
    if (m_hSource) spyBuf32FreeRel(m_hSource);
    MakeSource(c.nBits, c.w, c.h);
    g_Writer.nThumb = 1;
    ComputeThumbTables(c.w, c.h, &g_Writer);
    ASSERT_TRUE(g_Writer.bSampled);
    const int y = 5;
    const int nRows = 4;
    // The width is passed explicitly because the default would be the source width, which is
    // larger than the sampled thumbnail.
    BYTE** ppRows = Request(y, nRows, 0, g_Writer.cxThumb);
    ASSERT_NE(ppRows, nullptr);
    for (int k = 0; k < nRows; ++k) {
      const BYTE* pSrc = SourceRow(g_Writer.aThumbY[y + k]);
      for (int i = 0; i < g_Writer.cxThumb; ++i) {
        const DWORD sx = g_Writer.aThumbX[i];
        if (c.nBits == 1) {
          const bool bSrc = pSrc[sx / 8] & (0x80 >> (sx % 8));
          const bool bDst = ppRows[k][i / 8] & (0x80 >> (i % 8));
          ASSERT_EQ(bDst, bSrc) << "row " << k << " pixel " << i;
        } else {
          const int n = c.nBits / 8;
          ASSERT_EQ(std::memcmp(ppRows[k] + i * n, pSrc + sx * n, n), 0)
              << "row " << k << " pixel " << i;
        }
      }
    }
    EXPECT_EQ(q32TestLockCount(m_hSource), 0);
    // Rows beyond the tables are not sampled.
    EXPECT_EQ(Request(g_Writer.cyThumb - 1, 2, 0, g_Writer.cxThumb), nullptr);
    ReleaseRowMemory();
  }
  EXPECT_EQ(c32TestLogCount(), 0);
}

TEST_F(RowsProcTest, ThumbnailOfASmallSourceIsMadeOfItsRows) {
  MakeSource(24, 200, 100);
  g_Writer.nThumb = 1;
  ComputeThumbTables(200, 100, &g_Writer);
  ASSERT_FALSE(g_Writer.bSampled);
  // The default width fits here, since an unsampled thumbnail is as wide as its source. Rows 40 to
  // 42 come through unchanged, without any use of the tables.
  BYTE** ppRows = Request(40, 3, 0);
  ASSERT_NE(ppRows, nullptr);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(std::memcmp(ppRows[k], SourceRow(40 + k), m_cbStride), 0);
}

}  // namespace
