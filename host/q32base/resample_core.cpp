// Growing by a Catmull-Rom filter of our own, and the choice between growing and
// shrinking; shrinking itself is in area_shrink.cpp.
#include "resample_core.h"

#include "aligned_array.h"
#include "area_shrink.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

namespace q32 {
namespace {

// Collects rows into one contiguous image.
class ImageSink : public RowSink {
 public:
  ImageSink(uint8_t* pPixels, size_t cbRow) : m_pPixels(pPixels), m_cbRow(cbRow) {}
  void Put(int y, const uint8_t* pRow) override {
    std::memcpy(m_pPixels + m_cbRow * static_cast<size_t>(y), pRow, m_cbRow);
  }
  bool AnyOrder() const override { return true; }
  uint8_t* RowAddress(int y) override { return m_pPixels + m_cbRow * static_cast<size_t>(y); }

 private:
  uint8_t* m_pPixels;
  size_t m_cbRow;
};

// ---- Growing: a separable Catmull-Rom filter in fixed point (SSE2) ----
//
// Output pixel j of an axis from S to s pixels is centred at u = (j + ½)·S/s − ½ in
// source pixels; its four taps are floor(u) − 1 to floor(u) + 2, clamped to the image,
// weighted by the kernel at their distances and normalised to 1, held in 1/16384. Rows are
// filtered across first into 16-bit values scaled by 64, then down; channels are held in
// four 16-bit lanes whatever their count.
constexpr int kWeightBits = 14;
constexpr int kMidBits = 6;   // fraction bits of the values between the two passes
constexpr int kPad = 3;       // pixels of clamped edge on each side of a row

struct CubicTap {
  int nFirst;      // first of the four source positions, before clamping
  int16_t w[4];    // weights, adding up to 1 << kWeightBits
};

double CatmullRom(double x) {
  x = std::fabs(x);
  if (x < 1) return 1 - x * x * (2.5 - 1.5 * x);
  if (x < 2) return 2 - x * (4 + x * (0.5 * x - 2.5));
  return 0;
}

std::vector<CubicTap> MakeCubicTaps(int nSrc, int nDst) {
  std::vector<CubicTap> taps(static_cast<size_t>(nDst));
  const double scale = static_cast<double>(nSrc) / nDst;
  for (int j = 0; j < nDst; ++j) {
    const double u = (j + 0.5) * scale - 0.5;
    const double fl = std::floor(u);
    const double t = u - fl;
    double w[4] = {CatmullRom(t + 1), CatmullRom(t), CatmullRom(1 - t), CatmullRom(2 - t)};
    const double sum = w[0] + w[1] + w[2] + w[3];
    CubicTap& tap = taps[static_cast<size_t>(j)];
    tap.nFirst = static_cast<int>(fl) - 1;
    int total = 0, big = 0;
    for (int k = 0; k < 4; ++k) {
      tap.w[k] = static_cast<int16_t>(std::lround(w[k] / sum * (1 << kWeightBits)));
      total += tap.w[k];
      if (tap.w[k] > tap.w[big]) big = k;
    }
    // Rounding must not let a flat image drift: the weights add up to exactly one.
    tap.w[big] = static_cast<int16_t>(tap.w[big] + (1 << kWeightBits) - total);
  }
  return taps;
}

inline __m128i* Vectors(const AlignedArray<uint32_t>& a) { return reinterpret_cast<__m128i*>(a.get()); }

// Two weights in alternate 16-bit lanes, for _mm_madd_epi16 on pairs of neighbours.
inline __m128i WeightPair(int16_t a, int16_t b) {
  return _mm_set1_epi32(static_cast<int>(static_cast<uint16_t>(a) | (static_cast<uint32_t>(static_cast<uint16_t>(b)) << 16)));
}

// Filters one row across: W source pixels of C bytes to w pixels of four 16-bit values
// scaled by 64. An axis at its own size is only converted.
class AcrossFilter {
 public:
  AcrossFilter(int W, int C, int w)
      : m_W(W), m_C(C), m_w(w), m_bSame(W == w), m_taps(MakeCubicTaps(W, w)),
        m_pixels(4 * (static_cast<size_t>(W) + 2 * kPad + 1)),
        m_pairs(4 * (static_cast<size_t>(W) + 2 * kPad)),
        m_weights(8 * static_cast<size_t>(w)) {
    if (!m_pairs || !m_weights) throw std::bad_alloc();
    __m128i* wts = Vectors(m_weights);
    for (int j = 0; j < w; ++j) {
      const CubicTap& t = m_taps[static_cast<size_t>(j)];
      wts[2 * j] = WeightPair(t.w[0], t.w[1]);
      wts[2 * j + 1] = WeightPair(t.w[2], t.w[3]);
    }
  }

  // out: w × 4 values, 16-byte aligned, with room for one pixel more.
  void Run(const uint8_t* row, int16_t* out) {
    int16_t* px = m_pixels.data();
    // Pixels from −kPad to W + kPad, edges repeated, channels widened to four lanes.
    for (int i = -kPad; i <= m_W + kPad; ++i) {
      const uint8_t* p = row + static_cast<size_t>(std::clamp(i, 0, m_W - 1)) * m_C;
      int16_t* q = px + 4 * static_cast<size_t>(i + kPad);
      for (int c = 0; c < 4; ++c) q[c] = static_cast<int16_t>(c < m_C ? p[c] : 0);
    }
    if (m_bSame) {
      for (int j = 0; j < m_w; ++j) {
        const int16_t* q = px + 4 * static_cast<size_t>(j + kPad);
        for (int c = 0; c < 4; ++c) out[4 * j + c] = static_cast<int16_t>(q[c] << kMidBits);
      }
      return;
    }
    // Each entry holds pixels i and i + 1 channel by channel: one multiply-add then
    // weighs two neighbours at once.
    __m128i* pairs = Vectors(m_pairs);
    const int nPairs = m_W + 2 * kPad;
    for (int i = 0; i < nPairs; ++i) {
      const __m128i a = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(px + 4 * static_cast<size_t>(i)));
      const __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(px + 4 * (static_cast<size_t>(i) + 1)));
      pairs[i] = _mm_unpacklo_epi16(a, b);
    }
    const __m128i round = _mm_set1_epi32(1 << (kWeightBits - kMidBits - 1));
    const __m128i* wts = Vectors(m_weights);
    int j = 0;
    for (; j < m_w; j += 2) {
      __m128i v[2];
      for (int k = 0; k < 2; ++k) {
        const int jj = std::min(j + k, m_w - 1);
        const int at = m_taps[static_cast<size_t>(jj)].nFirst + kPad;
        const __m128i s = _mm_add_epi32(_mm_madd_epi16(pairs[at], wts[2 * jj]),
                                        _mm_madd_epi16(pairs[at + 2], wts[2 * jj + 1]));
        v[k] = _mm_srai_epi32(_mm_add_epi32(s, round), kWeightBits - kMidBits);
      }
      _mm_store_si128(reinterpret_cast<__m128i*>(out + 4 * static_cast<size_t>(j)), _mm_packs_epi32(v[0], v[1]));
    }
  }

 private:
  int m_W, m_C, m_w;
  bool m_bSame;
  std::vector<CubicTap> m_taps;
  std::vector<int16_t> m_pixels;
  AlignedArray<uint32_t> m_pairs;    // vectors, four words each
  AlignedArray<uint32_t> m_weights;
};

// Grows (or passes through) a W × H image to w × h, H ≤ h or H = h. The across pass runs
// once per source row, kept in a small ring while the rows below need it.
bool CubicGrow(RowSource& src, int W, int H, int C, RowSink& dst, int w, int h) {
  AcrossFilter across(W, C, w);
  const std::vector<CubicTap> down = MakeCubicTaps(H, h);
  const bool bSameHeight = H == h;
  constexpr int kRing = 8;
  // A row's values and one vector more, rounded to whole vectors: the loop below reads
  // 16 values at a time.
  const size_t nValues = (4 * static_cast<size_t>(w) + 16 + 7) & ~static_cast<size_t>(7);
  AlignedArray<int16_t> ring(nValues * kRing);
  if (!ring) return false;
  int anRow[kRing];
  std::fill(std::begin(anRow), std::end(anRow), -1);
  auto Across = [&](int y) -> const int16_t* {
    int16_t* slot = ring.get() + nValues * static_cast<size_t>(y % kRing);
    if (anRow[y % kRing] != y) {
      across.Run(src.Row(y), slot);
      anRow[y % kRing] = y;
    }
    return slot;
  };
  std::vector<uint8_t> pixels(static_cast<size_t>(w) * 4 + 16);
  std::vector<uint8_t> out(static_cast<size_t>(w) * C + 4);
  const __m128i round = _mm_set1_epi32(1 << (kWeightBits + kMidBits - 1));
  for (int r = 0; r < h; ++r) {
    const CubicTap& t = down[static_cast<size_t>(r)];
    const int16_t* rows[4];
    int16_t wt[4];
    for (int k = 0; k < 4; ++k) {
      rows[k] = Across(bSameHeight ? r : std::clamp(t.nFirst + k, 0, H - 1));
      wt[k] = bSameHeight ? static_cast<int16_t>(k == 0 ? 1 << kWeightBits : 0) : t.w[k];
      if (bSameHeight) rows[k] = rows[0];
    }
    const __m128i w01 = WeightPair(wt[0], wt[1]);
    const __m128i w23 = WeightPair(wt[2], wt[3]);
    for (size_t i = 0; i < 4 * static_cast<size_t>(w); i += 16) {
      __m128i v[4];
      for (int half = 0; half < 2; ++half) {
        const size_t at = i + 8 * static_cast<size_t>(half);
        const __m128i a = _mm_load_si128(reinterpret_cast<const __m128i*>(rows[0] + at));
        const __m128i b = _mm_load_si128(reinterpret_cast<const __m128i*>(rows[1] + at));
        const __m128i c = _mm_load_si128(reinterpret_cast<const __m128i*>(rows[2] + at));
        const __m128i d = _mm_load_si128(reinterpret_cast<const __m128i*>(rows[3] + at));
        const __m128i lo = _mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(a, b), w01),
                                         _mm_madd_epi16(_mm_unpacklo_epi16(c, d), w23));
        const __m128i hi = _mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(a, b), w01),
                                         _mm_madd_epi16(_mm_unpackhi_epi16(c, d), w23));
        v[2 * half] = _mm_srai_epi32(_mm_add_epi32(lo, round), kWeightBits + kMidBits);
        v[2 * half + 1] = _mm_srai_epi32(_mm_add_epi32(hi, round), kWeightBits + kMidBits);
      }
      // The filter overshoots at hard edges: saturation clamps to 0..255.
      const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(v[0], v[1]), _mm_packs_epi32(v[2], v[3]));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(pixels.data() + i), bytes);
    }
    uint8_t* o = out.data();
    if (C == 4) {
      std::memcpy(o, pixels.data(), static_cast<size_t>(w) * 4);
    } else if (C == 3) {
      for (int j = 0; j < w; ++j) std::memcpy(o + 3 * static_cast<size_t>(j), pixels.data() + 4 * static_cast<size_t>(j), 4);
    } else {
      for (int j = 0; j < w; ++j) {
        for (int c = 0; c < C; ++c) o[static_cast<size_t>(j) * C + c] = pixels[4 * static_cast<size_t>(j) + c];
      }
    }
    dst.Put(r, o);
  }
  return true;
}

// At least one axis grows: shrink the other one by area first, then let the cubic
// filter grow the image. Catmull-Rom interpolates, so an axis left at its size passes
// through unchanged.
bool Enlarge(RowSource& src, int W, int H, int C, RowSink& dst, int w, int h) {
  const int iw = std::min(w, W);
  const int ih = std::min(h, H);
  if (iw == W && ih == H) return CubicGrow(src, W, H, C, dst, w, h);
  const size_t cbMidRow = static_cast<size_t>(iw) * C;
  std::vector<uint8_t> mid(cbMidRow * static_cast<size_t>(ih));
  ImageSink sink(mid.data(), cbMidRow);
  if (!AreaShrink(src, W, H, C, sink, iw, ih)) return false;
  class MidRows : public RowSource {
   public:
    MidRows(const uint8_t* p, size_t cb) : m_p(p), m_cb(cb) {}
    const uint8_t* Row(int y) override { return m_p + m_cb * static_cast<size_t>(y); }
    bool SharedRows() const override { return true; }

   private:
    const uint8_t* m_p;
    size_t m_cb;
  } rows(mid.data(), cbMidRow);
  return CubicGrow(rows, iw, ih, C, dst, w, h);
}

}  // namespace

ConvertedRows::ConvertedRows(size_t cbRow) : m_rows(cbRow * kRowWindow), m_cbRow(cbRow) {
  std::fill(std::begin(m_anRow), std::end(m_anRow), -1);
}

const uint8_t* ConvertedRows::Row(int y) {
  for (int k = 0; k < kRowWindow; ++k) {
    if (m_anRow[k] == y) return m_rows.data() + m_cbRow * k;
  }
  const int k = m_nNext;
  m_nNext = (m_nNext + 1) % kRowWindow;
  m_anRow[k] = y;
  uint8_t* to = m_rows.data() + m_cbRow * k;
  Convert(y, to);
  return to;
}

bool ResampleRows(RowSource& src, int W, int H, int C, RowSink& dst, int w, int h) {
  if (W <= 0 || H <= 0 || w <= 0 || h <= 0 || C < 1 || C > 4) return false;
  try {
    if (w == W && h == H) {
      for (int y = 0; y < H; ++y) dst.Put(y, src.Row(y));
      return true;
    }
    if (w <= W && h <= H) return AreaShrink(src, W, H, C, dst, w, h);
    return Enlarge(src, W, H, C, dst, w, h);
  } catch (const std::bad_alloc&) {
    return false;
  }
}

}  // namespace q32
