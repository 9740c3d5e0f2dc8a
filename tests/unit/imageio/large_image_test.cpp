// Today's photo sizes through the exported SetWallPaper, as a large-address-aware host
// calls it, with the memory below 2 GB taken first: every buffer, file and decoded copy of
// the read lies above 2 GB, where address arithmetic done in signed numbers goes wrong (in
// the 64-bit set below 4 GB, so that everything lies where no address fits in 32 bits). A
// 108-megapixel photo as PNG and JPEG and a 20000 x 5000 panorama become the wallpaper
// centred and fitted; the module's own 9000 x 9000 wallpaper file is read back. And where
// memory runs out for the decoding, the call fails without a box, the stand-in file
// library saying why.
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "imageio/readers.h"
#include "readertest.h"
#include "support/address_space.h"
#include "support/box_catcher.h"
#include "support/desktop_state.h"
#include "support/module_test.h"
#include "wallpaper_plugin.h"
#include "q32file.h"

namespace {

using readertest::Pixels;
using readertest::ReadPixels;

constexpr char kName[] = "wp-large.bmp";
constexpr char kNameAgain[] = "wp-large-again.bmp";

std::string LargeFixture(const std::string& name) {
  return testenv::BinaryDir() + "\\tests\\unit\\imageio\\large\\" + name;
}

// PIL's decoding of a grid of the file's pixels.
struct Sample {
  int x, y, r, g, b;
};
std::vector<Sample> Samples(const std::string& name) {
  std::vector<Sample> samples;
  std::ifstream in(LargeFixture(name + ".samples"));
  Sample s;
  while (in >> s.x >> s.y >> s.r >> s.g >> s.b) samples.push_back(s);
  return samples;
}

bool LiesHigh(HBUF32 hBuf) {
  BYTE* p = nullptr;
  if (!buf32Lock(hBuf, BUFLOCK_ADDRESS, &p)) return false;
  buf32Unlock(hBuf);
  return reinterpret_cast<uintptr_t>(p) >= support::LowAddressesTaken::kHighFrom;
}

class LargeImageTest : public support::ModuleTest<readertest::ReaderTest> {
 protected:
  void SetUp() override {
    ModuleTest::SetUp();
    if (HasFatalFailure()) return;
    for (const char* name : {kName, kNameAgain}) DeleteFileA(WallPath(name).c_str());
  }
  void TearDown() override {
    for (const char* name : {kName, kNameAgain}) DeleteFileA(WallPath(name).c_str());
    readertest::ReaderTest::TearDown();
  }
  static std::string WallPath(const char* name) { return testenv::WindowsDir() + "\\" + name; }
  int Apply(const char* pszFile, HBUF32 hBuf, BOOL bFit, const char* pszName) {
    WALLPAPERPARAMS params{};
    params.nMode = WPMODE_CENTER;
    params.bFit = bFit;
    return s_module.pSetWallPaper(nullptr, pszFile, hBuf, nullptr, WPOP_APPLY, pszName, &params);
  }

  desktop::SavedDesktop m_desktop;
};

TEST_F(LargeImageTest, PhotosOfTodaysSizesAreFittedToTheScreen) {
  const int cxScreen = GetSystemMetrics(SM_CXSCREEN), cyScreen = GetSystemMetrics(SM_CYSCREEN);
  struct Case {
    const char* name;
    int cx, cy;
    double dMeanTolerance;  // PIL and the platform decode a PNG alike, a JPEG nearly
  } const cases[] = {
      {"photo.png", 12000, 9000, 0},
      {"photo.jpg", 12000, 9000, 1.5},
      {"pano.jpg", 20000, 5000, 1.5},
  };
  const support::LowAddressesTaken low;
  ASSERT_TRUE(support::LowAddressesTaken::NewBlocksLieHigh())
      << "new memory still comes from the low addresses: is the program large-address-aware?";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = LargeFixture(c.name);
    c32TestLogClear();
    ASSERT_EQ(Apply(path.c_str(), 0, TRUE, kName), 1) << readertest::DescribeRecords();
    EXPECT_EQ(c32TestLogCount(), 0) << readertest::DescribeRecords();

    // The image as the file library decodes it, above 2 GB like the module's copy, and as
    // PIL decodes it.
    readertest::ReadResult decoded;
    decoded.hBuf = LoadImageFile(path.c_str(), &decoded.hPal);
    ASSERT_TRUE(decoded.hBuf) << readertest::DescribeRecords();
    EXPECT_TRUE(LiesHigh(decoded.hBuf));
    int cx = 0, cy = 0;
    buf32GetWHU(decoded.hBuf, &cx, &cy, nullptr);
    ASSERT_EQ(cx, c.cx);
    ASSERT_EQ(cy, c.cy);
    const std::vector<Sample> samples = Samples(c.name);
    ASSERT_EQ(samples.size(), 256u);
    // Two decoders of one JPEG round alike on the whole and apart where the colour is
    // subsampled across an edge of the disc or the bar (up to 25 measured there).
    int nSum = 0, nWorst = 0;
    for (const Sample& s : samples) {
      const BYTE* p = buf32PointAddr(decoded.hBuf, s.x, s.y);
      const int d = std::max({std::abs(p[0] - s.r), std::abs(p[1] - s.g), std::abs(p[2] - s.b)});
      nWorst = std::max(nWorst, d);
      nSum += d;
    }
    EXPECT_LE(double(nSum) / static_cast<double>(samples.size()), c.dMeanTolerance) << "worst " << nWorst;
    EXPECT_LE(nWorst, c.dMeanTolerance ? 40 : 0);

    // The wallpaper is the decoded image scaled to the screen.
    SIZE size = {cxScreen, cyScreen};
    HBUF32 hFit = 0;
    ASSERT_TRUE(q32BufferResampleEx(&size, decoded.hBuf, &hFit, 0, nullptr, 2));
    const Pixels expected = ReadPixels(hFit);
    spyBuf32FreeRel(hFit);
    readertest::ReadResult written;
    written.hBuf = LoadImageFile(WallPath(kName).c_str(), &written.hPal);
    ASSERT_TRUE(written.hBuf);
    const Pixels px = ReadPixels(written.hBuf);
    EXPECT_EQ(px.cx, cxScreen);
    EXPECT_EQ(px.cy, cyScreen);
    EXPECT_TRUE(px.data == expected.data) << "the file is not the decoded image fitted";
  }
}

TEST_F(LargeImageTest, TheModulesOwnLargestWallpaperIsReadBack) {
  // 9000 x 9000 at 24 bits: a 243 MB file, centred as it is.
  constexpr int kSide = 9000;
  const support::LowAddressesTaken low;
  HBUF32 hBuf = 0;
  ASSERT_TRUE(buf32Alloc(&hBuf, 24, kSide, kSide, 0, 0));
  EXPECT_TRUE(LiesHigh(hBuf));
  {
    BYTE* p = nullptr;
    ASSERT_TRUE(buf32Lock(hBuf, BUFLOCK_ADDRESS, &p));
    for (int y = 0; y < kSide; ++y) {
      BYTE* row = p + size_t(y) * kSide * 3;
      for (int x = 0; x < kSide; ++x) {
        row[3 * x] = BYTE(x * 7 + y);
        row[3 * x + 1] = BYTE(y * 5);
        row[3 * x + 2] = BYTE((x ^ y) >> 3);
      }
    }
    buf32Unlock(hBuf);
  }
  ASSERT_EQ(Apply(nullptr, hBuf, FALSE, kName), 1) << readertest::DescribeRecords();
  spyBuf32FreeRel(hBuf);
  const std::string first = WallPath(kName);
  c32TestLogClear();
  ASSERT_EQ(Apply(first.c_str(), 0, FALSE, kNameAgain), 1) << readertest::DescribeRecords();
  EXPECT_EQ(c32TestLogCount(), 0) << readertest::DescribeRecords();
  // Written again from what was read: the same bytes, compared a strip at a time.
  std::ifstream a(first, std::ios::binary), b(WallPath(kNameAgain), std::ios::binary);
  std::vector<char> sa(1 << 20), sb(1 << 20);
  size_t nTotal = 0;
  while (a.read(sa.data(), sa.size()), b.read(sb.data(), sb.size()), a.gcount() > 0 || b.gcount() > 0) {
    ASSERT_EQ(a.gcount(), b.gcount()) << "at byte " << nTotal;
    ASSERT_TRUE(std::equal(sa.begin(), sa.begin() + a.gcount(), sb.begin())) << "in the strip at " << nTotal;
    nTotal += size_t(a.gcount());
  }
  EXPECT_EQ(nTotal, 54u + size_t(kSide) * kSide * 3);
}

// The platform's decoder makes its copy of the 324 MB image when the file is described,
// before the module asks for its buffer. With less room than that copy, the file library
// records that it ran out of memory; with room for the copy but not for the buffer too,
// the module's buffer cannot be had, which it leaves unrecorded. Either way: -1, no box,
// nothing left behind.
TEST_F(LargeImageTest, MemoryThatRunsOutForTheImageFailsWithoutABox) {
  struct Case {
    SIZE_T cbRoom;         // the one free region left
    bool bLibraryRecord;   // 1001 of the file library, describing the file in its decoder
  } const cases[] = {{SIZE_T(200) << 20, true}, {SIZE_T(500) << 20, false}};
  for (const char* name : {"photo.png", "photo.jpg"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << name << " with " << (c.cbRoom >> 20) << " MB free");
      const std::string path = LargeFixture(name);
      c32TestLogClear();
      int nResult;
      support::BoxCatcher boxes;
      {
        const support::AddressSpaceHog hog(c.cbRoom);
        nResult = Apply(path.c_str(), 0, TRUE, kName);
      }
      EXPECT_EQ(nResult, -1);
      EXPECT_TRUE(boxes.Boxes().empty());
      EXPECT_EQ(support::ModuleRecords().size(), 0u) << readertest::DescribeRecords();
      const std::vector<C32ERRRECORD> library = support::FileLibraryRecords();
      ASSERT_EQ(library.size(), c.bLibraryRecord ? 1u : 0u) << readertest::DescribeRecords();
      if (c.bLibraryRecord) {
        EXPECT_EQ(library[0].nCode, 1001);
        EXPECT_EQ(library[0].nRoutine, Q32FILE_OPEN);
        EXPECT_EQ(library[0].nPlace, 4);
      }
      EXPECT_EQ(GetFileAttributesA(WallPath(kName).c_str()), INVALID_FILE_ATTRIBUTES);
      EXPECT_EQ(q32TestLiveBuffers(), 0);
      EXPECT_EQ(q32FileTestOpenBlocks(), 0);
    }
  }
}


}  // namespace
