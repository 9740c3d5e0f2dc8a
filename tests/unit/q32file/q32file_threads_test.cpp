// The file library called from several threads at once, as a host with worker threads
// calls it: every read gives what the same read gives alone, byte for byte, and writes
// to names of their own give what a lone write gives.
#include <gtest/gtest.h>

#include <objbase.h>
#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "q32base.h"
#include "q32file_helpers.h"
#include "support/buffers.h"
#include "support/temp_files.h"

namespace {

using qft::Image;
using qft::ReadImageFile;
using qft::ReadOutcome;
using qft::WriteImageFile;
using qft::WriteSpec;

constexpr int kThreads = 8;
constexpr int kRounds = 4;

// Everything a read hands over, as a host keeps it: the result, the descriptor and the
// main image in a host buffer (or the picture drawn into one), and the thumbnail.
struct ReadResult {
  int nResult = 0;
  IMAGEINFO32 main{};
  std::vector<PALETTEENTRY> palette;
  std::vector<uint8_t> pixels, thumb;
  bool operator==(const ReadResult& o) const {
    const auto same = [](const IMAGEINFO32& a, const IMAGEINFO32& b) {
      return a.nBits == b.nBits && a.nWidth == b.nWidth && a.nHeight == b.nHeight && a.nColorType == b.nColorType;
    };
    return nResult == o.nResult && same(main, o.main) && palette.size() == o.palette.size() &&
           std::memcmp(palette.data(), o.palette.data(), palette.size() * sizeof(PALETTEENTRY)) == 0 &&
           pixels == o.pixels && thumb == o.thumb;
  }
};

// A file to read; files that make thumbnails at any size are asked for one of 50 x 40.
struct ReadJob {
  std::string path;
  bool bAnySizeThumb = false;
  bool bVector = false;
};

// The read in progress on this thread: the read procedure has no word of the caller's,
// so a host that reads on several threads finds its buffer by thread.
struct HostRead {
  HBUF32 hMain = 0;
  std::vector<uint8_t>* pThumb = nullptr;
  size_t cbThumbRow = 0;
};
thread_local HostRead* t_read = nullptr;

int StoreDelivery(int, int x, int y, int w, int rows, BYTE** ppData, int flags, int, int) {
  if (!t_read || !ppData || !*ppData) return 0;
  if (flags & FDF_MAIN) return buf32MergeMem(t_read->hMain, x, y, *ppData, w, rows) ? 1 : 0;
  // Thumbnails of these files come by whole rows or blocks as wide as the thumbnail.
  const size_t at = static_cast<size_t>(y) * t_read->cbThumbRow;
  const size_t cb = static_cast<size_t>(rows) * t_read->cbThumbRow;
  if (x != 0 || at + cb > t_read->pThumb->size()) return 0;
  std::memcpy(t_read->pThumb->data() + at, *ppData, cb);
  return 1;
}

// Reads the block that describes the job's file; the block stays the caller's.
ReadResult ReadBlock(const ReadJob& job, HGLOBAL hData) {
  ReadResult out;
  IMAGEINFO32 thumb{};
  {
    const auto* fd = static_cast<const FILEDATA32*>(GlobalLock(hData));
    out.main = fd->main;
    thumb = fd->bThumbnail ? fd->thumb : IMAGEINFO32{};
    out.palette = qft::PaletteEntries(fd->main.hPalette);
    GlobalUnlock(hData);
  }
  if (job.bVector) {
    HBUF32 hPicture = 0;
    out.nResult = qfFileReadVector(hData, &hPicture, nullptr, 0);
    out.pixels = support::ReadPixels(hPicture).data;
    if (hPicture) spyBuf32FreeRel(hPicture);
    return out;
  }
  FILEPARAMS32 params{};
  params.bMain = 1;
  params.nMainFlags = out.main.nColorType == CT_CMYK ? FDF_CMYK : FDF_STANDARD;
  params.bThumb = thumb.nBits > 0;
  params.nThumbFlags = FDF_STANDARD;
  if (job.bAnySizeThumb) {
    thumb.nWidth = params.cxThumb = 50;
    thumb.nHeight = params.cyThumb = 40;
  }
  HostRead read;
  if (!buf32Alloc(&read.hMain, out.main.nBits, out.main.nWidth, out.main.nHeight, 0, 0)) return out;
  if (params.bThumb) {
    read.cbThumbRow = (static_cast<size_t>(thumb.nBits) * thumb.nWidth + 7) / 8;
    out.thumb.assign(read.cbThumbRow * thumb.nHeight, 0);
  }
  read.pThumb = &out.thumb;
  t_read = &read;
  out.nResult = qfFileRead(hData, &params, StoreDelivery);
  t_read = nullptr;
  out.pixels = support::ReadPixels(read.hMain).data;
  spyBuf32FreeRel(read.hMain);
  return out;
}

// Opens the file, reads it and frees its block.
ReadResult ReadOnce(const ReadJob& job) {
  HGLOBAL hData = qfFileGetFileData(job.path.c_str(), 0);
  if (!hData) return {};
  ReadResult out = ReadBlock(job, hData);
  q32FileFreeFileData(hData);
  return out;
}

// A picture of curves in a gradient of brushes, drawn by GDI when it is read.
HENHMETAFILE MakePicture(int w, int h) {
  HDC dc = CreateEnhMetaFileA(nullptr, nullptr, nullptr, nullptr);
  for (int i = 0; i < 16; ++i) {
    HBRUSH brush = CreateSolidBrush(RGB(i * 16, 255 - i * 16, i * 5));
    HGDIOBJ old = SelectObject(dc, brush);
    Ellipse(dc, i * w / 20, i * h / 24, w - i * w / 40, h - i * h / 48);
    SelectObject(dc, old);
    DeleteObject(brush);
  }
  return CloseEnhMetaFile(dc);
}

class FileThreadsTest : public ::testing::Test {
 protected:
  void SetUp() override { m_nOpenBlocks = q32FileTestOpenBlocks(); }
  void TearDown() override {
    EXPECT_EQ(q32FileTestOpenBlocks(), m_nOpenBlocks) << "blocks left open";
    EXPECT_EQ(support::TemporariesLeftBehind(m_dir.Dir()), std::vector<std::string>());
  }

  // Larger files than the fixtures, so that reads overlap: a BMP, and containers by rows
  // and by tiles with stored and any-size thumbnails, written alone before the threads.
  std::vector<ReadJob> WrittenFiles() {
    std::vector<ReadJob> jobs;
    const Image rgb = qft::Pattern(24, 640, 480, 3);
    Image pal = qft::Pattern(8, 500, 300, 4);
    pal.palette = qft::TestPalette(256);
    const Image thumb = qft::Pattern(24, 64, 48, 5);
    struct Spec {
      const char* name;
      const char* ext;
      const Image* image;
      bool tiled;
      const Image* thumb;
      bool anySize;
    } const specs[] = {
        {"rgb.bmp", "bmp", &rgb, false, nullptr, false},
        {"pal.bmp", "bmp", &pal, false, nullptr, false},
        {"rows.qfo", "qfo", &rgb, false, &thumb, false},
        {"tiles.qfo", "qfo", &pal, true, nullptr, true},
        {"tiles.tpl", "tpl", &rgb, true, nullptr, true},
    };
    for (const Spec& s : specs) {
      WriteSpec w{.nFormat = qft::FormatId(s.ext), .path = m_dir.Path(s.name), .pImage = s.image};
      w.bTiled = s.tiled;
      w.nTileWidth = w.nTileHeight = s.tiled ? 64 : 0;
      w.pThumb = s.thumb;
      w.bAnySizeThumb = s.anySize;
      w.bAskThumb = s.thumb || s.anySize;
      EXPECT_EQ(WriteImageFile(w), 1) << s.name;
      jobs.push_back({w.path, s.anySize});
    }
    HENHMETAFILE hPicture = MakePicture(300, 200);
    EXPECT_EQ(qft::WritePicture(m_dir.Path("vector.qfo"), hPicture, 300, 200, true), 1);
    DeleteEnhMetaFile(hPicture);
    // Drawn whole into a new buffer, and delivered by rows with a thumbnail.
    jobs.push_back({m_dir.Path("vector.qfo"), false, true});
    jobs.push_back({m_dir.Path("vector.qfo"), true, false});
    return jobs;
  }

  qft::ScratchDir m_dir;

 private:
  int m_nOpenBlocks = 0;
};

// Each thread reads every file over and over, each starting at another file, and every
// read must equal the lone read of the same file: with a block of its own for each read,
// and with one block per file that all the threads read at once.
TEST_F(FileThreadsTest, ConcurrentReadsEqualALoneRead) {
  std::vector<ReadJob> files = WrittenFiles();
  for (const char* name : {"png24.png", "png_rgba.png", "png48.png", "png_pal256.png", "png_bw.png",
                           "jpeg.jpg", "jpeg_cmyk.jpg", "tiff_rgb.tif", "tiff_cmyk.tif", "tiff_bw.tif",
                           "tiff_pal.tif", "gif.gif", "bmp8_rle.bmp", "bmp16_565.bmp", "bmp32.bmp",
                           "icon.ico", "big.png", "big.jpg", "big.tif", "big.gif", "big_cmyk.jpg", "big_tiled.tif"})
    files.push_back({qft::FixtureDir() + "\\" + name});
  std::vector<ReadResult> alone;
  for (const ReadJob& f : files) {
    alone.push_back(ReadOnce(f));
    ASSERT_EQ(alone.back().nResult, 1) << f.path;
    ASSERT_FALSE(alone.back().pixels.empty()) << f.path;
  }
  for (const bool bShared : {false, true}) {
    SCOPED_TRACE(bShared ? "one block per file for all threads" : "a block per read");
    std::vector<HGLOBAL> shared;
    if (bShared) {
      for (const ReadJob& f : files) shared.push_back(qfFileGetFileData(f.path.c_str(), 0));
    }
    std::atomic<int> nWrong{0};
    std::vector<std::string> wrong(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        // Hosts' worker threads are often in the multithreaded apartment already.
        const bool bMta = t % 2 && SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
        for (int round = 0; round < kRounds; ++round) {
          for (size_t i = 0; i < files.size(); ++i) {
            const size_t k = (i + t * 3) % files.size();
            const ReadResult r = bShared ? ReadBlock(files[k], shared[k]) : ReadOnce(files[k]);
            if (!(r == alone[k])) {
              ++nWrong;
              if (wrong[t].empty()) wrong[t] = files[k].path;
            }
          }
        }
        if (bMta) CoUninitialize();
      });
    }
    for (std::thread& th : threads) th.join();
    for (HGLOBAL h : shared) q32FileFreeFileData(h);
    std::string first;
    for (const std::string& w : wrong) first += w.empty() ? "" : w + " ";
    EXPECT_EQ(nWrong.load(), 0) << "of " << kThreads * kRounds * files.size() << " reads; wrong: " << first;
  }
}

// Threads writing files of their own (BMPs and containers) while others read: every file
// equals the lone write's, byte for byte.
TEST_F(FileThreadsTest, ConcurrentWritesEqualALoneWrite) {
  const Image rgb = qft::Pattern(24, 333, 222, 7);
  Image pal = qft::Pattern(4, 301, 199, 8);
  pal.palette = qft::TestPalette(16);
  const char* const exts[] = {"bmp", "qfo", "tpl", "bmp"};
  auto Spec = [&](int t, const std::string& name) {
    WriteSpec w{.nFormat = qft::FormatId(exts[t % 4]), .path = m_dir.Path(name), .pImage = t % 2 ? &pal : &rgb};
    w.bTiled = t % 4 == 2;
    w.nTileWidth = w.nTileHeight = w.bTiled ? 32 : 0;
    w.bAnySizeThumb = w.bAskThumb = t % 4 == 1;
    return w;
  };
  std::vector<std::vector<uint8_t>> alone(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    const std::string name = "alone" + std::to_string(t);
    ASSERT_EQ(WriteImageFile(Spec(t, name)), 1);
    alone[t] = qft::ReadBytes(m_dir.Path(name));
    ASSERT_GT(alone[t].size(), 1000u);
  }
  std::atomic<int> nFailed{0}, nWrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      const std::string name = "thread" + std::to_string(t);
      for (int round = 0; round < kRounds; ++round) {
        if (WriteImageFile(Spec(t, name)) != 1) ++nFailed;
        if (qft::ReadBytes(m_dir.Path(name)) != alone[t]) ++nWrong;
        if (ReadImageFile(m_dir.Path(name)).nResult != 1) ++nFailed;
      }
    });
  }
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(nFailed.load(), 0);
  EXPECT_EQ(nWrong.load(), 0);
}

}  // namespace
