// Damaged files: thousands of mutated copies (fixed seed) of small files of every format
// go through qfFileGetFileData and qfFileRead. Nothing may crash, and whatever is reported
// as read must be possible: descriptors inside the limits, deliveries inside the image,
// each pixel delivered once, and all of it when the read succeeds.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>

#include "q32base_testing.h"
#include "q32file_helpers.h"

namespace {

// With the 18 fixtures and 7 containers that Seeds lists, 100 makes 2500 mutants a run. Each seed
// must yield both rejected and readable mutants, so a much smaller number could fail by chance.
constexpr int kMutationsPerSeed = 100;

// TryFile raises at most one of these counters per call; a broken rule is reported through its
// failure string instead.
struct Outcome {
  int nNoBlock = 0, nUnrecognised = 0, nReadFailed = 0, nRead = 0;
};

// Checks every delivery of one read against the descriptor it was made from.
struct Checker {
  IMAGEINFO32 main{}, thumb{};
  bool bTiled = false;
  int cxThumb = 0, cyThumb = 0;
  std::vector<uint8_t> mainSeen, thumbSeen;  // per pixel: times delivered
  bool bBad = false;
  std::string why;

  // Keeps the first reason only, since later complaints may just follow from it.
  void Fail(const std::string& s) {
    if (!bBad) why = s;
    bBad = true;
  }
};
// CheckingProc finds its state here, because qfFileRead is given a bare function pointer. It is
// set just around that call and null otherwise, so only one checked read can run at a time.
Checker* g_check = nullptr;

// Returns 1 to go on and 0 to stop the read. Every 0 comes after Fail, which lets TryFile tell a
// broken rule from a read that the library gave up itself.
int CheckingProc(int, int x, int y, int w, int rows, BYTE** ppData, int flags, int, int) {
  Checker& c = *g_check;
  const bool isMain = flags & FDF_MAIN;
  const int bits = isMain ? c.main.nBits : c.thumb.nBits;
  // The thumbnail's size comes from cxThumb and cyThumb, not from its descriptor, which holds -1
  // when any size may be asked for.
  const int W = isMain ? c.main.nWidth : c.cxThumb;
  const int H = isMain ? c.main.nHeight : c.cyThumb;
  std::vector<uint8_t>& seen = isMain ? c.mainSeen : c.thumbSeen;
  if (!ppData || !*ppData) {
    c.Fail("no data");
    return 0;
  }
  // Must come before the pixel counting below, which indexes seen without further checks. Where a
  // thumbnail has no positive size, thumbSeen is empty, and any delivery for it ends here.
  if (x < 0 || y < 0 || w <= 0 || rows <= 0 || x + w > W || y + rows > H) {
    c.Fail("delivery outside the image");
    return 0;
  }
  if (!c.bTiled && (rows != 1 || x != 0 || w != W)) {
    c.Fail("a row that is not whole");
    return 0;
  }
  // Every delivered byte is readable and may be overwritten.
  const size_t bytes = ((static_cast<size_t>(bits) * w + 7) / 8) * rows;
  // The running sum makes each byte read count and writes something that depends on all bytes
  // before it. A 1-bit row of 21 pixels covers (21 + 7) / 8 = 3 bytes.
  unsigned sum = 0;
  for (size_t i = 0; i < bytes; ++i) {
    sum += (*ppData)[i];
    (*ppData)[i] = static_cast<BYTE>(sum);
  }
  for (int j = 0; j < rows; ++j) {
    for (int i = 0; i < w; ++i) {
      // Counts are kept row by row, so pixel (3, 2) of an image 10 wide is entry 23. Stopping at
      // the second delivery also keeps the 8-bit count from wrapping.
      if (++seen[static_cast<size_t>(y + j) * W + (x + i)] > 1) {
        c.Fail("a pixel delivered twice");
        return 0;
      }
    }
  }
  return 1;
}

// Looks into the palette through its handle, so it must run before the block is freed, which
// deletes the palettes.
bool DescriptorPossible(const IMAGEINFO32& d) {
  const bool depth = d.nBits == 1 || d.nBits == 4 || d.nBits == 8 || d.nBits == 16 || d.nBits == 24 || d.nBits == 32;
  if (!depth || d.nWidth <= 0 || d.nHeight <= 0 || d.nWidth > 65535 || d.nHeight > 65535) return false;
  if (d.nColorType == CT_VECTOR) return d.nBits == 24;
  const std::vector<PALETTEENTRY> pal = qft::PaletteEntries(d.hPalette);
  // A palette may be shorter than the depth allows but not longer: at most 16 entries at 4 bits.
  // Above 8 bits there must be none.
  if (d.nBits <= 8 && pal.size() > (1u << d.nBits)) return false;
  if (d.nBits > 8 && !pal.empty()) return false;
  if (d.nBits == 32) return d.nColorType == CT_CMYK;
  // The colour type must agree with the rule the test helpers use for depth and palette size;
  // 32-bit data was settled above as CMYK only.
  return d.nColorType == qft::ColorTypeFor(d.nBits, pal.size());
}

// Describes the file, checks the description, reads main image and thumbnail through CheckingProc,
// then judges the result. Being refused at any stage is a normal outcome and only counted. failure
// is set but never cleared, so the caller passes it in empty and stops once it is filled.
void TryFile(const std::string& path, Outcome& out, std::string& failure) {
  HGLOBAL h = qfFileGetFileData(path.c_str(), 0);
  if (!h) {
    ++out.nNoBlock;
    return;
  }
  Checker check;
  {
    auto* fd = static_cast<FILEDATA32*>(GlobalLock(h));
    check.main = fd->main;
    check.thumb = fd->thumb;
    check.bTiled = fd->nLayout == LAYOUT_TILED;
    const bool recognised = fd->bRecognised != 0;
    // A size of -1 by -1 stands for a thumbnail at any size, which has no fixed descriptor to
    // check.
    const bool thumbOk = !fd->bThumbnail || (fd->thumb.nWidth == -1 && fd->thumb.nHeight == -1) ||
                         DescriptorPossible(fd->thumb);
    GlobalUnlock(h);
    if (!recognised) {
      ++out.nUnrecognised;
      q32FileFreeFileData(h);
      return;
    }
    // The size limits must hold before mainSeen is allocated from width times height; a damaged
    // header could otherwise ask for any amount of memory.
    if (!DescriptorPossible(check.main) || !thumbOk) {
      failure = "impossible descriptor";
      q32FileFreeFileData(h);
      return;
    }
  }
  FILEPARAMS32 params{};
  params.bMain = 1;
  params.nMainFlags = FDF_STANDARD;
  params.bThumb = 1;
  params.nThumbFlags = FDF_STANDARD;
  check.cxThumb = check.thumb.nWidth;
  check.cyThumb = check.thumb.nHeight;
  // For a thumbnail at any size the reader chooses, so 13 x 7 is asked for and the checker expects
  // just that. Otherwise the parameters stay 0 and the described size is expected.
  if (check.cxThumb == -1) {
    params.cxThumb = check.cxThumb = 13;
    params.cyThumb = check.cyThumb = 7;
  }
  check.mainSeen.assign(static_cast<size_t>(check.main.nWidth) * check.main.nHeight, 0);
  if (check.cxThumb > 0 && check.cyThumb > 0) check.thumbSeen.assign(static_cast<size_t>(check.cxThumb) * check.cyThumb, 0);
  g_check = &check;
  const int r = qfFileRead(h, &params, CheckingProc);
  g_check = nullptr;
  // A vector file is read twice: as pixels above, and here as a picture, whose size must match the
  // descriptor. The buffer handed back is released here.
  if (check.main.nColorType == CT_VECTOR) {
    HBUF32 buf = 0;
    if (qfFileReadVector(h, &buf, nullptr, 0) > 0) {
      int w = 0, hh = 0;
      buf32GetWHU(buf, &w, &hh, nullptr);
      if (w != check.main.nWidth || hh != check.main.nHeight) failure = "picture of another size";
      spyBuf32FreeRel(buf);
    }
  }
  q32FileFreeFileData(h);
  // Comes before the test of r: a procedure that returns 0 makes the read fail, and a broken rule
  // would then be counted as an ordinary failed read.
  if (check.bBad) {
    failure = check.why;
    return;
  }
  if (r <= 0) {
    ++out.nReadFailed;
    return;
  }
  for (uint8_t n : check.mainSeen) {
    // Second deliveries were caught in CheckingProc, so a count other than 1 is a pixel that never
    // came.
    if (n != 1) {
      failure = "a read reported whole with pixels missing";
      return;
    }
  }
  ++out.nRead;
}

// One damaged copy: bytes changed, fields set to edge values, a cut, or a span moved.
std::vector<uint8_t> Mutate(const std::vector<uint8_t>& in, std::mt19937& rng) {
  std::vector<uint8_t> b = in;
  // Gives 0 for an empty range, which spares the callers a division by zero when the data is
  // empty.
  auto pick = [&rng](size_t n) { return n ? static_cast<size_t>(rng() % n) : 0; };
  // Half of the damage lands in the first bytes, where the headers are.
  auto where = [&]() { return (rng() & 1) ? pick(std::min<size_t>(b.size(), 160)) : pick(b.size()); };
  static const uint32_t kEdges[] = {0, 1, 2, 0x7f, 0x80, 0xff, 0xffff, 0x10000, 0x7fffffff, 0x80000000, 0xffffffff};
  switch (rng() % 6) {
    case 0:
      for (size_t n = 1 + pick(4); n > 0 && !b.empty(); --n) b[where()] = static_cast<uint8_t>(rng());
      break;
    case 1:
      if (!b.empty()) b[where()] ^= static_cast<uint8_t>(1u << pick(8));
      break;
    case 2: {
      if (b.size() < 4) break;
      // Held back from the end so that all four bytes of the field fit.
      const size_t at = std::min(where(), b.size() - 4);
      uint32_t v = kEdges[pick(std::size(kEdges))];
      // One time in three the value lies around the file's own size, where length and offset
      // checks turn: for 1000 bytes it is 999, 1000 or 1001.
      if (rng() % 3 == 0) v = static_cast<uint32_t>(b.size() + pick(3) - 1);
      // Either byte order: the formats here use both.
      for (int k = 0; k < 4; ++k) b[at + k] = static_cast<uint8_t>((rng() & 1) ? v >> (8 * k) : v >> (24 - 8 * k));
      break;
    }
    case 3:
      b.resize(pick(b.size()));
      break;
    case 4: {
      const size_t at = where(), n = 1 + pick(32);
      b.erase(b.begin() + at, b.begin() + std::min(b.size(), at + n));
      break;
    }
    default: {
      // The span is copied out first, because inserting a vector's own elements into itself is not
      // allowed. The original stays in place, so the file grows by 1 to 64 bytes.
      const size_t from = pick(b.size()), to = where(), n = std::min<size_t>(1 + pick(64), b.size() - from);
      std::vector<uint8_t> span(b.begin() + from, b.begin() + from + n);
      b.insert(b.begin() + std::min(to, b.size()), span.begin(), span.end());
      break;
    }
  }
  return b;
}

// The CRC-32 that PNG uses, bit by bit with the reflected polynomial. The nine digits "123456789"
// give 0xcbf43926.
uint32_t Crc32(const uint8_t* p, size_t n) {
  uint32_t c = 0xffffffffu;
  for (size_t i = 0; i < n; ++i) {
    c ^= p[i];
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
  }
  return c ^ 0xffffffffu;
}

// PNG chunks carry checksums that catch almost any damage at once; half of the PNG
// mutants get their checksums made right again, so that the damage reaches the fields.
void RepairPngChecksums(std::vector<uint8_t>& b) {
  static const uint8_t kSig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (b.size() < 8 || std::memcmp(b.data(), kSig, 8) != 0) return;
  size_t off = 8;
  while (off + 12 <= b.size()) {
    const uint32_t len = static_cast<uint32_t>(b[off]) << 24 | b[off + 1] << 16 | b[off + 2] << 8 | b[off + 3];
    // A chunk is length, type, data and checksum, 12 bytes besides the data. A length that runs
    // past the end stops the repair, and later chunks keep their old checksums. With the first
    // chunk at 8 and a length of 13, the sum covers 17 bytes from 12, is stored at 29, and the
    // next chunk starts at 33.
    if (len > b.size() - off - 12) return;
    const uint32_t crc = Crc32(&b[off + 4], 4 + len);
    for (int k = 0; k < 4; ++k) b[off + 8 + len + k] = static_cast<uint8_t>(crc >> (24 - 8 * k));
    off += 12 + len;
  }
}

// Small containers of every layout, made by the library itself.
void MakeContainers(const qft::ScratchDir& dir, std::vector<std::string>& seeds) {
  qft::Image pal8 = qft::Pattern(8, 21, 13, 1);
  pal8.palette = qft::TestPalette(20);
  // Keeps every index inside the 20-colour palette.
  for (uint8_t& v : pal8.px) v %= 20;
  qft::Image bits1 = qft::Pattern(1, 40, 30, 2);
  bits1.palette = qft::TestPalette(2);
  const qft::Image rgb = qft::Pattern(24, 30, 20, 3);
  const qft::Image thumb = qft::Pattern(24, 9, 6, 4);
  const qft::Image cmyk = qft::Pattern(32, 17, 11, 5);
  const qft::Image grey4 = qft::Pattern(4, 18, 9, 6);
  const int qfo = qft::FormatId("qfo"), tpl = qft::FormatId("tpl");
  // The specs hold pointers to the images above, which must live until the last file is written.
  const qft::WriteSpec specs[] = {
    {.nFormat = qfo, .path = dir.Path("rows8.qfo"), .pImage = &pal8},
    {.nFormat = qfo, .path = dir.Path("tiles1.qfo"), .pImage = &bits1, .bTiled = true, .nTileWidth = 16, .nTileHeight = 8},
    {.nFormat = tpl, .path = dir.Path("thumb24.tpl"), .pImage = &rgb, .pThumb = &thumb, .bAskThumb = true},
    {.nFormat = qfo, .path = dir.Path("tilethumb24.qfo"), .pImage = &rgb, .bTiled = true, .nTileWidth = 8,
     .nTileHeight = 8, .pThumb = &thumb, .bAskThumb = true},
    {.nFormat = qfo, .path = dir.Path("anycmyk.qfo"), .pImage = &cmyk, .nColorType = CT_CMYK, .bAnySizeThumb = true,
     .bAskThumb = true},
    {.nFormat = qfo, .path = dir.Path("grey4.qfo"), .pImage = &grey4},
  };
  for (const qft::WriteSpec& s : specs) {
    // A failed ASSERT leaves only this function, so both tests ask HasFatalFailure after calling
    // Seeds.
    ASSERT_EQ(qft::WriteImageFile(s), 1) << s.path;
    seeds.push_back(s.path);
  }
  HDC dc = CreateEnhMetaFileA(nullptr, nullptr, nullptr, nullptr);
  HBRUSH brush = CreateSolidBrush(RGB(10, 200, 30));
  HGDIOBJ old = SelectObject(dc, brush);
  Rectangle(dc, 2, 2, 20, 12);
  Ellipse(dc, 4, 1, 24, 14);
  RoundRect(dc, 1, 8, 12, 14, 4, 4);
  POINT tri[3] = {{0, 0}, {25, 3}, {8, 14}};
  Polygon(dc, tri, 3);
  // A brush still selected into a device context cannot be deleted, so the old one goes back
  // first.
  SelectObject(dc, old);
  DeleteObject(brush);
  HENHMETAFILE pic = CloseEnhMetaFile(dc);
  ASSERT_EQ(qft::WritePicture(dir.Path("vector.qfo"), pic, 26, 15, true), 1);
  DeleteEnhMetaFile(pic);
  seeds.push_back(dir.Path("vector.qfo"));
}

std::vector<std::string> Seeds(const qft::ScratchDir& dir) {
  std::vector<std::string> seeds;
  for (const char* name : {"png24.png", "png_pal16.png", "png_bw.png", "png_rgba.png", "jpeg.jpg", "jpeg_cmyk.jpg",
                           "tiff_rgb.tif", "tiff_cmyk.tif", "tiff_bw.tif", "tiff_pal.tif", "gif.gif", "bmp1.bmp",
                           "bmp4.bmp", "bmp8.bmp", "bmp8_rle.bmp", "bmp16.bmp", "bmp32.bmp", "icon.ico"}) {
    seeds.push_back(qft::FixtureDir() + "\\" + name);
  }
  MakeContainers(dir, seeds);
  return seeds;
}

// A file cut short is never read as whole, wherever the cut falls.
TEST(FileMutationTest, TruncatedFilesAreNeverRead) {
  qft::ScratchDir dir;
  const std::vector<std::string> seeds = Seeds(dir);
  if (::testing::Test::HasFatalFailure()) return;
  const std::string path = dir.Path("cut");
  for (const std::string& seed : seeds) {
    const std::vector<uint8_t> original = qft::ReadBytes(seed);
    const size_t n = original.size();
    // Every cut is shorter than the file: 1000 bytes are cut to 0, 1, 250, 500, 750, 984 and 999.
    // The seeds must have at least 16 bytes, as n is unsigned.
    for (size_t keep : {size_t(0), size_t(1), n / 4, n / 2, 3 * n / 4, n - 16, n - 1}) {
      SCOPED_TRACE(seed + " cut to " + std::to_string(keep));
      qft::WriteBytes(path, std::vector<uint8_t>(original.begin(), original.begin() + keep));
      Outcome out;
      std::string failure;
      TryFile(path, out, failure);
      EXPECT_EQ(failure, "");
      EXPECT_EQ(out.nRead, 0);
    }
  }
}

TEST(FileMutationTest, DamagedFilesNeverCrashOrReadImpossibleData) {
  const int openBlocks = q32FileTestOpenBlocks();
  qft::ScratchDir dir;
  const std::vector<std::string> seeds = Seeds(dir);
  if (HasFatalFailure()) return;

  // One generator serves all seeds in turn, so runs repeat exactly, but adding or moving a seed
  // changes the mutants of those after it.
  std::mt19937 rng(20240607);
  const std::string path = dir.Path("mutant");
  for (const std::string& seed : seeds) {
    SCOPED_TRACE(seed);
    const std::vector<uint8_t> original = qft::ReadBytes(seed);
    ASSERT_FALSE(original.empty());
    Outcome out;
    std::string failure;
    // The untouched file goes first: unless it reads and passes every check, results for its
    // mutants mean nothing. The counters are then reset to cover mutants only.
    TryFile(seed, out, failure);
    ASSERT_EQ(out.nRead, 1) << "the undamaged file must read: " << failure;
    out = Outcome{};
    for (int i = 0; i < kMutationsPerSeed; ++i) {
      std::vector<uint8_t> mutant = Mutate(original, rng);
      if (rng() & 1) RepairPngChecksums(mutant);
      qft::WriteBytes(path, mutant);
      TryFile(path, out, failure);
      if (!failure.empty()) {
        // Keep the file that showed it, for a look by hand.
        qft::WriteBytes(testenv::BinaryDir() + "\\q32file_mutant.bin", mutant);
        FAIL() << failure << " (mutation " << i << ", kept as q32file_mutant.bin)";
      }
    }
    // Both ends were reached: damage that was caught, and damage that left a readable file.
    EXPECT_GT(out.nNoBlock + out.nUnrecognised + out.nReadFailed, 0);
    EXPECT_GT(out.nRead, 0);
    std::printf("%-60s no block %3d, unrecognised %3d, read failed %3d, read %3d\n", seed.c_str(), out.nNoBlock,
                out.nUnrecognised, out.nReadFailed, out.nRead);
  }
  // Each path through TryFile frees the block it got, refused files included, so the count must be
  // back where it began.
  EXPECT_EQ(q32FileTestOpenBlocks(), openBlocks);
  EXPECT_EQ(q32TestLiveBuffers(), 0);
}

}  // namespace
