// Damaged files through the module's readers: mutated copies (fixed seeds, a bounded
// number) of small files of every format the readers meet, each read with LoadImageFile
// under the seed's own extension. Nothing may crash; a read either hands out a buffer
// that can be true of the file's kind, or gives 0 with no palette; every error record is
// one the readers document; and no buffer or file block outlives the read.
#include <cstdio>
#include <random>
#include <set>
#include <tuple>

#include "imageio/readers.h"
#include "objwriter.h"
#include "readertest.h"
#include "support/palette.h"
#include "support/profile_setting.h"

namespace {

using readertest::Fixture;

constexpr int kMutantsPerSeed = 80;

// One damaged copy: bytes changed (half of them in the headers), a bit flipped, a 32-bit
// field set to an edge value, a cut, a span removed or repeated.
std::vector<BYTE> Mutate(const std::vector<BYTE>& in, std::mt19937& rng) {
  std::vector<BYTE> b = in;
  auto pick = [&rng](size_t n) { return n ? static_cast<size_t>(rng() % n) : size_t(0); };
  auto where = [&] { return (rng() & 1) ? pick(std::min<size_t>(b.size(), 128)) : pick(b.size()); };
  static const uint32_t kEdges[] = {0, 1, 0x7F, 0x80, 0xFF, 0xFFFF, 0x10000, 0x7FFFFFFF,
                                    0x80000000, 0xFFFFFFFF};
  switch (rng() % 6) {
    case 0:
      for (size_t n = 1 + pick(4); n > 0 && !b.empty(); --n) b[where()] = BYTE(rng());
      break;
    case 1:
      if (!b.empty()) b[where()] ^= BYTE(1u << pick(8));
      break;
    case 2: {
      if (b.size() < 4) break;
      const size_t at = std::min(where(), b.size() - 4);
      const uint32_t v = kEdges[pick(std::size(kEdges))];
      const bool bBig = rng() & 1;
      for (int k = 0; k < 4; ++k) b[at + k] = BYTE(bBig ? v >> (24 - 8 * k) : v >> (8 * k));
      break;
    }
    case 3:
      b.resize(pick(b.size()));
      break;
    case 4: {
      const size_t at = where();
      b.erase(b.begin() + at, b.begin() + std::min(b.size(), at + 1 + pick(32)));
      break;
    }
    default: {
      const size_t from = pick(b.size());
      const size_t n = std::min<size_t>(1 + pick(64), b.size() - from);
      const std::vector<BYTE> span(b.begin() + from, b.begin() + from + n);
      b.insert(b.begin() + std::min(where(), b.size()), span.begin(), span.end());
      break;
    }
  }
  return b;
}

// The records the readers hand over: (code, routine, place), all of unit 2601.
const std::set<std::tuple<int, int, int>> kReaderRecords = {
    {4019, 4, 1}, {3200, 4, 2}, {1001, 6, 1}, {3200, 8, 1},
    {5404, 8, 2}, {1001, 8, 3}, {3200, 8, 4}, {1001, 9, 1}, {1001, 9, 2},
};

struct Seed {
  std::string path;
  std::string ext;
  bool bObject;   // read reduced: no side above 128
};

class MutationTest : public readertest::ReaderTest {
 protected:

  // Objects of every layout, written by the file library.
  static std::vector<Seed> ObjectSeeds() {
    std::vector<Seed> seeds;
    auto write = [&seeds](const char* pszName, const char* pszExt, readertest::ObjectSpec spec) {
      spec.pszFormat = pszExt;
      const std::string path = readertest::ScratchFile(pszName);
      EXPECT_GT(readertest::WriteObject(path, spec), 0) << pszName;
      seeds.push_back({path, pszExt, true});
    };
    HBUF32 h8 = 0, h1 = 0, h24 = 0, hThumb = 0, h32 = 0;
    buf32Alloc(&h8, 8, 150, 40, 0, 0);
    buf32Alloc(&h1, 1, 300, 20, 0, 0);
    buf32Alloc(&h24, 24, 260, 30, 0, 0);
    buf32Alloc(&hThumb, 24, 20, 10, 0, 0);
    buf32Alloc(&h32, 32, 140, 12, 0, 0);
    HPALETTE hPal = CreateHalftonePalette(nullptr);
    HPALETTE hTwo = support::MakePalette({{0, 0, 0, 0}, {255, 255, 255, 0}});

    readertest::ObjectSpec s;
    s.hMain = h8;
    s.hPalette = hPal;
    write("rows8.qfo", "qfo", s);
    s = {};
    s.hMain = h1;
    s.hPalette = hTwo;
    s.nTile = 64;
    write("tiles1.qfo", "qfo", s);
    s = {};
    s.hMain = h24;
    s.thumb = readertest::Thumb::Stored;
    s.hThumb = hThumb;
    write("thumb24.tpl", "tpl", s);
    s.nTile = 32;
    write("tilethumb24.qfo", "qfo", s);
    s = {};
    s.hMain = h32;
    s.bCmyk = true;
    s.thumb = readertest::Thumb::AnySize;
    write("anycmyk.qfo", "qfo", s);

    for (HBUF32 h : {h8, h1, h24, hThumb, h32}) spyBuf32FreeRel(h);
    DeleteObject(hPal);
    DeleteObject(hTwo);
    return seeds;
  }

 private:
  // Icon names change the host's icon setting.
  support::SavedProfileString m_iconSetting{"ICON", "Entry", "quorvin32.ini"};
};

TEST_F(MutationTest, DamagedFilesNeverCrashLeakOrReportTheImpossible) {
  std::vector<Seed> seeds = {
      {Fixture("rgb24.png"), "png", false},  {Fixture("grey8.png"), "png", false},
      {Fixture("pal8.gif"), "gif", false},   {Fixture("pal8.bmp"), "bmp", false},
      {Fixture("pal1.bmp"), "bmp", false},   {Fixture("pal4.bmp"), "bmp", false},
      {Fixture("rgb16.bmp"), "bmp", false},  {Fixture("rgb24.jpeg"), "jpeg", false},
      {Fixture("cmyk.jpg"), "jpg", false},   {Fixture("cmyk.tif"), "tif", false},
      {Fixture("tiled.tif"), "tif", false},  {Fixture("logo.ico"), "ico", false},
  };
  for (Seed& s : ObjectSeeds()) seeds.push_back(s);
  ASSERT_FALSE(HasFailure());

  int nRead = 0, nRefused = 0;
  for (size_t i = 0; i < seeds.size(); ++i) {
    const Seed& seed = seeds[i];
    const std::vector<BYTE> original = readertest::ReadBytes(seed.path);
    ASSERT_FALSE(original.empty()) << seed.path;
    std::mt19937 rng(static_cast<unsigned>(1000 + i));
    const std::string path = readertest::ScratchFile("mutant." + seed.ext);
    for (int m = 0; m < kMutantsPerSeed; ++m) {
      SCOPED_TRACE(testing::Message() << seed.path << ", mutant " << m);
      readertest::WriteBytes(path, Mutate(original, rng));
      c32TestLogClear();
      HPALETTE hPal = reinterpret_cast<HPALETTE>(1);
      const HBUF32 hBuf = LoadImageFile(path.c_str(), &hPal);
      if (hBuf) {
        ++nRead;
        const readertest::Pixels px = readertest::ReadPixels(hBuf);
        EXPECT_TRUE(px.nBits == 1 || px.nBits == 8 || px.nBits == 16 || px.nBits == 24)
            << px.nBits;
        EXPECT_GT(px.cx, 0);
        EXPECT_GT(px.cy, 0);
        if (seed.bObject) {
          EXPECT_LE(px.cx, 128);
          EXPECT_LE(px.cy, 128);
        }
        if (hPal) {
          EXPECT_FALSE(readertest::PaletteColours(hPal).empty()) << "not a palette";
          EXPECT_TRUE(px.nBits == 1 || px.nBits == 8) << "a palette beside " << px.nBits << " bits";
          DeleteObject(hPal);
        }
        spyBuf32FreeRel(hBuf);
      } else {
        ++nRefused;
        EXPECT_EQ(hPal, nullptr);
      }
      for (const C32ERRRECORD& r : support::ModuleRecords()) {
        EXPECT_EQ(r.nUnit, 2601);
        EXPECT_TRUE(kReaderRecords.count({r.nCode, r.nRoutine, r.nPlace}))
            << r.nCode << " " << r.nRoutine << " " << r.nPlace;
      }
      // The stand-in file library says why it refused a mutant: damaged, or (a size word
      // hit) too large.
      for (const C32ERRRECORD& r : support::FileLibraryRecords()) {
        EXPECT_TRUE(r.nCode == Q32FILE_ERR_DAMAGED || r.nCode == Q32FILE_ERR_TOOLARGE || r.nCode == 1001)
            << r.nCode << " " << r.nRoutine << " " << r.nPlace;
      }
      ASSERT_EQ(q32TestLiveBuffers(), 0);
      ASSERT_EQ(q32FileTestOpenBlocks(), 0);
    }
  }
  std::printf("%d mutants read, %d refused\n", nRead, nRefused);
  // The damage reaches both outcomes, so both kinds of path were walked.
  EXPECT_GT(nRead, 0);
  EXPECT_GT(nRefused, 0);
}

}  // namespace
