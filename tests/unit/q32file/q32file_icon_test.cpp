// Icon files: the image read is the one named by key "Entry" of section "ICON" in the
// host's configuration file in the Windows directory. The tests change that key and put
// back what was there.
#include <gtest/gtest.h>

#include "q32file_helpers.h"
#include "support/profile_setting.h"

namespace {

using qft::ReadImageFile;
using qft::ReadOutcome;
using qft::Rgb;

// Checks which image of a multi-image icon a read returns under different settings. One test runs
// a table of settings over a stock icon and compares every pixel with reference bytes stored
// beside it. The other builds an icon in memory, writes it to the scratch directory and reads it
// back three times. Each read follows a SetEntry call, because the setting in force at that moment
// decides the result. The name has no path, so the profile functions look for the file in the
// Windows directory.
constexpr const char* kIni = "quorvin32.ini";

class IconEntryTest : public ::testing::Test {
 protected:
  // nullptr removes the key.
  void SetEntry(const char* value) { ASSERT_TRUE(WritePrivateProfileStringA("ICON", "Entry", value, kIni)); }

  qft::ScratchDir m_dir;

 private:
  // Built along with the fixture, before a test body can call SetEntry, so it can still find the
  // value that was there.
  support::SavedProfileString m_saved{"ICON", "Entry", kIni};
};

struct EntryCase {
  const char* pszSetting;    // nullptr: no key
  int nEntry;                // of icon.ico: 16, 32 and 48 pixels; -1: none
};

TEST_F(IconEntryTest, SettingPicksTheEntryOfAnImageMagickIcon) {
  // With no key, or with text that is no number, the result is the same as for -2: entry 2, the 48
  // pixel image. Setting 3 is the first index past the end, and no block is expected for it.
  const EntryCase cases[] = {
    {"-2", 2}, {"0", 0}, {"1", 1}, {"2", 2}, {nullptr, 2}, {"junk", 2}, {"3", -1}, {"40", -1},
  };
  const int sides[] = {16, 32, 48};
  const std::string path = qft::FixtureDir() + "\\icon.ico";
  for (const EntryCase& c : cases) {
    SCOPED_TRACE(c.pszSetting ? c.pszSetting : "(none)");
    SetEntry(c.pszSetting);
    const ReadOutcome r = ReadImageFile(path);
    if (c.nEntry < 0) {
      EXPECT_FALSE(r.bBlock) << "an entry the icon does not have";
      continue;
    }
    ASSERT_TRUE(r.bBlock);
    ASSERT_GT(r.nResult, 0);
    const int side = sides[c.nEntry];
    EXPECT_EQ(r.fd.nFormatId, qft::FormatId("ico"));
    EXPECT_EQ(r.fd.main.nWidth, side);
    EXPECT_EQ(r.fd.main.nHeight, side);
    EXPECT_EQ(r.fd.main.nBits, 24);
    const std::vector<uint8_t> ref = qft::ReadBytes(path + "." + std::to_string(c.nEntry) + ".rgb");
    ASSERT_EQ(ref.size(), static_cast<size_t>(side * side * 3));
    for (int y = 0; y < side; ++y) {
      for (int x = 0; x < side; ++x) {
        const uint8_t* p = &ref[(y * side + x) * 3];
        ASSERT_EQ(r.main.Color(x, y), Rgb({p[0], p[1], p[2]})) << x << "," << y;
      }
    }
  }
}

void Put16(std::vector<uint8_t>& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& b, uint32_t v) {
  Put16(b, v & 0xffff);
  Put16(b, v >> 16);
}

// One icon image: a BMP-style header, palette, colour rows bottom-up and an AND mask
// that keeps every pixel.
std::vector<uint8_t> IconImage(int side, int bits, const std::vector<Rgb>& palette, const std::function<uint32_t(int, int)>& pixel) {
  std::vector<uint8_t> b;
  Put32(b, 40);
  Put32(b, side);
  // An icon's header counts the colour rows and the mask rows together, so a 16 pixel image states
  // a height of 32.
  Put32(b, 2 * side);
  Put16(b, 1);
  Put16(b, bits);
  for (int i = 0; i < 6; ++i) Put32(b, 0);
  // Byte 32 is the low byte of the header's count of colours used, one of the six zero fields just
  // written; 16 palette entries store 16.
  b[32] = static_cast<uint8_t>(palette.size());
  for (const Rgb& c : palette) {
    b.push_back(static_cast<uint8_t>(c.b));
    b.push_back(static_cast<uint8_t>(c.g));
    b.push_back(static_cast<uint8_t>(c.r));
    b.push_back(0);
  }
  const size_t stride = ((bits * side + 31) / 32) * 4;
  for (int y = side - 1; y >= 0; --y) {
    std::vector<uint8_t> row(stride, 0);
    for (int x = 0; x < side; ++x) {
      const uint32_t v = pixel(x, y);
      if (bits == 4) {
        row[x / 2] |= static_cast<uint8_t>(v << ((x & 1) ? 0 : 4));
      } else {
        // 32 bits: blue, green, red, alpha
        for (int k = 0; k < 4; ++k) row[4 * x + k] = static_cast<uint8_t>(v >> (8 * k));
      }
    }
    b.insert(b.end(), row.begin(), row.end());
  }
  b.insert(b.end(), ((side + 31) / 32) * 4 * side, 0);
  return b;
}

std::vector<uint8_t> IconFile(const std::vector<std::pair<std::vector<uint8_t>, std::array<int, 2>>>& images) {
  std::vector<uint8_t> f;
  Put16(f, 0);
  Put16(f, 1);
  Put16(f, static_cast<uint32_t>(images.size()));
  // Image data starts after the 6 byte header and one 16 byte entry per image, at 70 for four
  // images. The data must then be appended in the same order as the entries, or the offsets point
  // at the wrong image.
  uint32_t offset = 6 + 16 * static_cast<uint32_t>(images.size());
  for (const auto& [bytes, sideBits] : images) {
    f.push_back(static_cast<uint8_t>(sideBits[0]));
    f.push_back(static_cast<uint8_t>(sideBits[0]));
    f.push_back(0);
    f.push_back(0);
    Put16(f, 1);
    Put16(f, sideBits[1]);
    Put32(f, static_cast<uint32_t>(bytes.size()));
    Put32(f, offset);
    offset += static_cast<uint32_t>(bytes.size());
  }
  for (const auto& image : images) f.insert(f.end(), image.first.begin(), image.first.end());
  return f;
}

// Among images of the largest size, the deepest one; smaller images never win.
TEST_F(IconEntryTest, LargestThenDeepestImageByDefault) {
  std::vector<Rgb> palette;
  for (int i = 0; i < 16; ++i) palette.push_back({i * 16, 255 - i * 16, 100});
  const auto fourBit = IconImage(16, 4, palette, [](int x, int y) { return static_cast<uint32_t>((x + y) % 16); });
  const auto trueColour = IconImage(16, 32, {}, [](int x, int y) {
    return 0xff000000u | static_cast<uint32_t>(x * 15) << 16 | static_cast<uint32_t>(y * 15) << 8 | 77u;
  });
  const auto small = IconImage(8, 32, {}, [](int, int) { return 0xff102030u; });
  const std::string path = m_dir.Path("made.ico");
  // The true colour image sits at index 2 between two 4-bit ones of the same size, so picking the
  // first or the last of the largest would fail. The small image is just as deep and must lose on
  // size.
  qft::WriteBytes(path, IconFile({{small, {8, 32}}, {fourBit, {16, 4}}, {trueColour, {16, 32}}, {fourBit, {16, 4}}}));

  SetEntry("-2");
  const ReadOutcome deepest = ReadImageFile(path);
  ASSERT_TRUE(deepest.bBlock);
  ASSERT_GT(deepest.nResult, 0);
  EXPECT_EQ(deepest.fd.main.nWidth, 16);
  EXPECT_EQ(deepest.main.Color(3, 5), Rgb({45, 75, 77}));

  SetEntry("1");
  const ReadOutcome paletted = ReadImageFile(path);
  ASSERT_GT(paletted.nResult, 0);
  // Pixel (3, 5) has index (3 + 5) % 16 = 8.
  EXPECT_EQ(paletted.main.Color(3, 5), palette[8]);

  SetEntry("0");
  const ReadOutcome first = ReadImageFile(path);
  ASSERT_GT(first.nResult, 0);
  EXPECT_EQ(first.fd.main.nWidth, 8);
  EXPECT_EQ(first.main.Color(0, 0), Rgb({0x10, 0x20, 0x30}));
}

}  // namespace
