// The shrink's loops on SSE2, which every processor the library runs on has: the
// reference version, and the only one of the loops that are not the bulk of the work.
#include "shrink_kernels.h"

#include <emmintrin.h>
#include <xmmintrin.h>

#include <algorithm>
#include <cstring>

namespace q32 {
namespace {

inline __m128i Load(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
inline void Store(void* p, __m128i v) { _mm_storeu_si128(static_cast<__m128i*>(p), v); }
inline void Prefetch(const uint8_t* p) { _mm_prefetch(reinterpret_cast<const char*>(p), _MM_HINT_T0); }

// ---- Vertical ----

enum class Shape { Single, Pair, Full };

// 16 bytes of every row at a time, so the sums are written once. The interior rows are
// added as 16-bit lanes (in two sums, which halves the chain of additions that each must
// wait for); then one multiply-add (_mm_madd_epi16) weighs two 16-bit lanes at once:
// (interior, first) with (d, a), and (last, 0) with (b, 0), or (first, last) with (a, b)
// when there is no interior row.
template <Shape kShape>
void FusedVertical(uint32_t* acc, const VerticalRows& rows, size_t n) {
  // A copy in locals: stores through acc could otherwise alias the rows' description.
  const VerticalRows r = rows;
  const __m128i zero = _mm_setzero_si128();
  const __m128i wFirst = _mm_set1_epi32(static_cast<int>(kShape == Shape::Full ? (r.d | (r.a << 16))
                                                         : kShape == Shape::Pair ? (r.a | (r.b << 16))
                                                                                 : r.a));
  const __m128i wLast = _mm_set1_epi32(static_cast<int>(r.b));
  const size_t reach = PrefetchReach(r.nInterior + 2);
  size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    if ((i & 63) == 0) {
      Prefetch(r.pFirst + i + reach);
      if (kShape != Shape::Single) Prefetch(r.pLast + i + reach);
      for (int k = 0; k < r.nInterior; ++k) Prefetch(r.ppInterior[k] + i + reach);
    }
    const __m128i f = Load(r.pFirst + i);
    const __m128i flo = _mm_unpacklo_epi8(f, zero), fhi = _mm_unpackhi_epi8(f, zero);
    __m128i s0, s1, s2, s3;
    if constexpr (kShape == Shape::Single) {
      s0 = _mm_madd_epi16(_mm_unpacklo_epi16(flo, zero), wFirst);
      s1 = _mm_madd_epi16(_mm_unpackhi_epi16(flo, zero), wFirst);
      s2 = _mm_madd_epi16(_mm_unpacklo_epi16(fhi, zero), wFirst);
      s3 = _mm_madd_epi16(_mm_unpackhi_epi16(fhi, zero), wFirst);
    } else if constexpr (kShape == Shape::Pair) {
      const __m128i l = Load(r.pLast + i);
      const __m128i llo = _mm_unpacklo_epi8(l, zero), lhi = _mm_unpackhi_epi8(l, zero);
      s0 = _mm_madd_epi16(_mm_unpacklo_epi16(flo, llo), wFirst);
      s1 = _mm_madd_epi16(_mm_unpackhi_epi16(flo, llo), wFirst);
      s2 = _mm_madd_epi16(_mm_unpacklo_epi16(fhi, lhi), wFirst);
      s3 = _mm_madd_epi16(_mm_unpackhi_epi16(fhi, lhi), wFirst);
    } else {
      const __m128i x = Load(r.ppInterior[0] + i);
      __m128i ilo = _mm_unpacklo_epi8(x, zero), ihi = _mm_unpackhi_epi8(x, zero);
      __m128i jlo = zero, jhi = zero;
      int k = 1;
      for (; k + 1 < r.nInterior; k += 2) {
        const __m128i y = Load(r.ppInterior[k] + i);
        const __m128i z = Load(r.ppInterior[k + 1] + i);
        ilo = _mm_add_epi16(ilo, _mm_unpacklo_epi8(y, zero));
        ihi = _mm_add_epi16(ihi, _mm_unpackhi_epi8(y, zero));
        jlo = _mm_add_epi16(jlo, _mm_unpacklo_epi8(z, zero));
        jhi = _mm_add_epi16(jhi, _mm_unpackhi_epi8(z, zero));
      }
      if (k < r.nInterior) {
        const __m128i y = Load(r.ppInterior[k] + i);
        jlo = _mm_add_epi16(jlo, _mm_unpacklo_epi8(y, zero));
        jhi = _mm_add_epi16(jhi, _mm_unpackhi_epi8(y, zero));
      }
      ilo = _mm_add_epi16(ilo, jlo);
      ihi = _mm_add_epi16(ihi, jhi);
      const __m128i l = Load(r.pLast + i);
      const __m128i llo = _mm_unpacklo_epi8(l, zero), lhi = _mm_unpackhi_epi8(l, zero);
      s0 = _mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(ilo, flo), wFirst),
                         _mm_madd_epi16(_mm_unpacklo_epi16(llo, zero), wLast));
      s1 = _mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(ilo, flo), wFirst),
                         _mm_madd_epi16(_mm_unpackhi_epi16(llo, zero), wLast));
      s2 = _mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(ihi, fhi), wFirst),
                         _mm_madd_epi16(_mm_unpacklo_epi16(lhi, zero), wLast));
      s3 = _mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(ihi, fhi), wFirst),
                         _mm_madd_epi16(_mm_unpackhi_epi16(lhi, zero), wLast));
    }
    __m128i* d = reinterpret_cast<__m128i*>(acc + i);
    _mm_store_si128(d, s0);
    _mm_store_si128(d + 1, s1);
    _mm_store_si128(d + 2, s2);
    _mm_store_si128(d + 3, s3);
  }
  for (; i < n; ++i) {
    uint32_t interior = 0;
    if constexpr (kShape == Shape::Full) {
      for (int k = 0; k < r.nInterior; ++k) interior += r.ppInterior[k][i];
    }
    acc[i] = r.a * r.pFirst[i] + r.d * interior + (r.pLast ? r.b * r.pLast[i] : 0);
  }
}

void AddRows(uint16_t* acc16, const uint8_t* const* rows, int nRows, size_t n) {
  size_t i = 0;
  const __m128i zero = _mm_setzero_si128();
  const size_t reach = PrefetchReach(nRows);
  for (; i + 16 <= n; i += 16) {
    if ((i & 63) == 0) {
      for (int k = 0; k < nRows; ++k) Prefetch(rows[k] + i + reach);
    }
    __m128i* d = reinterpret_cast<__m128i*>(acc16 + i);
    __m128i lo = _mm_load_si128(d), hi = _mm_load_si128(d + 1);
    for (int k = 0; k < nRows; ++k) {
      const __m128i x = Load(rows[k] + i);
      lo = _mm_add_epi16(lo, _mm_unpacklo_epi8(x, zero));
      hi = _mm_add_epi16(hi, _mm_unpackhi_epi8(x, zero));
    }
    _mm_store_si128(d, lo);
    _mm_store_si128(d + 1, hi);
  }
  for (; i < n; ++i) {
    for (int k = 0; k < nRows; ++k) acc16[i] = static_cast<uint16_t>(acc16[i] + rows[k][i]);
  }
}

// ---- Horizontal ----

// a · b for 32-bit lanes a and a 16-bit b held in every 16-bit lane, modulo 2^32.
inline __m128i MulBy16(__m128i a, __m128i b16) {
  return _mm_add_epi32(_mm_mullo_epi16(a, b16), _mm_slli_epi32(_mm_mulhi_epu16(a, b16), 16));
}

// Divider::Rounded on four lanes.
struct LaneDivider {
  __m128i mul, half;
  __m128i shift;
  explicit LaneDivider(const Divider& div)
      : mul(_mm_set1_epi32(static_cast<int>(div.Multiplier()))),
        half(_mm_set1_epi32(static_cast<int>(div.Half()))),
        shift(_mm_cvtsi32_si128(div.Shift())) {}
  __m128i Rounded(__m128i n) const {
    n = _mm_add_epi32(n, half);
    const __m128i even = _mm_srl_epi64(_mm_mul_epu32(n, mul), shift);
    const __m128i odd = _mm_srl_epi64(_mm_mul_epu32(_mm_srli_epi64(n, 32), mul), shift);
    return _mm_or_si128(even, _mm_slli_epi64(odd, 32));
  }
};

// Four quotients below 256 as four bytes in the low word.
inline int PackBytes(__m128i q) { return _mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(q, q), q)); }

// The sums of the whole pixels from q up to the next boundary (m of them, and the extra
// one or zeros), C channels in the low lanes of four.
template <int C, int kStep>
inline __m128i Span(const uint32_t* q, const Boundary& e, uint32_t nStep) {
  __m128i t = Load(q + e.nExtra);
  const uint32_t m = kStep ? kStep : nStep;
  for (uint32_t k = 0; k < m; ++k) t = _mm_add_epi32(t, Load(q + k * C));
  return t;
}

// B (C values per boundary, w + 1 boundaries) = d·R[F] + frac·v[F] modulo 2^32.
template <int C, int kStep>
void BoundaryTotals(const uint32_t* acc, const HorizontalPlan& hp, int w, uint32_t* B) {
  // Kept in a local: stores through B could otherwise alias the vector.
  const Boundary* const bounds = hp.bounds.data();
  const uint32_t nStep = hp.nStep;
  const __m128i d16 = _mm_set1_epi16(static_cast<short>(hp.d));
  __m128i s = _mm_setzero_si128();
  for (int b = 0; b < w; ++b) {
    const Boundary& e = bounds[b];
    const uint32_t* q = acc + static_cast<size_t>(e.nPixel) * C;
    const __m128i frac = _mm_set1_epi16(static_cast<short>(e.nFrac));
    Store(B + static_cast<size_t>(b) * C, _mm_add_epi32(MulBy16(s, d16), MulBy16(Load(q), frac)));
    s = _mm_add_epi32(s, Span<C, kStep>(q, e, nStep));
  }
  // The last boundary is the row's end: its pixel lies past the row, its frac is 0.
  Store(B + static_cast<size_t>(w) * C, MulBy16(s, d16));
}

// out (n values) = the rounded quotients of the differences of B values C apart.
void DividedDifferences(const uint32_t* B, size_t n, int C, const LaneDivider& div, uint8_t* out) {
  size_t k = 0;
  for (; k + 16 <= n; k += 16) {
    __m128i q[4];
    for (int t = 0; t < 4; ++t) {
      const uint32_t* p = B + k + 4 * t;
      q[t] = div.Rounded(_mm_sub_epi32(Load(p + C), Load(p)));
    }
    Store(out + k, _mm_packus_epi16(_mm_packs_epi32(q[0], q[1]), _mm_packs_epi32(q[2], q[3])));
  }
  for (; k < n; k += 4) {
    const int v = PackBytes(div.Rounded(_mm_sub_epi32(Load(B + k + C), Load(B + k))));
    std::memcpy(out + k, &v, std::min<size_t>(4, n - k));
  }
}

template <int C>
void Narrow(const uint32_t* acc, const HorizontalPlan& hp, int w, const Divider& div, uint32_t* B,
            uint8_t* out) {
  switch (hp.nStep) {
    case 1: BoundaryTotals<C, 1>(acc, hp, w, B); break;
    case 2: BoundaryTotals<C, 2>(acc, hp, w, B); break;
    case 3: BoundaryTotals<C, 3>(acc, hp, w, B); break;
    case 4: BoundaryTotals<C, 4>(acc, hp, w, B); break;
    default: BoundaryTotals<C, 0>(acc, hp, w, B); break;
  }
  DividedDifferences(B, static_cast<size_t>(w) * C, C, LaneDivider(div), out);
}

// Exact floor(n / total) for n below 2^52 and quotients below 256: n becomes a double
// exactly, and the reciprocal is rounded up by a few parts in 2^52, which lifts an exact
// quotient above its integer by far less than the 1 / total that separates any other
// quotient from the next integer.
struct WideDivider {
  __m128d inv;
  __m128i magic;  // 2^52 as a double's bits
  explicit WideDivider(uint64_t total)
      : inv(_mm_set1_pd((1.0 / static_cast<double>(total)) * (1.0 + 0x1p-50))),
        magic(_mm_set_epi32(0x43300000, 0, 0x43300000, 0)) {}
  // The quotients of the two 64-bit lanes of n, as 32-bit lanes 0 and 1.
  __m128i Quotients(__m128i n) const {
    const __m128d v = _mm_sub_pd(_mm_castsi128_pd(_mm_or_si128(n, magic)), _mm_castsi128_pd(magic));
    return _mm_cvttpd_epi32(_mm_mul_pd(v, inv));
  }
};

// Each output pixel as d·D + frac₁·v[F₁] − frac₀·v[F₀] + total / 2 on 64-bit lanes, even
// and odd channels apart, with D the 32-bit sum of the whole pixels between.
template <int C, int kStep>
void WideT(const uint32_t* acc, const HorizontalPlan& hp, int w, uint8_t* out) {
  // Kept in a local: stores through B could otherwise alias the vector.
  const Boundary* const bounds = hp.bounds.data();
  const uint32_t nStep = hp.nStep;
  const WideDivider div(hp.nTotal);
  const __m128i d = _mm_set1_epi32(static_cast<int>(hp.d));
  const __m128i half = _mm_set_epi32(0, static_cast<int>(hp.nTotal / 2), 0, static_cast<int>(hp.nTotal / 2));
  __m128i fpEven = _mm_setzero_si128(), fpOdd = _mm_setzero_si128();  // boundary 0: frac 0
  for (int j = 0; j < w; ++j) {
    const Boundary& e0 = bounds[j];
    const Boundary& e1 = bounds[j + 1];
    const __m128i D = Span<C, kStep>(acc + static_cast<size_t>(e0.nPixel) * C, e0, nStep);
    const __m128i v1 = Load(acc + static_cast<size_t>(e1.nPixel) * C);
    const __m128i frac = _mm_set1_epi32(static_cast<int>(e1.nFrac));
    const __m128i fp1Even = _mm_mul_epu32(v1, frac);
    const __m128i fp1Odd = _mm_mul_epu32(_mm_srli_epi64(v1, 32), frac);
    const __m128i tEven = _mm_add_epi64(_mm_sub_epi64(_mm_add_epi64(_mm_mul_epu32(D, d), fp1Even), fpEven), half);
    const __m128i tOdd = _mm_add_epi64(
        _mm_sub_epi64(_mm_add_epi64(_mm_mul_epu32(_mm_srli_epi64(D, 32), d), fp1Odd), fpOdd), half);
    fpEven = fp1Even;
    fpOdd = fp1Odd;
    const int v = PackBytes(_mm_unpacklo_epi32(div.Quotients(tEven), div.Quotients(tOdd)));
    // Four bytes at a time, but never past the row.
    std::memcpy(out + static_cast<size_t>(j) * C, &v, j + 1 < w ? 4 : C);
  }
}

template <int C>
void Wide(const uint32_t* acc, const HorizontalPlan& hp, int w, uint32_t*, uint8_t* out) {
  switch (hp.nStep) {
    case 1: WideT<C, 1>(acc, hp, w, out); break;
    case 2: WideT<C, 2>(acc, hp, w, out); break;
    case 3: WideT<C, 3>(acc, hp, w, out); break;
    default: WideT<C, 0>(acc, hp, w, out); break;
  }
}

// R (4 lanes per pixel, W + 1 pixels) = running totals of the W pixels of C channels.
void RunningTotals(const uint32_t* acc, int W, int C, uint32_t* R) {
  __m128i s = _mm_setzero_si128();
  Store(R, s);
  for (int i = 0; i < W; ++i) {
    s = _mm_add_epi32(s, Load(acc + static_cast<size_t>(i) * C));
    Store(R + 4 * (static_cast<size_t>(i) + 1), s);
  }
}

template <int C>
void ScalarT(const uint32_t* acc, const uint32_t* R, const HorizontalPlan& hp, int w, uint8_t* out) {
  const bool fits = Fits32(hp.nTotal);
  const Divider div(fits ? static_cast<uint32_t>(hp.nTotal) : 1);
  const uint64_t total = hp.nTotal, half = total / 2;
  const double inv = 1.0 / static_cast<double>(total);
  const Boundary* b = hp.bounds.data();
  uint64_t fp0[C] = {};  // boundary 0: frac 0
  for (int j = 0; j < w; ++j) {
    const Boundary& e0 = b[j];
    const Boundary& e1 = b[j + 1];
    for (int c = 0; c < C; ++c) {
      const uint32_t dr = R[4 * static_cast<size_t>(e1.nPixel) + c] - R[4 * static_cast<size_t>(e0.nPixel) + c];
      const uint64_t fp1 = static_cast<uint64_t>(e1.nFrac) * acc[static_cast<size_t>(e1.nPixel) * C + c];
      const uint64_t t = static_cast<uint64_t>(hp.d) * dr + fp1 - fp0[c];
      fp0[c] = fp1;
      uint32_t q;
      if (fits) {
        q = div.Rounded(static_cast<uint32_t>(t));
      } else {
        // The quotient from a double, corrected to the exact one.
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

}  // namespace

void WeightedRow(uint32_t* acc, const uint8_t* v, size_t n, uint32_t u, bool bAdd) {
  size_t i = 0;
  if (u <= 0xFFFF) {
    const __m128i U = _mm_set1_epi16(static_cast<short>(u));
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= n; i += 16) {
      const __m128i x = Load(v + i);
      const __m128i lo = _mm_unpacklo_epi8(x, zero);
      const __m128i hi = _mm_unpackhi_epi8(x, zero);
      __m128i a = _mm_mullo_epi16(lo, U);
      __m128i b = _mm_mulhi_epu16(lo, U);
      __m128i p[4] = {_mm_unpacklo_epi16(a, b), _mm_unpackhi_epi16(a, b), {}, {}};
      a = _mm_mullo_epi16(hi, U);
      b = _mm_mulhi_epu16(hi, U);
      p[2] = _mm_unpacklo_epi16(a, b);
      p[3] = _mm_unpackhi_epi16(a, b);
      __m128i* d = reinterpret_cast<__m128i*>(acc + i);
      for (int k = 0; k < 4; ++k) _mm_store_si128(d + k, bAdd ? _mm_add_epi32(p[k], _mm_load_si128(d + k)) : p[k]);
    }
  }
  for (; i < n; ++i) acc[i] = (bAdd ? acc[i] : 0) + u * v[i];
}

void FlushSums(uint32_t* acc, uint16_t* acc16, size_t n, uint32_t u) {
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

void DivideEach(const uint32_t* acc, size_t n, const Divider& d, uint8_t* out) {
  const LaneDivider div(d);
  size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const int v = PackBytes(div.Rounded(Load(acc + i)));
    std::memcpy(out + i, &v, 4);
  }
  for (; i < n; ++i) out[i] = static_cast<uint8_t>(d.Rounded(acc[i]));
}

void HorizontalScalar(const uint32_t* acc, int W, int C, const HorizontalPlan& hp, int w,
                      uint32_t* R, uint8_t* out) {
  RunningTotals(acc, W, C, R);
  switch (C) {
    case 1: ScalarT<1>(acc, R, hp, w, out); break;
    case 2: ScalarT<2>(acc, R, hp, w, out); break;
    case 3: ScalarT<3>(acc, R, hp, w, out); break;
    default: ScalarT<4>(acc, R, hp, w, out); break;
  }
}

void HorizontalLong(const uint32_t* acc, int C, const Axis& ax, uint64_t total, uint8_t* out) {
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

const ShrinkKernels& Sse2Kernels() {
  static const ShrinkKernels kernels = {
      "SSE2",
      FusedVertical<Shape::Single>,
      FusedVertical<Shape::Pair>,
      FusedVertical<Shape::Full>,
      AddRows,
      {Narrow<3>, Narrow<4>},
      {Wide<3>, Wide<4>},
  };
  return kernels;
}

}  // namespace q32
