// mem32*: fills, bit/byte expansion, inversion, whole-factor reductions (indices sampled,
// colours averaged, edge cells over the pixels that are there).
#include "q32test.h"

using Bytes = std::vector<uint8_t>;

TEST(Mem32, FillRepeatsThePatternCountTimesAndNoFurther) {
  // The pattern fills 21 bytes; the two spare ones catch a write past the end.
  Bytes mem(3 * 7 + 2, 0xEE);
  const uint8_t rgb[3] = {1, 2, 3};
  mem32Fill(mem.data(), rgb, 3, 7);
  for (int i = 0; i < 7; ++i) EXPECT_EQ(Bytes(&mem[3 * i], &mem[3 * i + 3]), Bytes({1, 2, 3})) << i;
  EXPECT_EQ(mem[21], 0xEE);
  EXPECT_EQ(mem[22], 0xEE);
}

TEST(Mem32, BitsExpandToBytesAndPackBackWithClearPadding) {
  const Bytes bits = {0xA5, 0xF8};  // 1010 0101 1111 1...
  Bytes bytes(13 + 1, 0xEE);
  // The highest bit of a byte comes first, and each bit becomes a byte of 0 or 1.
  mem32BitToByteExt(bytes.data(), bits.data(), 13);
  EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 13), Bytes({1, 0, 1, 0, 0, 1, 0, 1, 1, 1, 1, 1, 1}));
  EXPECT_EQ(bytes[13], 0xEE);

  Bytes packed(3, 0xEE);
  // This byte was 1, so packing must still give 0xA5; a version that kept only the low bits in
  // place would spill into the neighbours.
  bytes[2] = 7;  // any nonzero byte is a set bit
  mem32ByteToBit(packed.data(), bytes.data(), 13, 0);
  EXPECT_EQ(packed[0], 0xA5);
  EXPECT_EQ(packed[1], 0xF8) << "the three padding bits are clear";
  EXPECT_EQ(packed[2], 0xEE);
}

TEST(Mem32, ByteInvertInvertsExactlyNBytes) {
  Bytes mem = {0x00, 0xFF, 0x5A, 0x12};
  // The fourth byte, 0x12, lies beyond the count and must stay.
  mem32ByteInvert(0, mem.data(), 3);
  EXPECT_EQ(mem, Bytes({0xFF, 0x00, 0xA5, 0x12}));
}

TEST(Mem32, ReduceSamplesIndicesAndAveragesColours) {
  struct Case {
    const char* what;
    // The factor is in pixels and bpp in bytes; a row of n pixels gives n / factor cells, rounded
    // up, so 5 by 2 gives 3.
    int n, factor, bpp;
    // Means round half up: 0 and 3 give 1.5, stored as 2. In the 4-byte case the last channel is
    // (0 + 1 + 2 + 255) / 4 = 64.5, stored as 65.
    Bytes from, want;
  } cases[] = {
      {"indices are sampled, never averaged", 5, 2, 1, {10, 20, 30, 40, 50}, {10, 30, 50}},
      {"3 bytes: averaged, the last cell over one pixel", 3, 2, 3,
       {0, 10, 255, 3, 11, 254, 9, 9, 9}, {2, 11, 255, 9, 9, 9}},
      {"4 bytes: each byte averaged", 4, 4, 4,
       {0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 4, 100, 200, 255}, {2, 26, 51, 65}},
      // 5-5-5 words: red 31 and 0 average to 16 (15.5 rounded up), green 10 and 20 to 15.
      {"2 bytes: per 5-bit channel", 2, 2, 2, {0x40, 0x7D, 0x80, 0x02}, {0xE0, 0x41}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes to(c.want.size() + 1, 0xEE);
    mem32Reduce(to.data(), c.from.data(), c.n, c.factor, c.bpp, 0);
    EXPECT_EQ(Bytes(to.begin(), to.end() - 1), c.want);
    EXPECT_EQ(to.back(), 0xEE);
  }
}

TEST(Mem32, ReduceExtGivesCeilSizedBlocksWithEdgeCellsOverWhatIsThere) {
  // 5 × 3 one-byte pixels, factor 2 × 2: 3 × 2 samples from (0,0), (2,0), (4,0), (0,2)...
  Bytes idx(15);
  for (int i = 0; i < 15; ++i) idx[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
  Bytes to(6 + 1, 0xEE);
  // Width 5 leaves a third column one pixel wide and height 3 a second row one pixel high, so both
  // edges are covered.
  mem32ReduceExt(to.data(), idx.data(), 5, 3, 2, 2, 1, 0);
  EXPECT_EQ(to, Bytes({0, 2, 4, 10, 12, 14, 0xEE}));

  // The same block as 3-byte pixels of value i: cell means, rounded.
  Bytes rgb;
  // The three channels are equal, so checking the first byte of each output pixel is enough. The
  // largest value, 140, fits a byte.
  for (int i = 0; i < 15; ++i) rgb.insert(rgb.end(), 3, static_cast<uint8_t>(i * 10));
  Bytes out(18 + 1, 0xEE);
  mem32ReduceExt(out.data(), rgb.data(), 5, 3, 2, 2, 3, 0);
  // (0+10+50+60)/4 = 30, (20+30+70+80)/4 = 50, (40+90)/2 = 65, (100+110)/2 = 105, ...
  const Bytes means = {30, 50, 65, 105, 125, 140};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(out[3 * i], means[static_cast<size_t>(i)]) << i;
  EXPECT_EQ(out[18], 0xEE);
}

TEST(Mem32, BitReductionsSampleAndPadOutputRows) {
  // 13 bits 1010 0101 1111 1, factor 3: bits 0, 3, 6, 9, 12 = 1, 0, 0, 1, 1.
  const Bytes bits = {0xA5, 0xF8};
  Bytes to(2, 0xEE);
  mem32BitReduce(to.data(), bits.data(), 13, 3);
  // The five samples 10011 fill the byte from the top and the three spare bits are clear: 1001
  // 1000.
  EXPECT_EQ(to[0], 0x98);
  EXPECT_EQ(to[1], 0xEE);

  // 10 × 3 pixels, rows of 2 bytes; factor 4 × 2 gives 3 × 2 in rows of 1 byte.
  const Bytes block = {0x80, 0x80, 0xFF, 0xC0, 0x08, 0x00};
  Bytes out(3, 0xEE);
  mem32BitReduceExt(out.data(), block.data(), 10, 3, 4, 2);
  EXPECT_EQ(out[0], 0xA0) << "row 0: pixels 0, 4, 8";
  EXPECT_EQ(out[1], 0x40) << "row 2: pixels 0, 4, 8";
  EXPECT_EQ(out[2], 0xEE);
}
