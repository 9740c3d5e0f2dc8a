// The bitmap writer writing real files through the file format library, read back by the
// library: BMP files of every depth, the object container with its thumbnail, and every
// failure with its error record.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "imageio/bmpwriter.h"
#include "platform/scratch_testing.h"
#include "q32base_testing.h"
#include "q32comm.h"
#include "q32comm_testing.h"
#include "q32file.h"
#include "q32file_testing.h"
#include "support/bmpfile.h"
#include "support/buffers.h"
#include "support/address_space.h"
#include "support/error_log.h"
#include "support/file_holder.h"
#include "support/palette.h"
#include "support/temp_files.h"
#include "testenv.h"
#include "wallrules/replacement.h"

namespace {

using support::ErrorRecords;
using support::MakePalette;
using support::PaletteAlive;
using support::Stride;
using testenv::FileExists;

// An image as rows in the host's format.
struct Image {
  int nBits = 0;
  int w = 0;
  int h = 0;
  std::vector<BYTE> pixels;
  BYTE* Row(int y) { return pixels.data() + Stride(nBits, w) * y; }
  const BYTE* Row(int y) const { return pixels.data() + Stride(nBits, w) * y; }
  // Pixel x of row y as bytes, or the bit as 0 / 1 for 1-bit images.
  std::vector<BYTE> Pixel(int x, int y) const {
    if (nBits == 1) return {static_cast<BYTE>((Row(y)[x / 8] >> (7 - x % 8)) & 1)};
    const int n = nBits / 8;
    return std::vector<BYTE>(Row(y) + x * n, Row(y) + (x + 1) * n);
  }
};

// What the library reads back from a file: both descriptors and both images.
struct ReadBack {
  FILEDATA32 fd = {};
  Image main;
  Image thumb;
  std::vector<PALETTEENTRY> palette;
};

ReadBack* g_pRead = nullptr;

// Stores a delivered row (rows 1, whole width) or block into the image it belongs to.
int ReadProc(int, int x, int y, int nWidth, int nRows, BYTE** ppData, int nFlags, int, int) {
  Image& img = (nFlags & FDF_MAIN) ? g_pRead->main : g_pRead->thumb;
  const size_t cbRow = Stride(img.nBits, nWidth);
  const size_t cbX = Stride(img.nBits, x);
  for (int k = 0; k < nRows && y + k < img.h; ++k)
    std::memcpy(img.Row(y + k) + cbX, *ppData + cbRow * k, cbRow);
  return 1;
}

bool ReadBackFile(const std::string& path, ReadBack* pOut) {
  HGLOBAL hFd = qfFileGetFileData(path.c_str(), 0);
  if (!hFd) return false;
  {
    const auto* fd = static_cast<const FILEDATA32*>(GlobalLock(hFd));
    pOut->fd = *fd;
    GlobalUnlock(hFd);
  }
  const auto blank = [](const IMAGEINFO32& d) {
    return Image{d.nBits, d.nWidth, d.nHeight,
                 std::vector<BYTE>(Stride(d.nBits, d.nWidth) * d.nHeight)};
  };
  const IMAGEINFO32& m = pOut->fd.main;
  pOut->main = blank(m);
  if (pOut->fd.bThumbnail) pOut->thumb = blank(pOut->fd.thumb);
  pOut->palette = support::PaletteEntries(m.hPalette);
  FILEPARAMS32 params = {};
  params.bMain = 1;
  params.nMainFlags = FDF_STANDARD;
  params.bThumb = pOut->fd.bThumbnail;
  params.nThumbFlags = pOut->fd.bThumbnail ? FDF_STANDARD : 0;
  g_pRead = pOut;
  const int r = qfFileRead(hFd, &params, ReadProc);
  g_pRead = nullptr;
  q32FileFreeFileData(hFd);
  return r > 0;
}

class WriterFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    c32TestLogClear();
    m_path = testenv::BinaryDir() + "\\writer_test_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name();
  }
  void TearDown() override {
    TestFailScratch(0);
    q32FileTestFailNextWrite(1);
    if (m_hSource) {
      EXPECT_TRUE(buf32GetInfo(m_hSource, nullptr)) << "the source was released";
      EXPECT_EQ(q32TestLockCount(m_hSource), 0) << "the source was left locked";
      spyBuf32FreeRel(m_hSource);
    }
    if (m_hPal) {
      EXPECT_TRUE(PaletteAlive(m_hPal)) << "the caller's palette was deleted";
      DeleteObject(m_hPal);
    }
    EXPECT_EQ(q32TestLiveBuffers(), 0);
    EXPECT_EQ(q32FileTestOpenBlocks(), 0);
    EXPECT_EQ(g_Writer.hRowPtrs, nullptr);
    EXPECT_EQ(g_Writer.pRowBuf, nullptr);
    EXPECT_EQ(support::TemporariesLeftBehind(testenv::BinaryDir()), std::vector<std::string>());
    DeleteFileA(Path().c_str());
  }

  // A source whose pixels tell their position; its copy is kept in m_image.
  void MakeSource(int nBits, int w, int h) {
    if (m_hSource) spyBuf32FreeRel(m_hSource);
    ASSERT_TRUE(buf32Alloc(&m_hSource, nBits, w, h, 0, 0));
    m_image = {nBits, w, h, std::vector<BYTE>(Stride(nBits, w) * h)};
    for (size_t i = 0; i < m_image.pixels.size(); ++i)
      m_image.pixels[i] = static_cast<BYTE>(i * 13 + i / 251);
    // 16-bit pixels are 5-5-5: the unused top bit stays clear; so do the bits after the
    // last pixel of a 1-bit row, which no file keeps.
    if (nBits == 16)
      for (size_t i = 1; i < m_image.pixels.size(); i += 2) m_image.pixels[i] &= 0x7F;
    if (nBits == 1 && w % 8)
      for (int y = 0; y < h; ++y) m_image.Row(y)[w / 8] &= static_cast<BYTE>(0xFF00 >> (w % 8));
    ASSERT_TRUE(buf32MergeMem(m_hSource, 0, 0, m_image.pixels.data(), w, h));
  }

  std::string Path(const char* pszExt = "bmp") const { return m_path + "." + pszExt; }

  int WriteQfo() {
    return WriteImageFile(Path("qfo").c_str(), m_hSource, m_hPal, q32FileGetFormatID("qfo", 0));
  }

  std::string m_path;
  HBUF32 m_hSource = 0;
  HPALETTE m_hPal = nullptr;
  Image m_image;
};

// ---- Files written ---------------------------------------------------------------------

TEST_F(WriterFileTest, BmpHoldsTheSourceAtItsOwnDepthBottomUp) {
  struct Case {
    int nBits;
    int nPalette;
    int w, h;
  } cases[] = {{24, 0, 37, 21}, {8, 256, 33, 17}, {8, 16, 9, 40}, {1, 0, 45, 13},
               {16, 0, 20, 11}, {32, 0, 19, 7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.nBits << " bits, palette " << c.nPalette);
    MakeSource(c.nBits, c.w, c.h);
    if (m_hPal) DeleteObject(m_hPal);
    m_hPal = c.nPalette ? MakePalette(c.nPalette) : nullptr;
    ASSERT_EQ(WriteWallPaperBmp(Path().c_str(), m_hSource, m_hPal), 1);
    EXPECT_EQ(c32TestLogCount(), 0);
    if (m_hPal) {
      EXPECT_TRUE(PaletteAlive(m_hPal)) << "the caller's palette was deleted";
    }

    // The file itself: a BMP with a positive height (bottom-up), at the source's depth.
    support::BmpHeaders bmp;
    ASSERT_TRUE(support::ReadBmpHeaders(Path(), &bmp));
    EXPECT_EQ(bmp.file.bfType, 0x4D42) << "no BM signature";
    EXPECT_EQ(bmp.info.biWidth, c.w);
    EXPECT_EQ(bmp.info.biHeight, c.h);
    EXPECT_EQ(bmp.info.biBitCount, c.nBits);

    ReadBack back;
    ASSERT_TRUE(ReadBackFile(Path(), &back));
    EXPECT_EQ(back.fd.bThumbnail, 0);
    ASSERT_EQ(back.main.w, c.w);
    ASSERT_EQ(back.main.h, c.h);
    if (c.nBits == 32) {
      // The library reads 32-bit files as 24-bit: the colour bytes must match.
      ASSERT_EQ(back.main.nBits, 24);
      for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x)
          ASSERT_EQ(std::memcmp(back.main.Row(y) + 3 * x, m_image.Row(y) + 4 * x, 3), 0)
              << "pixel " << x << ", " << y;
      continue;
    }
    ASSERT_EQ(back.main.nBits, c.nBits);
    for (int y = 0; y < c.h; ++y)
      ASSERT_EQ(std::memcmp(back.main.Row(y), m_image.Row(y), Stride(c.nBits, c.w)), 0)
          << "row " << y;
    if (c.nPalette) {
      ASSERT_EQ(back.palette.size(), static_cast<size_t>(c.nPalette));
      EXPECT_EQ(back.palette[5].peGreen, 250);
    }
  }
}

TEST_F(WriterFileTest, ObjectContainerKeepsASampledThumbnail) {
  struct Case {
    int nBits;
    int w, h;
    int cx, cy;
  } cases[] = {{24, 600, 300, 255, 128}, {1, 300, 520, 147, 255}, {8, 255, 40, 255, 40}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.nBits << " bits " << c.w << " x " << c.h);
    MakeSource(c.nBits, c.w, c.h);
    ASSERT_EQ(WriteQfo(), 1);
    ReadBack back;
    ASSERT_TRUE(ReadBackFile(Path("qfo"), &back));
    ASSERT_EQ(back.fd.bThumbnail, 1);
    ASSERT_EQ(back.thumb.w, c.cx);
    ASSERT_EQ(back.thumb.h, c.cy);
    ASSERT_EQ(back.thumb.nBits, c.nBits);
    for (int y = 0; y < c.h; ++y)
      ASSERT_EQ(std::memcmp(back.main.Row(y), m_image.Row(y), Stride(c.nBits, c.w)), 0);
    // Each thumbnail pixel is the source pixel that the tables name.
    for (int j = 0; j < c.cy; ++j)
      for (int i = 0; i < c.cx; ++i)
        ASSERT_EQ(back.thumb.Pixel(i, j),
                  m_image.Pixel(g_Writer.aThumbX[i], g_Writer.aThumbY[j]))
            << "thumbnail pixel " << i << ", " << j;
    DeleteFileA(Path("qfo").c_str());
  }
}

TEST_F(WriterFileTest, SmallSourceIsItsOwnThumbnail) {
  MakeSource(24, 200, 100);
  ASSERT_EQ(WriteQfo(), 1);
  ReadBack back;
  ASSERT_TRUE(ReadBackFile(Path("qfo"), &back));
  ASSERT_EQ(back.fd.bThumbnail, 1);
  ASSERT_EQ(back.thumb.w, 200);
  ASSERT_EQ(back.thumb.h, 100);
  EXPECT_EQ(back.thumb.pixels, m_image.pixels);
  DeleteFileA(Path("qfo").c_str());
}

// ---- Failures --------------------------------------------------------------------------

struct Expected {
  int nCode;
  int nRoutine;
  int nPlace;
};

void ExpectRecords(const std::vector<Expected>& expected) {
  const std::vector<C32ERRRECORD> records = ErrorRecords();
  ASSERT_EQ(records.size(), expected.size());
  for (size_t i = 0; i < records.size(); ++i) {
    EXPECT_EQ(records[i].nCode, expected[i].nCode);
    EXPECT_EQ(records[i].nUnit, UNIT_IMAGEIO);
    EXPECT_EQ(records[i].nRoutine, expected[i].nRoutine);
    EXPECT_EQ(records[i].nPlace, expected[i].nPlace);
  }
}

TEST_F(WriterFileTest, EachFailureGivesItsResultAndRecord) {
  struct Case {
    const char* pszCase;
    int nFailAlloc;  // writer allocation that fails, 0 none
    int nFailWrite;  // armed library result, 1 none
    int nResult;
    std::vector<Expected> records;
    DWORD dwCause;   // the last error left; 0: neither memory nor a file in use
  } cases[] = {
      {"write source", 1, 1, 0, {{ERR_NOMEMORY, 1, 1}}, ERROR_NOT_ENOUGH_MEMORY},
      // The library ends the write with its own result when the procedure fails.
      {"row pointers", 2, 1, -1, {{ERR_NOMEMORY, 3, 2}}, ERROR_NOT_ENOUGH_MEMORY},
      {"row buffer", 3, 1, -1, {{ERR_NOMEMORY, 3, 3}}, ERROR_NOT_ENOUGH_MEMORY},
      {"library fails the write", 0, 0, 0, {{ERR_WRITE, 1, 2}}, ERROR_DISK_FULL},
      {"library result -1", 0, -1, -1, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszCase);
    c32TestLogClear();
    MakeSource(8, 40, 70);
    if (!m_hPal) m_hPal = MakePalette(20);
    TestFailScratch(c.nFailAlloc);
    q32FileTestFailNextWrite(c.nFailWrite);
    EXPECT_EQ(WriteWallPaperBmp(Path().c_str(), m_hSource, m_hPal), c.nResult);
    const DWORD dwCause = GetLastError();
    if (c.dwCause) {
      EXPECT_EQ(dwCause, c.dwCause);
    } else {
      EXPECT_NE(dwCause, static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
      EXPECT_NE(dwCause, static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    }
    TestFailScratch(0);
    q32FileTestFailNextWrite(1);
    ExpectRecords(c.records);
    EXPECT_EQ(q32TestLockCount(m_hSource), 0);
    EXPECT_FALSE(FileExists(Path())) << "a failed write left a file";
    EXPECT_EQ(q32FileTestOpenBlocks(), 0);
    EXPECT_EQ(g_Writer.pRowBuf, nullptr);
  }
}

// A file that another program holds open past the library's wait, and an address space
// used up: each failure is told by its own record and cause, and the file that was there
// stays as it was.
TEST_F(WriterFileTest, FileInUseAndMemoryRunningOutAreToldApart) {
  // A file of 2 MB: the library gathers its bytes in a block of a megabyte.
  MakeSource(24, 1000, 700);
  ASSERT_EQ(WriteWallPaperBmp(Path().c_str(), m_hSource, nullptr), 1);
  const std::vector<BYTE> before = testenv::ReadBytes(Path());
  for (size_t i = 0; i < m_image.pixels.size(); i += 7) m_image.pixels[i] ^= 0xFF;
  ASSERT_TRUE(buf32MergeMem(m_hSource, 0, 0, m_image.pixels.data(), 1000, 700));
  {
    SCOPED_TRACE("held open");
    c32TestLogClear();
    support::FileHolder holder(Path(), FILE_SHARE_READ, INFINITE, 0);
    EXPECT_EQ(WriteWallPaperBmp(Path().c_str(), m_hSource, nullptr), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    ExpectRecords({{ERR_WRITE, 1, 4}});
  }
  {
    SCOPED_TRACE("address space used up");
    c32TestLogClear();
    int nResult;
    DWORD dwCause;
    {
      support::AddressSpaceHog hog;
      EXPECT_TRUE(hog.Settled()) << "the holder's thread was still ending";
      nResult = WriteWallPaperBmp(Path().c_str(), m_hSource, nullptr);
      dwCause = GetLastError();
    }
    EXPECT_LE(nResult, 0);
    EXPECT_EQ(dwCause, static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
    const std::vector<C32ERRRECORD> records = ErrorRecords();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].nCode, ERR_NOMEMORY);
  }
  EXPECT_EQ(testenv::ReadBytes(Path()), before);
  // With the holder gone and the memory back, the same write goes through.
  ASSERT_EQ(WriteWallPaperBmp(Path().c_str(), m_hSource, nullptr), 1);
  ReadBack back;
  ASSERT_TRUE(ReadBackFile(Path(), &back));
  EXPECT_EQ(back.main.pixels, m_image.pixels);
}

// A holder that shares nothing, not even reading, keeps the first bytes from the check
// that the file is a bitmap: the library's own handle does so for a moment after each
// replacement, a viewer for longer. Held for moments it is waited for and replaced; held
// past the wait it is told as in use, as at the replacement, and stays as it was. The
// check when a name is attached takes such a file at once and leaves it to this one.
TEST_F(WriterFileTest, FileHeldWithoutReadSharingIsWaitedFor) {
  MakeSource(24, 9, 4);
  ASSERT_EQ(WriteWallPaperBmp(Path().c_str(), m_hSource, nullptr), 1);
  const std::vector<BYTE> before = testenv::ReadBytes(Path());
  {
    SCOPED_TRACE("held for moments");
    support::FileHolder holder(Path(), 0, 30, 5);
    ASSERT_FALSE(holder.Failed());
    EXPECT_EQ(wallrules::CheckReplacement(Path().c_str(), wallrules::HeldFile::kMayBe),
              wallrules::ReplaceCause::kMay);
    for (size_t i = 0; i < m_image.pixels.size(); i += 5) m_image.pixels[i] ^= 0xFF;
    ASSERT_TRUE(buf32MergeMem(m_hSource, 0, 0, m_image.pixels.data(), 9, 4));
    c32TestLogClear();
    for (int i = 0; i < 5; ++i) EXPECT_EQ(WriteWallPaperBmp(Path().c_str(), m_hSource, nullptr), 1);
    ExpectRecords({});
  }
  ReadBack back;
  ASSERT_TRUE(ReadBackFile(Path(), &back));
  EXPECT_EQ(back.main.pixels, m_image.pixels);
  const std::vector<BYTE> written = testenv::ReadBytes(Path());
  EXPECT_NE(written, before);
  {
    SCOPED_TRACE("held past the wait");
    support::FileHolder holder(Path(), 0, INFINITE, 0);
    c32TestLogClear();
    const ULONGLONG start = GetTickCount64();
    EXPECT_EQ(WriteWallPaperBmp(Path().c_str(), m_hSource, nullptr), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    EXPECT_GE(GetTickCount64() - start, 2000u);
    ExpectRecords({{ERR_WRITE, 1, 4}});
  }
  EXPECT_EQ(testenv::ReadBytes(Path()), written);
}

TEST_F(WriterFileTest, ReleasedSourceOrUnusablePathWritesNothing) {
  HBUF32 hReleased = 0;
  ASSERT_TRUE(buf32Alloc(&hReleased, 24, 8, 8, 0, 0));
  spyBuf32FreeRel(hReleased);
  EXPECT_EQ(WriteWallPaperBmp(Path().c_str(), hReleased, nullptr), 0);
  EXPECT_FALSE(FileExists(Path()));

  MakeSource(24, 8, 8);
  const std::string tooLong = testenv::BinaryDir() + "\\" + std::string(MAX_PATH, 'n');
  EXPECT_EQ(WriteWallPaperBmp(tooLong.c_str(), m_hSource, nullptr), 0);
  EXPECT_EQ(WriteWallPaperBmp(nullptr, m_hSource, nullptr), 0);
  ExpectRecords({});
}

// The wallpaper writer replaces a bitmap, and nothing that is not one: an .ini file, a
// program, an empty file or a directory under the wallpaper's name stays as it was.
TEST_F(WriterFileTest, OnlyAnAbsentFileOrABitmapIsReplaced) {
  MakeSource(24, 9, 4);
  const std::string text = "[host]\r\nkey=1\r\n";
  struct Case {
    const char* pszCase;
    std::string bytes;  // the file there before; "dir" a directory
    int nResult;
  } const cases[] = {
      {"a bitmap", "BM and whatever follows", 1},
      {"a text file", text, 0},
      {"a program", "MZ\x90\x00\x03", 0},
      {"one byte of a bitmap", "B", 0},
      {"an empty file", "", 0},
      {"a directory", "dir", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszCase);
    c32TestLogClear();
    const std::string path = Path();
    if (c.bytes == "dir") {
      ASSERT_TRUE(CreateDirectoryA(path.c_str(), nullptr));
    } else {
      testenv::WriteBytes(path, reinterpret_cast<const BYTE*>(c.bytes.data()), c.bytes.size());
    }
    EXPECT_EQ(WriteWallPaperBmp(path.c_str(), m_hSource, nullptr), c.nResult);
    ExpectRecords({});
    if (c.bytes == "dir") {
      EXPECT_TRUE(GetFileAttributesA(path.c_str()) & FILE_ATTRIBUTE_DIRECTORY);
      RemoveDirectoryA(path.c_str());
    } else if (c.nResult) {
      ReadBack back;
      ASSERT_TRUE(ReadBackFile(path, &back));
      EXPECT_EQ(back.main.pixels, m_image.pixels);
    } else {
      const std::vector<BYTE> after = testenv::ReadBytes(path);
      EXPECT_EQ(std::string(after.begin(), after.end()), c.bytes) << "the file was replaced";
    }
    DeleteFileA(path.c_str());
  }
}

TEST_F(WriterFileTest, SourcesBeyondTheSixteenBitLimitsAreRefused) {
  // The source width, and with a thumbnail the height, are 16-bit in the writer.
  struct Case {
    int w, h;
    const char* pszExt;
    int nResult;
  } cases[] = {
      {65536, 2, "bmp", 0}, {65535, 2, "bmp", 1},
      {65536, 2, "qfo", 0}, {3, 65536, "qfo", 0}, {3, 65535, "qfo", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << " x " << c.h << " " << c.pszExt);
    c32TestLogClear();
    MakeSource(1, c.w, c.h);
    const std::string path = Path(c.pszExt);
    EXPECT_EQ(WriteImageFile(path.c_str(), m_hSource, nullptr, q32FileGetFormatID(c.pszExt, 0)),
              c.nResult);
    EXPECT_EQ(FileExists(path), c.nResult == 1);
    if (c.nResult) {
      ReadBack back;
      ASSERT_TRUE(ReadBackFile(path, &back));
      EXPECT_EQ(back.main.pixels, m_image.pixels);
      ExpectRecords({});
    } else {
      ExpectRecords({{ERR_BADDATA, 1, 3}});
    }
    DeleteFileA(path.c_str());
  }
}

}  // namespace
