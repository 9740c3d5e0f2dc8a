// The shrink's heaviest loops on AVX2: twice the lanes of SSE2, a byte-to-word widening
// that keeps the order of the bytes, and a 32-bit multiply. Each function carries the
// target itself, so nothing else in the library is built for AVX2, and these run only
// once Avx2Kernels has found the processor and the system able to.
#include "shrink_kernels.h"

#include <immintrin.h>

#include <algorithm>
#include <cstring>

namespace q32 {
namespace {

[[gnu::target("avx2")]] inline __m128i Load(const void* p) {
  return _mm_loadu_si128(static_cast<const __m128i*>(p));
}
[[gnu::target("avx2")]] inline void Store(void* p, __m128i v) {
  _mm_storeu_si128(static_cast<__m128i*>(p), v);
}
[[gnu::target("avx2")]] inline void Prefetch(const uint8_t* p) {
  _mm_prefetch(reinterpret_cast<const char*>(p), _MM_HINT_T0);
}
// 16 bytes as 16 words, in order.
[[gnu::target("avx2")]] inline __m256i Widen(const uint8_t* p) { return _mm256_cvtepu8_epi16(Load(p)); }

// 16 sums from the multiply-adds of the low and the high word pairs of each half: the
// halves hold sums 0-3 and 8-11, 4-7 and 12-15; stored in order.
[[gnu::target("avx2")]] inline void StoreSums(uint32_t* acc, __m256i lo, __m256i hi) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(acc), _mm256_permute2x128_si256(lo, hi, 0x20));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(acc + 8), _mm256_permute2x128_si256(lo, hi, 0x31));
}

enum class Shape { Single, Pair, Full };

// As the SSE2 version: 16 bytes of every row at a time, the interior rows added as words
// in two sums, then (interior, first) weighed with (d, a) and (last, 0) with (b, 0) by one
// multiply-add, or (first, last) with (a, b).
template <Shape kShape>
[[gnu::target("avx2")]] void FusedVertical(uint32_t* acc, const VerticalRows& rows, size_t n) {
  // A copy in locals: stores through acc could otherwise alias the rows' description.
  const VerticalRows r = rows;
  const __m256i zero = _mm256_setzero_si256();
  const __m256i wFirst = _mm256_set1_epi32(static_cast<int>(kShape == Shape::Full ? (r.d | (r.a << 16))
                                                            : kShape == Shape::Pair ? (r.a | (r.b << 16))
                                                                                    : r.a));
  const __m256i wLast = _mm256_set1_epi32(static_cast<int>(r.b));
  const size_t reach = PrefetchReach(r.nInterior + 2);
  size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    if ((i & 63) == 0) {
      Prefetch(r.pFirst + i + reach);
      if (kShape != Shape::Single) Prefetch(r.pLast + i + reach);
      for (int k = 0; k < r.nInterior; ++k) Prefetch(r.ppInterior[k] + i + reach);
    }
    const __m256i f = Widen(r.pFirst + i);
    __m256i lo, hi;
    if constexpr (kShape == Shape::Single) {
      lo = _mm256_madd_epi16(_mm256_unpacklo_epi16(f, zero), wFirst);
      hi = _mm256_madd_epi16(_mm256_unpackhi_epi16(f, zero), wFirst);
    } else if constexpr (kShape == Shape::Pair) {
      const __m256i l = Widen(r.pLast + i);
      lo = _mm256_madd_epi16(_mm256_unpacklo_epi16(f, l), wFirst);
      hi = _mm256_madd_epi16(_mm256_unpackhi_epi16(f, l), wFirst);
    } else {
      __m256i I = Widen(r.ppInterior[0] + i), J = zero;
      int k = 1;
      for (; k + 1 < r.nInterior; k += 2) {
        I = _mm256_add_epi16(I, Widen(r.ppInterior[k] + i));
        J = _mm256_add_epi16(J, Widen(r.ppInterior[k + 1] + i));
      }
      if (k < r.nInterior) J = _mm256_add_epi16(J, Widen(r.ppInterior[k] + i));
      I = _mm256_add_epi16(I, J);
      const __m256i l = Widen(r.pLast + i);
      lo = _mm256_add_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi16(I, f), wFirst),
                            _mm256_madd_epi16(_mm256_unpacklo_epi16(l, zero), wLast));
      hi = _mm256_add_epi32(_mm256_madd_epi16(_mm256_unpackhi_epi16(I, f), wFirst),
                            _mm256_madd_epi16(_mm256_unpackhi_epi16(l, zero), wLast));
    }
    StoreSums(acc + i, lo, hi);
  }
  for (; i < n; ++i) {
    uint32_t interior = 0;
    if constexpr (kShape == Shape::Full) {
      for (int k = 0; k < r.nInterior; ++k) interior += r.ppInterior[k][i];
    }
    acc[i] = r.a * r.pFirst[i] + r.d * interior + (r.pLast ? r.b * r.pLast[i] : 0);
  }
}

[[gnu::target("avx2")]] void AddRows(uint16_t* acc16, const uint8_t* const* rows, int nRows, size_t n) {
  size_t i = 0;
  const size_t reach = PrefetchReach(nRows);
  for (; i + 16 <= n; i += 16) {
    if ((i & 63) == 0) {
      for (int k = 0; k < nRows; ++k) Prefetch(rows[k] + i + reach);
    }
    __m256i* d = reinterpret_cast<__m256i*>(acc16 + i);
    __m256i s = _mm256_loadu_si256(d);
    for (int k = 0; k < nRows; ++k) s = _mm256_add_epi16(s, Widen(rows[k] + i));
    _mm256_storeu_si256(d, s);
  }
  for (; i < n; ++i) {
    for (int k = 0; k < nRows; ++k) acc16[i] = static_cast<uint16_t>(acc16[i] + rows[k][i]);
  }
}

// The sums of the whole pixels from q up to the next boundary, as in the SSE2 version.
template <int C, int kStep>
[[gnu::target("avx2")]] inline __m128i Span(const uint32_t* q, const Boundary& e, uint32_t nStep) {
  __m128i t = Load(q + e.nExtra);
  const uint32_t m = kStep ? kStep : nStep;
  for (uint32_t k = 0; k < m; ++k) t = _mm_add_epi32(t, Load(q + k * C));
  return t;
}

// B = d·R[F] + frac·v[F] modulo 2^32, with the 32-bit multiply, two boundaries at a time:
// boundary b in the low half of each register, b + 1 in the high half.
template <int C, int kStep>
[[gnu::target("avx2")]] void BoundaryTotals(const uint32_t* acc, const HorizontalPlan& hp, int w, uint32_t* B) {
  // Kept in a local: stores through B could otherwise alias the vector.
  const Boundary* const bounds = hp.bounds.data();
  const uint32_t nStep = hp.nStep;
  const __m256i d = _mm256_set1_epi32(static_cast<int>(hp.d));
  __m128i s = _mm_setzero_si128();
  int b = 0;
  for (; b + 1 < w; b += 2) {
    const Boundary& e0 = bounds[b];
    const Boundary& e1 = bounds[b + 1];
    const uint32_t* q0 = acc + static_cast<size_t>(e0.nPixel) * C;
    const uint32_t* q1 = acc + static_cast<size_t>(e1.nPixel) * C;
    const __m128i s1 = _mm_add_epi32(s, Span<C, kStep>(q0, e0, nStep));
    const __m256i sums = _mm256_inserti128_si256(_mm256_castsi128_si256(s), s1, 1);
    const __m256i v = _mm256_inserti128_si256(_mm256_castsi128_si256(Load(q0)), Load(q1), 1);
    const __m256i frac = _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_set1_epi32(static_cast<int>(e0.nFrac))),
                                                 _mm_set1_epi32(static_cast<int>(e1.nFrac)), 1);
    const __m256i t = _mm256_add_epi32(_mm256_mullo_epi32(sums, d), _mm256_mullo_epi32(v, frac));
    Store(B + static_cast<size_t>(b) * C, _mm256_castsi256_si128(t));
    Store(B + (static_cast<size_t>(b) + 1) * C, _mm256_extracti128_si256(t, 1));
    s = _mm_add_epi32(s1, Span<C, kStep>(q1, e1, nStep));
  }
  const __m128i d4 = _mm256_castsi256_si128(d);
  for (; b < w; ++b) {
    const Boundary& e = bounds[b];
    const uint32_t* q = acc + static_cast<size_t>(e.nPixel) * C;
    const __m128i frac = _mm_set1_epi32(static_cast<int>(e.nFrac));
    Store(B + static_cast<size_t>(b) * C, _mm_add_epi32(_mm_mullo_epi32(s, d4), _mm_mullo_epi32(Load(q), frac)));
    s = _mm_add_epi32(s, Span<C, kStep>(q, e, nStep));
  }
  Store(B + static_cast<size_t>(w) * C, _mm_mullo_epi32(s, d4));
}

// Divider::Rounded on eight lanes.
struct LaneDivider8 {
  __m256i mul, half;
  __m128i shift;
};

[[gnu::target("avx2")]] inline __m256i Rounded(const LaneDivider8& div, __m256i n) {
  n = _mm256_add_epi32(n, div.half);
  const __m256i even = _mm256_srl_epi64(_mm256_mul_epu32(n, div.mul), div.shift);
  const __m256i odd = _mm256_srl_epi64(_mm256_mul_epu32(_mm256_srli_epi64(n, 32), div.mul), div.shift);
  return _mm256_or_si256(even, _mm256_slli_epi64(odd, 32));
}

// out (n values) = the rounded quotients of the differences of B values C apart, 16 at a
// time (more would not fit the registers of a 32-bit process); the packs work within
// halves, so one permutation puts the bytes in order.
[[gnu::target("avx2")]] void DividedDifferences(const uint32_t* B, size_t n, int C, const Divider& d, uint8_t* out) {
  const LaneDivider8 div{_mm256_set1_epi32(static_cast<int>(d.Multiplier())),
                         _mm256_set1_epi32(static_cast<int>(d.Half())), _mm_cvtsi32_si128(d.Shift())};
  const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
  size_t k = 0;
  for (; k + 16 <= n; k += 16) {
    const uint32_t* p = B + k;
    const __m256i q0 = Rounded(div, _mm256_sub_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + C)),
                                                     _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p))));
    const __m256i q1 = Rounded(div, _mm256_sub_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 8 + C)),
                                                     _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 8))));
    const __m256i words = _mm256_packs_epi32(q0, q1);
    const __m256i bytes = _mm256_permutevar8x32_epi32(_mm256_packus_epi16(words, words), order);
    Store(out + k, _mm256_castsi256_si128(bytes));
  }
  for (; k < n; k += 8) {
    const uint32_t* p = B + k;
    const __m256i q = Rounded(div, _mm256_sub_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + C)),
                                                    _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p))));
    const __m128i words = _mm_packs_epi32(_mm256_castsi256_si128(q), _mm256_extracti128_si256(q, 1));
    uint8_t bytes[16];
    Store(bytes, _mm_packus_epi16(words, words));
    std::memcpy(out + k, bytes, std::min<size_t>(8, n - k));
  }
}

template <int C>
[[gnu::target("avx2")]] void Narrow(const uint32_t* acc, const HorizontalPlan& hp, int w, const Divider& div,
                                    uint32_t* B, uint8_t* out) {
  switch (hp.nStep) {
    case 1: BoundaryTotals<C, 1>(acc, hp, w, B); break;
    case 2: BoundaryTotals<C, 2>(acc, hp, w, B); break;
    case 3: BoundaryTotals<C, 3>(acc, hp, w, B); break;
    case 4: BoundaryTotals<C, 4>(acc, hp, w, B); break;
    default: BoundaryTotals<C, 0>(acc, hp, w, B); break;
  }
  DividedDifferences(B, static_cast<size_t>(w) * C, C, div, out);
}

// B (C values per boundary, w + 1 boundaries) = d·R[F] + frac·v[F] on 64-bit lanes, four
// channels in one register: d·R[F] is kept as it grows by d times each span, so the
// differences of B are the exact sums however large they are.
template <int C, int kStep>
[[gnu::target("avx2")]] void WideTotals(const uint32_t* acc, const HorizontalPlan& hp, int w, uint64_t* B) {
  // Kept in a local: stores through B could otherwise alias the vector.
  const Boundary* const bounds = hp.bounds.data();
  const uint32_t nStep = hp.nStep;
  const __m256i d = _mm256_set1_epi64x(hp.d);
  __m256i s = _mm256_setzero_si256();
  for (int b = 0; b < w; ++b) {
    const Boundary& e = bounds[b];
    const uint32_t* q = acc + static_cast<size_t>(e.nPixel) * C;
    const __m256i frac = _mm256_set1_epi64x(e.nFrac);
    const __m256i fp = _mm256_mul_epu32(_mm256_cvtepu32_epi64(Load(q)), frac);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(B + static_cast<size_t>(b) * C), _mm256_add_epi64(s, fp));
    s = _mm256_add_epi64(s, _mm256_mul_epu32(_mm256_cvtepu32_epi64(Span<C, kStep>(q, e, nStep)), d));
  }
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(B + static_cast<size_t>(w) * C), s);
}

// Exact floor(n / total) for n below 2^52 and quotients below 256, as the SSE2 version's
// WideDivider: n as a double exactly, times a reciprocal rounded up by a few parts in 2^52.
struct WideDivider4 {
  __m256d inv;
  __m256i magic, half;
};

[[gnu::target("avx2")]] inline __m128i WideQuotients(const WideDivider4& div, __m256i t) {
  const __m256i n = _mm256_or_si256(_mm256_add_epi64(t, div.half), div.magic);
  const __m256d v = _mm256_sub_pd(_mm256_castsi256_pd(n), _mm256_castsi256_pd(div.magic));
  return _mm256_cvttpd_epi32(_mm256_mul_pd(v, div.inv));
}

// The quotients of the differences of the four B values at p and C on.
[[gnu::target("avx2")]] inline __m128i WideQuotientsAt(const WideDivider4& div, const uint64_t* p, int C) {
  return WideQuotients(div, _mm256_sub_epi64(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + C)),
                                             _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p))));
}

[[gnu::target("avx2")]] void WideDifferences(const uint64_t* B, size_t n, int C, uint64_t total, uint8_t* out) {
  const WideDivider4 div{_mm256_set1_pd((1.0 / static_cast<double>(total)) * (1.0 + 0x1p-50)),
                         _mm256_set1_epi64x(0x4330000000000000ll),
                         _mm256_set1_epi64x(static_cast<long long>(total / 2))};
  size_t k = 0;
  for (; k + 16 <= n; k += 16) {
    const __m128i a = _mm_packs_epi32(WideQuotientsAt(div, B + k, C), WideQuotientsAt(div, B + k + 4, C));
    const __m128i b = _mm_packs_epi32(WideQuotientsAt(div, B + k + 8, C), WideQuotientsAt(div, B + k + 12, C));
    Store(out + k, _mm_packus_epi16(a, b));
  }
  for (; k < n; k += 4) {
    const __m128i q = WideQuotientsAt(div, B + k, C);
    const int v = _mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(q, q), q));
    std::memcpy(out + k, &v, std::min<size_t>(4, n - k));
  }
}

template <int C>
[[gnu::target("avx2")]] void Wide(const uint32_t* acc, const HorizontalPlan& hp, int w, uint32_t* scratch,
                                  uint8_t* out) {
  uint64_t* B = reinterpret_cast<uint64_t*>(scratch);
  switch (hp.nStep) {
    case 1: WideTotals<C, 1>(acc, hp, w, B); break;
    case 2: WideTotals<C, 2>(acc, hp, w, B); break;
    case 3: WideTotals<C, 3>(acc, hp, w, B); break;
    case 4: WideTotals<C, 4>(acc, hp, w, B); break;
    default: WideTotals<C, 0>(acc, hp, w, B); break;
  }
  WideDifferences(B, static_cast<size_t>(w) * C, C, hp.nTotal, out);
}

// AVX2 needs the processor's support and the system's saving of the wide registers
// (the OS-enabled bits of XCR0), which __builtin_cpu_supports checks both.
bool HasAvx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}

}  // namespace

const ShrinkKernels* Avx2Kernels() {
  static const ShrinkKernels kernels = {
      "AVX2",
      FusedVertical<Shape::Single>,
      FusedVertical<Shape::Pair>,
      FusedVertical<Shape::Full>,
      AddRows,
      {Narrow<3>, Narrow<4>},
      {Wide<3>, Wide<4>},
  };
  static const bool usable = HasAvx2();
  return usable ? &kernels : nullptr;
}

}  // namespace q32
