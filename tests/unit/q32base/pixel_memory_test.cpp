// Pixel memory: buffers for callers start zeroed even on memory that held other pixels;
// outputs that the library does not zero first (resamples, conversions) are written
// whole, which a scribbled allocator shows.
#include "q32test.h"

using q32t::BufferTest;
using q32t::Image;
using q32t::RandomImage;
using support::TestBuffer;

namespace {

bool AllBytesAre(HBUF32 h, uint8_t v) {
  const std::vector<uint8_t> px = support::ReadPixels(h).data;
  return std::all_of(px.begin(), px.end(), [v](uint8_t b) { return b == v; });
}

// The output of one call, as bytes, made with the library's memory scribbled with a byte.
using Call = std::function<HBUF32()>;
std::vector<uint8_t> OutputScribbledWith(int nByte, const Call& call) {
  q32TestScribble(nByte);
  TestBuffer out(call());
  q32TestScribble(-1);
  EXPECT_TRUE(out.get());
  return out.get() ? support::ReadPixels(out.get()).data : std::vector<uint8_t>();
}

HBUF32 Resampled(HBUF32 src, int w, int h, HPALETTE pal = nullptr) {
  SIZE size = {w, h};
  HBUF32 out = 0;
  EXPECT_TRUE(q32BufferResampleEx(&size, src, &out, 0, pal, 2));
  return out;
}

HBUF32 Converted(HBUF32 src, int nColorType, HPALETTE pal = nullptr) {
  HBUF32 out = 0;
  EXPECT_TRUE(cvt32BufType(2, nullptr, nColorType, 2, src, &out, 0, pal, 0, 0, 0));
  return out;
}

}  // namespace

// Small buffers come from the heap, large ones from blocks that freed buffers leave
// behind: either way a new buffer reads as zeros, whatever its memory held before.
TEST_F(BufferTest, NewBuffersStartZeroedOnMemoryThatHeldOtherPixels) {
  for (SIZE s : {SIZE{100, 100}, SIZE{1000, 1000}, SIZE{1920, 1080}}) {
    SCOPED_TRACE(testing::Message() << s.cx << "x" << s.cy);
    for (int round = 0; round < 3; ++round) {
      TestBuffer used(24, s.cx, s.cy);
      std::memset(used.Pixels(), 0xA5, static_cast<size_t>(s.cx) * s.cy * 3);
    }
    // A resample's output, which is never zeroed, freed in its turn.
    {
      TestBuffer src(q32t::BufferFrom(RandomImage(s.cx * 2, s.cy, 3, 9), 24));
      TestBuffer out(Resampled(src.get(), s.cx, s.cy));
    }
    TestBuffer fresh(24, s.cx, s.cy);
    ASSERT_TRUE(fresh.get());
    EXPECT_TRUE(AllBytesAre(fresh.get(), 0));
  }
}

// Each output made twice, its memory scribbled first with one byte and then with another:
// a byte the call leaves unwritten would differ between the two. Every shrink path,
// threaded and not (rows written in place), growing, both at once, the same size, 16-bit,
// palette and 1-bit sources, and conversions from every depth.
TEST_F(BufferTest, OutputsThatAreNotZeroedFirstAreWrittenWhole) {
  const Image photo = RandomImage(2903, 2897, 3, 4);
  TestBuffer big(q32t::BufferFrom(photo, 24));
  TestBuffer rgb(q32t::BufferFrom(RandomImage(331, 217, 3, 5), 24));
  TestBuffer rgbx(q32t::BufferFrom(RandomImage(331, 217, 4, 6), 32));
  TestBuffer grey(q32t::BufferFrom(RandomImage(331, 217, 1, 7), 8));
  TestBuffer words(16, 97, 61);
  q32t::FillRandom(words.Pixels(), 97 * 61 * 2, 8);
  TestBuffer indices(8, 97, 61);
  q32t::FillRandom(indices.Pixels(), 97 * 61, 9);
  TestBuffer bits(1, 97, 61);
  q32t::FillRandom(bits.Pixels(), support::Stride(1, 97) * 61, 10);
  HPALETTE pal = support::MakePaletteOfColours({RGB(255, 0, 0), RGB(0, 0, 255), RGB(10, 200, 30)});

  struct Case {
    const char* what;
    Call call;
  } cases[] = {
      {"shrink, 64-bit lanes, threaded", [&] { return Resampled(big.get(), 1000, 1000); }},
      {"shrink, 32-bit lanes, threaded", [&] { return Resampled(big.get(), 1920, 1080); }},
      {"shrink, width kept", [&] { return Resampled(rgb.get(), 331, 100); }},
      {"shrink, 32 bits", [&] { return Resampled(rgbx.get(), 101, 53); }},
      {"shrink, grey", [&] { return Resampled(grey.get(), 101, 53); }},
      {"grow", [&] { return Resampled(rgb.get(), 700, 500); }},
      {"grow one way, shrink the other", [&] { return Resampled(rgb.get(), 1000, 50); }},
      {"same size", [&] { return Resampled(rgb.get(), 331, 217); }},
      {"16 bits", [&] { return Resampled(words.get(), 31, 23); }},
      {"8-bit palette", [&] { return Resampled(indices.get(), 31, 23, pal); }},
      {"1 bit", [&] { return Resampled(bits.get(), 31, 23); }},
      {"convert 1 bit", [&] { return Converted(bits.get(), CT_1BIT); }},
      {"convert 8-bit palette", [&] { return Converted(indices.get(), CT_8BIT_PAL256, pal); }},
      {"convert grey", [&] { return Converted(grey.get(), CT_8BIT_NOPAL); }},
      {"convert 16 bits", [&] { return Converted(words.get(), CT_16BIT); }},
      {"convert 24 bits", [&] { return Converted(rgb.get(), CT_OTHER); }},
      {"convert CMYK", [&] { return Converted(rgbx.get(), CT_CMYK); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<uint8_t> first = OutputScribbledWith(0xA5, c.call);
    const std::vector<uint8_t> second = OutputScribbledWith(0x5A, c.call);
    ASSERT_FALSE(first.empty());
    size_t differ = 0;
    for (size_t i = 0; i < first.size() && i < second.size(); ++i) differ += first[i] != second[i];
    EXPECT_EQ(differ, 0u) << "bytes left as the memory held them";
  }
  // The scribbled outputs are the right ones, not merely equal: the shrink's checked
  // against the exact average.
  const std::vector<uint8_t> shrunk = OutputScribbledWith(0xA5, cases[0].call);
  EXPECT_TRUE(shrunk == q32t::AreaReference(photo, 1000, 1000).px);
  DeleteObject(pal);
}
