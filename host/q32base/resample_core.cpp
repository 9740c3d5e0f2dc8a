// Area-average shrinking in one pass over the source, vertical sums first: every source
// row is added (SSE2, 16 bytes at a time) into one row of 32-bit sums, and the
// horizontal step runs once per output row over those sums. Weights are exact integers:
// along an axis that goes from S to d pixels (reduced by their common divisor), an output
// pixel spans S units and a source pixel d units, so each weight is a whole number of
// units and an output pixel's weights add up to S. One multiplication by a precomputed
// reciprocal per output value replaces the division.
#include "resample_core.h"

#include "pixels.h"

#include <emmintrin.h>
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

namespace q32 {
namespace {

// Where output pixel j of an axis lies over the source: pixels nFirst to nLast, the
// first and last with partial weights, those between with the full weight of the axis.
struct Cover {
  uint32_t nFirst;
  uint32_t nLast;
  uint32_t nWFirst;
  uint32_t nWLast;  // 0 when nFirst == nLast
};

struct Axis {
  std::vector<Cover> covers;
  uint32_t nFull = 1;   // weight of a source pixel wholly inside an output pixel
  uint32_t nTotal = 1;  // sum of an output pixel's weights
};

uint32_t Gcd(uint32_t a, uint32_t b) {
  while (b) {
    const uint32_t t = a % b;
    a = b;
    b = t;
  }
  return a;
}

// nDst <= nSrc. Output pixel j covers units [j·S, (j+1)·S), source pixel i covers
// [i·d, (i+1)·d).
Axis MakeAxis(int nSrc, int nDst) {
  const uint32_t g = Gcd(static_cast<uint32_t>(nSrc), static_cast<uint32_t>(nDst));
  const uint32_t S = static_cast<uint32_t>(nSrc) / g;
  const uint32_t d = static_cast<uint32_t>(nDst) / g;
  Axis axis;
  axis.nFull = d;
  axis.nTotal = S;
  axis.covers.resize(static_cast<size_t>(nDst));
  for (uint32_t j = 0; j < static_cast<uint32_t>(nDst); ++j) {
    const uint64_t lo = static_cast<uint64_t>(j) * S;
    const uint64_t hi = lo + S;
    Cover& c = axis.covers[j];
    c.nFirst = static_cast<uint32_t>(lo / d);
    c.nLast = static_cast<uint32_t>((hi - 1) / d);
    if (c.nFirst == c.nLast) {
      c.nWFirst = S;
      c.nWLast = 0;
    } else {
      c.nWFirst = static_cast<uint32_t>((static_cast<uint64_t>(c.nFirst) + 1) * d - lo);
      c.nWLast = static_cast<uint32_t>(hi - static_cast<uint64_t>(c.nLast) * d);
    }
  }
  return axis;
}

// Zeroed, 16-byte aligned scratch for the SSE2 loops.
template <typename T>
class AlignedArray {
 public:
  explicit AlignedArray(size_t n)
      : m_p(static_cast<T*>(_aligned_malloc(n * sizeof(T) + 16, 16))) {
    if (m_p) std::memset(m_p, 0, n * sizeof(T) + 16);
  }
  ~AlignedArray() { _aligned_free(m_p); }
  AlignedArray(const AlignedArray&) = delete;
  AlignedArray& operator=(const AlignedArray&) = delete;
  T* get() const { return m_p; }
  explicit operator bool() const { return m_p != nullptr; }

 private:
  T* m_p;
};

// acc = u·v (kAdd false) or acc += u·v, for u up to 65535 on the vector path.
template <bool kAdd>
void Weighted(uint32_t* acc, const uint8_t* v, size_t n, uint32_t u) {
  size_t i = 0;
  if (u <= 0xFFFF) {
    const __m128i U = _mm_set1_epi16(static_cast<short>(u));
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= n; i += 16) {
      const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v + i));
      const __m128i lo = _mm_unpacklo_epi8(x, zero);
      const __m128i hi = _mm_unpackhi_epi8(x, zero);
      __m128i a = _mm_mullo_epi16(lo, U);
      __m128i b = _mm_mulhi_epu16(lo, U);
      __m128i p0 = _mm_unpacklo_epi16(a, b);
      __m128i p1 = _mm_unpackhi_epi16(a, b);
      a = _mm_mullo_epi16(hi, U);
      b = _mm_mulhi_epu16(hi, U);
      __m128i p2 = _mm_unpacklo_epi16(a, b);
      __m128i p3 = _mm_unpackhi_epi16(a, b);
      __m128i* d = reinterpret_cast<__m128i*>(acc + i);
      if (kAdd) {
        p0 = _mm_add_epi32(p0, _mm_load_si128(d));
        p1 = _mm_add_epi32(p1, _mm_load_si128(d + 1));
        p2 = _mm_add_epi32(p2, _mm_load_si128(d + 2));
        p3 = _mm_add_epi32(p3, _mm_load_si128(d + 3));
      }
      _mm_store_si128(d, p0);
      _mm_store_si128(d + 1, p1);
      _mm_store_si128(d + 2, p2);
      _mm_store_si128(d + 3, p3);
    }
  }
  for (; i < n; ++i) acc[i] = (kAdd ? acc[i] : 0) + u * v[i];
}

// acc16 += v: the source rows that lie wholly inside one output row, all of one weight.
void AddBytes(uint16_t* acc16, const uint8_t* v, size_t n) {
  size_t i = 0;
  const __m128i zero = _mm_setzero_si128();
  for (; i + 16 <= n; i += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v + i));
    __m128i* d = reinterpret_cast<__m128i*>(acc16 + i);
    _mm_store_si128(d, _mm_add_epi16(_mm_load_si128(d), _mm_unpacklo_epi8(x, zero)));
    _mm_store_si128(d + 1, _mm_add_epi16(_mm_load_si128(d + 1), _mm_unpackhi_epi8(x, zero)));
  }
  for (; i < n; ++i) acc16[i] = static_cast<uint16_t>(acc16[i] + v[i]);
}

// At most this many rows go into the 16-bit sums before they are flushed: 128 × 255
// stays below 2^15.
constexpr int kRowsPer16BitSum = 128;

// acc += u·acc16 and acc16 = 0.
void Flush(uint32_t* acc, uint16_t* acc16, size_t n, uint32_t u) {
  size_t i = 0;
  if (u <= 0xFFFF) {
    const __m128i U = _mm_set1_epi16(static_cast<short>(u));
    const __m128i zero = _mm_setzero_si128();
    for (; i + 8 <= n; i += 8) {
      __m128i* s = reinterpret_cast<__m128i*>(acc16 + i);
      const __m128i x = _mm_load_si128(s);
      const __m128i a = _mm_mullo_epi16(x, U);
      const __m128i b = _mm_mulhi_epu16(x, U);
      __m128i* d = reinterpret_cast<__m128i*>(acc + i);
      _mm_store_si128(d, _mm_add_epi32(_mm_load_si128(d), _mm_unpacklo_epi16(a, b)));
      _mm_store_si128(d + 1, _mm_add_epi32(_mm_load_si128(d + 1), _mm_unpackhi_epi16(a, b)));
      _mm_store_si128(s, zero);
    }
  }
  for (; i < n; ++i) {
    acc[i] += u * acc16[i];
    acc16[i] = 0;
  }
}

// At most this many source rows under one output row go through the fused sum.
constexpr int kFusedRows = kRowWindow;

// acc = Σ weight[k] · rows[k], all rows in one pass, so the sums are written once per
// output row rather than read and written once per source row. Rows go in pairs: their
// bytes interleaved as 16-bit lanes meet their two weights in one multiply-add
// (_mm_madd_epi16), so weights must stay below 2^15.
void FusedSum(uint32_t* acc, const uint8_t* const* rows, const uint32_t* weights, int nRows,
              size_t n) {
  const uint8_t* pairRows[kFusedRows + 1][2];
  __m128i pairWeights[kFusedRows + 1];
  static const uint8_t kZeroRow[16] = {};
  int nPairs = 0;
  for (int k = 0; k < nRows; k += 2, ++nPairs) {
    const bool odd = (k + 1 == nRows);
    pairRows[nPairs][0] = rows[k];
    pairRows[nPairs][1] = odd ? nullptr : rows[k + 1];
    const uint32_t wb = odd ? 0 : weights[k + 1];
    pairWeights[nPairs] = _mm_set1_epi32(static_cast<int>(weights[k] | (wb << 16)));
  }
  const __m128i zero = _mm_setzero_si128();
  size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    __m128i s0 = zero, s1 = zero, s2 = zero, s3 = zero;
    for (int p = 0; p < nPairs; ++p) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pairRows[p][0] + i));
      const __m128i b = pairRows[p][1]
                            ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(pairRows[p][1] + i))
                            : _mm_loadu_si128(reinterpret_cast<const __m128i*>(kZeroRow));
      const __m128i alo = _mm_unpacklo_epi8(a, zero), ahi = _mm_unpackhi_epi8(a, zero);
      const __m128i blo = _mm_unpacklo_epi8(b, zero), bhi = _mm_unpackhi_epi8(b, zero);
      const __m128i w = pairWeights[p];
      s0 = _mm_add_epi32(s0, _mm_madd_epi16(_mm_unpacklo_epi16(alo, blo), w));
      s1 = _mm_add_epi32(s1, _mm_madd_epi16(_mm_unpackhi_epi16(alo, blo), w));
      s2 = _mm_add_epi32(s2, _mm_madd_epi16(_mm_unpacklo_epi16(ahi, bhi), w));
      s3 = _mm_add_epi32(s3, _mm_madd_epi16(_mm_unpackhi_epi16(ahi, bhi), w));
    }
    __m128i* d = reinterpret_cast<__m128i*>(acc + i);
    _mm_store_si128(d, s0);
    _mm_store_si128(d + 1, s1);
    _mm_store_si128(d + 2, s2);
    _mm_store_si128(d + 3, s3);
  }
  for (; i < n; ++i) {
    uint32_t t = 0;
    for (int k = 0; k < nRows; ++k) t += weights[k] * rows[k][i];
    acc[i] = t;
  }
}

// The horizontal step reads each output pixel's sum off running totals of the vertical
// sums, so its work is the same for every pixel whatever the ratio (no loop of varying
// length, no mispredicted branch). In units where output pixel j spans [j·S, (j+1)·S)
// and source pixel i spans [i·d, (i+1)·d), the boundary b·S falls in source pixel
// F = floor(b·S / d), frac = b·S − F·d units in, and
//   sum of output pixel j = d·(R[F₁] − R[F₀]) + frac₁·v[F₁] − frac₀·v[F₀]
// where R[i] is the total of the sums v before pixel i and (F₀, frac₀), (F₁, frac₁) are
// boundaries j and j + 1. Totals are kept modulo 2^32: the difference of two is exact as
// long as the true difference is below 2^32, which the plan checks.
struct Boundary {
  uint32_t nPixel;  // F
  uint32_t nFrac;   // frac, below d
};

struct HorizontalPlan {
  std::vector<Boundary> bounds;  // w + 1 of them; the last one is (W, 0)
  uint32_t d = 1;
  uint32_t nTotal = 1;           // Sx · Sy, the divisor of every output value
  bool bExact = true;            // 255 · total + total / 2 below 2^31: 32-bit sums
  bool bTotalsFit = true;        // differences of running totals stay below 2^32
};

HorizontalPlan MakeHorizontalPlan(int W, int w, const Axis& ax, const Axis& ay) {
  HorizontalPlan hp;
  const uint32_t g = Gcd(static_cast<uint32_t>(W), static_cast<uint32_t>(w));
  const uint64_t S = static_cast<uint32_t>(W) / g;
  hp.d = static_cast<uint32_t>(w) / g;
  hp.bounds.resize(static_cast<size_t>(w) + 1);
  for (uint32_t b = 0; b <= static_cast<uint32_t>(w); ++b) {
    const uint64_t u = b * S;
    hp.bounds[b].nPixel = static_cast<uint32_t>(u / hp.d);
    hp.bounds[b].nFrac = static_cast<uint32_t>(u - static_cast<uint64_t>(hp.bounds[b].nPixel) * hp.d);
  }
  const uint64_t total = static_cast<uint64_t>(ax.nTotal) * ay.nTotal;
  hp.nTotal = static_cast<uint32_t>(std::min<uint64_t>(total, UINT32_MAX));
  hp.bExact = total < (1ull << 23);
  // A difference of totals covers at most S / d + 1 pixels of at most 255 · Sy each.
  hp.bTotalsFit = total < (1ull << 32) && 255ull * ay.nTotal * (S / hp.d + 2) < (1ull << 32);
  return hp;
}

// R (4 lanes per pixel, W + 1 pixels) = running totals of the W pixels of C channels in
// acc. acc must be readable 4 values past its last pixel.
void RunningTotals(const uint32_t* acc, int W, int C, uint32_t* R) {
  __m128i s = _mm_setzero_si128();
  _mm_store_si128(reinterpret_cast<__m128i*>(R), s);
  for (int i = 0; i < W; ++i) {
    s = _mm_add_epi32(s, _mm_loadu_si128(reinterpret_cast<const __m128i*>(acc + static_cast<size_t>(i) * C)));
    _mm_store_si128(reinterpret_cast<__m128i*>(R + 4 * (static_cast<size_t>(i) + 1)), s);
  }
}

// a · b for 32-bit lanes a and a 16-bit b held in every 16-bit lane, modulo 2^32.
inline __m128i MulBy16(__m128i a, __m128i b16) {
  return _mm_add_epi32(_mm_mullo_epi16(a, b16), _mm_slli_epi32(_mm_mulhi_epu16(a, b16), 16));
}

// Divider::Rounded on four lanes.
struct LaneDivider {
  __m128i mul, half;
  __m128i shift;
  explicit LaneDivider(uint32_t d) {
    const Divider div(d);
    mul = _mm_set1_epi32(static_cast<int>(div.Multiplier()));
    half = _mm_set1_epi32(static_cast<int>(div.Half()));
    shift = _mm_cvtsi32_si128(div.Shift());
  }
  __m128i Rounded(__m128i n) const {
    n = _mm_add_epi32(n, half);
    const __m128i even = _mm_srl_epi64(_mm_mul_epu32(n, mul), shift);
    const __m128i odd = _mm_srl_epi64(_mm_mul_epu32(_mm_srli_epi64(n, 32), mul), shift);
    return _mm_or_si128(even, _mm_slli_epi64(odd, 32));
  }
};

// One output row of 3 or 4 channels, all totals exact in 32 bits (SSE2). out must take
// one byte more than the row.
template <int C>
void HorizontalExactLanes(const uint32_t* acc, const uint32_t* R, const HorizontalPlan& hp,
                          const LaneDivider& div, int w, uint8_t* out) {
  const __m128i d16 = _mm_set1_epi16(static_cast<short>(hp.d));
  const Boundary* b = hp.bounds.data();
  __m128i r0 = _mm_load_si128(reinterpret_cast<const __m128i*>(R + 4 * static_cast<size_t>(b[0].nPixel)));
  __m128i fp0 = MulBy16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(acc + static_cast<size_t>(b[0].nPixel) * C)),
                        _mm_set1_epi16(static_cast<short>(b[0].nFrac)));
  for (int j = 0; j < w; ++j) {
    const Boundary& e = b[j + 1];
    const __m128i r1 = _mm_load_si128(reinterpret_cast<const __m128i*>(R + 4 * static_cast<size_t>(e.nPixel)));
    const __m128i fp1 = MulBy16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(acc + static_cast<size_t>(e.nPixel) * C)),
                                _mm_set1_epi16(static_cast<short>(e.nFrac)));
    const __m128i t = _mm_add_epi32(MulBy16(_mm_sub_epi32(r1, r0), d16), _mm_sub_epi32(fp1, fp0));
    const __m128i q = div.Rounded(t);
    const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(q, q), q);
    const int v = _mm_cvtsi128_si32(bytes);
    std::memcpy(out + static_cast<size_t>(j) * C, &v, 4);
    r0 = r1;
    fp0 = fp1;
  }
}

// The same for any channel count and for totals of up to 2^63 (64-bit sums; the quotient
// from a double, corrected to the exact one).
template <int C>
void HorizontalScalar(const uint32_t* acc, const uint32_t* R, const HorizontalPlan& hp, int w,
                      uint8_t* out) {
  const Divider div(hp.bExact ? hp.nTotal : 1);
  const uint64_t total = hp.nTotal, half = total / 2;
  const double inv = 1.0 / static_cast<double>(total);
  const Boundary* b = hp.bounds.data();
  uint64_t fp0[C];
  for (int c = 0; c < C; ++c) {
    fp0[c] = static_cast<uint64_t>(b[0].nFrac) * acc[static_cast<size_t>(b[0].nPixel) * C + c];
  }
  for (int j = 0; j < w; ++j) {
    const Boundary& e0 = b[j];
    const Boundary& e1 = b[j + 1];
    for (int c = 0; c < C; ++c) {
      const uint32_t dr = R[4 * static_cast<size_t>(e1.nPixel) + c] - R[4 * static_cast<size_t>(e0.nPixel) + c];
      const uint64_t fp1 = static_cast<uint64_t>(e1.nFrac) * acc[static_cast<size_t>(e1.nPixel) * C + c];
      const uint64_t t = static_cast<uint64_t>(hp.d) * dr + fp1 - fp0[c];
      fp0[c] = fp1;
      uint32_t q;
      if (hp.bExact) {
        q = div.Rounded(static_cast<uint32_t>(t));
      } else {
        const uint64_t n = t + half;
        q = static_cast<uint32_t>(static_cast<double>(static_cast<int64_t>(n)) * inv);
        const uint64_t lo = static_cast<uint64_t>(q) * total;
        if (lo > n) {
          --q;
        } else if (n - lo >= total) {
          ++q;
        }
      }
      *out++ = static_cast<uint8_t>(std::min<uint32_t>(q, 255));
    }
  }
}

// For sides whose differences of running totals could pass 2^32: each pixel summed on
// its own in 64 bits and divided exactly.
template <int C>
void HorizontalLong(const uint32_t* acc, const Axis& ax, uint64_t total, uint8_t* out) {
  const uint64_t full = ax.nFull;
  for (const Cover& cv : ax.covers) {
    const uint32_t* p = acc + static_cast<size_t>(cv.nFirst) * C;
    const uint32_t* q = acc + static_cast<size_t>(cv.nLast) * C;
    for (int c = 0; c < C; ++c) {
      uint64_t t = static_cast<uint64_t>(cv.nWFirst) * p[c] + static_cast<uint64_t>(cv.nWLast) * q[c];
      for (const uint32_t* s = p + C; s < q; s += C) t += full * s[c];
      *out++ = static_cast<uint8_t>(std::min<uint64_t>((t + total / 2) / total, 255));
    }
  }
}

// Everything a band of output rows needs, shared read-only by the threads.
struct ShrinkPlan {
  int W, C, w;
  Axis ax, ay;
  HorizontalPlan hp;
  bool bFusable;    // every vertical weight below 2^15
  bool bLanes;      // the SSE2 horizontal step applies
};

// A width left at its size: each vertical sum divided by the vertical total.
void HorizontalSame(const uint32_t* acc, size_t n, const LaneDivider& div, uint8_t* out) {
  size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m128i q = div.Rounded(_mm_loadu_si128(reinterpret_cast<const __m128i*>(acc + i)));
    const int v = _mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(q, q), q));
    std::memcpy(out + i, &v, 4);
  }
  for (; i < n; ++i) {
    const __m128i q = div.Rounded(_mm_cvtsi32_si128(static_cast<int>(acc[i])));
    out[i] = static_cast<uint8_t>(_mm_cvtsi128_si32(q));
  }
}

template <int C>
void HorizontalRow(const ShrinkPlan& plan, const uint32_t* acc, uint32_t* R, const LaneDivider& div,
                   uint8_t* out) {
  const HorizontalPlan& hp = plan.hp;
  if (plan.W == plan.w && hp.bExact) {
    HorizontalSame(acc, static_cast<size_t>(plan.W) * C, div, out);
    return;
  }
  if (!hp.bTotalsFit) {
    HorizontalLong<C>(acc, plan.ax, static_cast<uint64_t>(plan.ax.nTotal) * plan.ay.nTotal, out);
    return;
  }
  RunningTotals(acc, plan.W, C, R);
  if constexpr (C >= 3) {
    if (plan.bLanes) {
      HorizontalExactLanes<C>(acc, R, hp, div, plan.w, out);
      return;
    }
  }
  HorizontalScalar<C>(acc, R, hp, plan.w, out);
}

// Output rows r0 to r1 - 1, each from its own source rows: the same bytes whichever
// thread makes them.
bool ShrinkBand(const ShrinkPlan& plan, RowSource& src, RowSink& dst, int r0, int r1) {
  const int C = plan.C;
  const size_t n = static_cast<size_t>(plan.W) * C;
  // Sums are read up to 4 values past the last pixel, and the boundary at W reads one
  // pixel past it: both land in zeroed padding.
  AlignedArray<uint32_t> acc(n + 8);
  AlignedArray<uint16_t> acc16(n);
  AlignedArray<uint32_t> R(4 * (static_cast<size_t>(plan.W) + 1));
  if (!acc || !acc16 || !R) return false;
  std::vector<uint8_t> out(static_cast<size_t>(plan.w) * C + 4);
  const LaneDivider div(plan.hp.bExact ? plan.hp.nTotal : 1);
  const Axis& ay = plan.ay;
  auto Finish = [&](int r) {
    switch (C) {
      case 1: HorizontalRow<1>(plan, acc.get(), R.get(), div, out.data()); break;
      case 2: HorizontalRow<2>(plan, acc.get(), R.get(), div, out.data()); break;
      case 3: HorizontalRow<3>(plan, acc.get(), R.get(), div, out.data()); break;
      default: HorizontalRow<4>(plan, acc.get(), R.get(), div, out.data()); break;
    }
    dst.Put(r, out.data());
  };
  for (int r = r0; r < r1; ++r) {
    const Cover& cv = ay.covers[static_cast<size_t>(r)];
    const int nRows = static_cast<int>(cv.nLast - cv.nFirst) + 1;
    if (plan.bFusable && nRows <= kFusedRows) {
      const uint8_t* rows[kFusedRows];
      uint32_t weights[kFusedRows];
      for (int k = 0; k < nRows; ++k) {
        rows[k] = src.Row(static_cast<int>(cv.nFirst) + k);
        weights[k] = (k == 0) ? cv.nWFirst : (k == nRows - 1) ? cv.nWLast : ay.nFull;
      }
      FusedSum(acc.get(), rows, weights, nRows, n);
      Finish(r);
      continue;
    }
    Weighted<false>(acc.get(), src.Row(static_cast<int>(cv.nFirst)), n, cv.nWFirst);
    const int interior = static_cast<int>(cv.nLast) - static_cast<int>(cv.nFirst) - 1;
    if (interior > 0 && interior <= 2) {
      // Too few rows to pay for the 16-bit sums and their flush.
      for (uint32_t s = cv.nFirst + 1; s < cv.nLast; ++s) {
        Weighted<true>(acc.get(), src.Row(static_cast<int>(s)), n, ay.nFull);
      }
    } else if (interior > 2) {
      int pending = 0;
      for (uint32_t s = cv.nFirst + 1; s < cv.nLast; ++s) {
        AddBytes(acc16.get(), src.Row(static_cast<int>(s)), n);
        if (++pending == kRowsPer16BitSum) {
          Flush(acc.get(), acc16.get(), n, ay.nFull);
          pending = 0;
        }
      }
      if (pending) Flush(acc.get(), acc16.get(), n, ay.nFull);
    }
    if (cv.nWLast) Weighted<true>(acc.get(), src.Row(static_cast<int>(cv.nLast)), n, cv.nWLast);
    Finish(r);
  }
  return true;
}

std::atomic<int> g_nThreadCap{0};

// Threads pay for themselves only on sources of some megabytes; each takes at least a
// few output rows. Memory bandwidth, not the core count, limits a shrink, so a few
// threads take nearly all of the gain.
constexpr uint64_t kThreadedBytes = 4u << 20;
constexpr int kRowsPerThread = 8;
constexpr int kDefaultThreads = 4;

int ThreadsFor(uint64_t cbSource, int h) {
  if (cbSource < kThreadedBytes) return 1;
  return std::max(1, std::min(ResampleThreads(), h / kRowsPerThread));
}

// Worker threads kept for the life of the process: starting a thread costs far more
// than waking one. Worker k runs task k + 1 of each batch; the caller runs task 0. The
// pool is never destroyed: at process exit its threads are already gone, and joining
// them then would abort.
class BandPool {
 public:
  static BandPool& Get() {
    static BandPool* pool = new BandPool;
    return *pool;
  }

  // Runs task(t) for t = 0 .. n - 1 and returns when all are done. A batch already
  // running elsewhere, or workers that cannot be started, leave the tasks to the caller.
  void Run(int n, const std::function<void(int)>& task) {
    std::unique_lock<std::mutex> batch(m_batch, std::try_to_lock);
    if (!batch.owns_lock() || !Grow(n - 1)) {
      for (int t = 0; t < n; ++t) task(t);
      return;
    }
    {
      std::lock_guard<std::mutex> guard(m_lock);
      m_pTask = &task;
      m_nTasks = n;
      m_nPending = n - 1;
      ++m_nBatch;
    }
    m_wake.notify_all();
    task(0);
    std::unique_lock<std::mutex> guard(m_lock);
    m_done.wait(guard, [this] { return m_nPending == 0; });
    m_pTask = nullptr;
  }

 private:
  bool Grow(int nWorkers) {
    try {
      while (static_cast<int>(m_nWorkers) < nWorkers) {
        // A new worker waits for the batch after the last one begun, however late it
        // gets to run.
        uint64_t begun;
        {
          std::lock_guard<std::mutex> guard(m_lock);
          begun = m_nBatch;
        }
        std::thread(&BandPool::Work, this, static_cast<int>(m_nWorkers), begun).detach();
        ++m_nWorkers;
      }
    } catch (const std::exception&) {
      return false;
    }
    return true;
  }

  void Work(int k, uint64_t seen) {
    std::unique_lock<std::mutex> guard(m_lock);
    for (;;) {
      m_wake.wait(guard, [&] { return m_nBatch != seen; });
      seen = m_nBatch;
      if (k + 1 >= m_nTasks) continue;
      const std::function<void(int)>* task = m_pTask;
      guard.unlock();
      (*task)(k + 1);
      guard.lock();
      if (--m_nPending == 0) m_done.notify_one();
    }
  }

  std::mutex m_batch;   // one batch at a time
  std::mutex m_lock;
  std::condition_variable m_wake, m_done;
  const std::function<void(int)>* m_pTask = nullptr;
  int m_nTasks = 0;
  int m_nPending = 0;
  uint64_t m_nBatch = 0;
  size_t m_nWorkers = 0;
};

bool AreaShrink(RowSource& src, int W, int H, int C, RowSink& dst, int w, int h) {
  ShrinkPlan plan{W, C, w, MakeAxis(W, w), MakeAxis(H, h), {}, false, false};
  // A vertical sum is at most 255 × the vertical total.
  if (255ull * plan.ay.nTotal >= (1ull << 32)) return false;
  plan.hp = MakeHorizontalPlan(W, w, plan.ax, plan.ay);
  // The fused sum takes every weight of an axis below 2^15.
  plan.bFusable = plan.ay.nTotal < (1u << 15);
  plan.bLanes = plan.hp.bExact && plan.hp.d < (1u << 16);

  const uint64_t cbSource = static_cast<uint64_t>(W) * H * C;
  const int nThreads = (src.SharedRows() && dst.AnyOrder()) ? ThreadsFor(cbSource, h) : 1;
  if (nThreads <= 1) return ShrinkBand(plan, src, dst, 0, h);

  // Bands of equal output rows; the caller's thread takes the first.
  std::vector<int> edges(static_cast<size_t>(nThreads) + 1);
  for (int t = 0; t <= nThreads; ++t) edges[t] = static_cast<int>(static_cast<int64_t>(h) * t / nThreads);
  std::vector<char> ok(static_cast<size_t>(nThreads), 0);
  BandPool::Get().Run(nThreads, [&](int t) {
    try {
      ok[t] = ShrinkBand(plan, src, dst, edges[t], edges[t + 1]);
    } catch (const std::bad_alloc&) {
      ok[t] = 0;
    }
  });
  return std::all_of(ok.begin(), ok.end(), [](char v) { return v != 0; });
}

// Collects rows into one contiguous image.
class ImageSink : public RowSink {
 public:
  ImageSink(uint8_t* pPixels, size_t cbRow) : m_pPixels(pPixels), m_cbRow(cbRow) {}
  void Put(int y, const uint8_t* pRow) override {
    std::memcpy(m_pPixels + m_cbRow * static_cast<size_t>(y), pRow, m_cbRow);
  }
  bool AnyOrder() const override { return true; }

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

int SetResampleThreads(int n) {
  if (n >= 0) g_nThreadCap = n;
  return ResampleThreads();
}

int ResampleThreads() {
  const int cap = g_nThreadCap;
  if (cap > 0) return cap;
  const int cores = static_cast<int>(std::thread::hardware_concurrency());
  return std::max(1, std::min(kDefaultThreads, cores));
}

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
