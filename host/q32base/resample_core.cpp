// Area-average shrinking in one pass over the source, vertical sums first: every source
// row is added (SSE2, 16 bytes at a time) into one row of 32-bit sums, and the
// horizontal step runs once per output row over those sums. Weights are exact integers:
// along an axis that goes from S to d pixels (reduced by their common divisor), an output
// pixel spans S units and a source pixel d units, so each weight is a whole number of
// units and an output pixel's weights add up to S. One multiplication by a precomputed
// reciprocal per output value replaces the division.
#include "resample_core.h"

#include "pixels.h"
#include "stb_image_resize.h"

#include <emmintrin.h>
#include <malloc.h>

#include <algorithm>
#include <cstring>
#include <new>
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

// One output row from the vertical sums, when every total stays below 2^31.
template <int C>
void HorizontalExact(const uint32_t* acc, const Axis& ax, const Divider& div, uint8_t* out) {
  const uint32_t full = ax.nFull;
  for (const Cover& cv : ax.covers) {
    const uint32_t* p = acc + static_cast<size_t>(cv.nFirst) * C;
    const uint32_t* q = acc + static_cast<size_t>(cv.nLast) * C;
    uint32_t t[C];
    uint32_t m[C] = {};
    for (int c = 0; c < C; ++c) t[c] = cv.nWFirst * p[c] + cv.nWLast * q[c];
    for (const uint32_t* s = p + C; s < q; s += C) {
      for (int c = 0; c < C; ++c) m[c] += s[c];
    }
    for (int c = 0; c < C; ++c) *out++ = static_cast<uint8_t>(div.Rounded(t[c] + full * m[c]));
  }
}

// The same for sides whose reduced units make the totals too large for 32 bits: 64-bit
// totals, scaled by the reciprocal of the total weight.
template <int C>
void HorizontalWide(const uint32_t* acc, const Axis& ax, double inv, uint8_t* out) {
  const uint64_t full = ax.nFull;
  for (const Cover& cv : ax.covers) {
    const uint32_t* p = acc + static_cast<size_t>(cv.nFirst) * C;
    const uint32_t* q = acc + static_cast<size_t>(cv.nLast) * C;
    uint64_t t[C];
    uint64_t m[C] = {};
    for (int c = 0; c < C; ++c) {
      t[c] = static_cast<uint64_t>(cv.nWFirst) * p[c] + static_cast<uint64_t>(cv.nWLast) * q[c];
    }
    for (const uint32_t* s = p + C; s < q; s += C) {
      for (int c = 0; c < C; ++c) m[c] += s[c];
    }
    for (int c = 0; c < C; ++c) {
      const double v = static_cast<double>(t[c] + full * m[c]) * inv + 0.5;
      *out++ = static_cast<uint8_t>(std::min(v, 255.0));
    }
  }
}

template <int C>
void Horizontal(const uint32_t* acc, const Axis& ax, bool exact, const Divider& div, double inv,
                uint8_t* out) {
  if (exact) {
    HorizontalExact<C>(acc, ax, div, out);
  } else {
    HorizontalWide<C>(acc, ax, inv, out);
  }
}

bool AreaShrink(RowSource& src, int W, int H, int C, RowSink& dst, int w, int h) {
  const Axis ax = MakeAxis(W, w);
  const Axis ay = MakeAxis(H, h);
  // A vertical sum is at most 255 × the vertical total.
  if (255ull * ay.nTotal >= (1ull << 32)) return false;
  const uint64_t total = static_cast<uint64_t>(ax.nTotal) * ay.nTotal;
  const bool exact = total < (1ull << 23);  // 255·total + total / 2 < 2^31
  const Divider div(exact ? static_cast<uint32_t>(total) : 1);
  const double inv = 1.0 / static_cast<double>(total);

  const size_t n = static_cast<size_t>(W) * C;
  AlignedArray<uint32_t> acc(n);
  AlignedArray<uint16_t> acc16(n);
  if (!acc || !acc16) return false;
  std::vector<uint8_t> out(static_cast<size_t>(w) * C);
  // The horizontal step and the hand-over of output row r.
  auto Finish = [&](int r) {
    switch (C) {
      case 1: Horizontal<1>(acc.get(), ax, exact, div, inv, out.data()); break;
      case 2: Horizontal<2>(acc.get(), ax, exact, div, inv, out.data()); break;
      case 3: Horizontal<3>(acc.get(), ax, exact, div, inv, out.data()); break;
      default: Horizontal<4>(acc.get(), ax, exact, div, inv, out.data()); break;
    }
    dst.Put(r, out.data());
  };

  // The fused sum takes every weight of an axis below 2^15.
  const bool fusable = ay.nTotal < (1u << 15);
  for (int r = 0; r < h; ++r) {
    const Cover& cv = ay.covers[static_cast<size_t>(r)];
    const int nRows = static_cast<int>(cv.nLast - cv.nFirst) + 1;
    if (fusable && nRows <= kFusedRows) {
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

// Collects rows into one contiguous image.
class ImageSink : public RowSink {
 public:
  ImageSink(uint8_t* pPixels, size_t cbRow) : m_pPixels(pPixels), m_cbRow(cbRow) {}
  void Put(int y, const uint8_t* pRow) override {
    std::memcpy(m_pPixels + m_cbRow * static_cast<size_t>(y), pRow, m_cbRow);
  }

 private:
  uint8_t* m_pPixels;
  size_t m_cbRow;
};

// At least one axis grows: shrink the other one by area first, then let the cubic
// filter grow the image. Catmull-Rom interpolates, so an axis left at its size passes
// through unchanged.
bool Enlarge(RowSource& src, int W, int H, int C, RowSink& dst, int w, int h) {
  const int iw = std::min(w, W);
  const int ih = std::min(h, H);
  const size_t cbMidRow = static_cast<size_t>(iw) * C;
  std::vector<uint8_t> mid(cbMidRow * static_cast<size_t>(ih));
  if (iw < W || ih < H) {
    ImageSink sink(mid.data(), cbMidRow);
    if (!AreaShrink(src, W, H, C, sink, iw, ih)) return false;
  } else {
    for (int y = 0; y < H; ++y) std::memcpy(mid.data() + cbMidRow * y, src.Row(y), cbMidRow);
  }
  const size_t cbOutRow = static_cast<size_t>(w) * C;
  std::vector<uint8_t> big(cbOutRow * static_cast<size_t>(h));
  if (!stbir_resize(mid.data(), iw, ih, static_cast<int>(cbMidRow), big.data(), w, h,
                    static_cast<int>(cbOutRow), STBIR_TYPE_UINT8, C, STBIR_ALPHA_CHANNEL_NONE,
                    0, STBIR_EDGE_CLAMP, STBIR_EDGE_CLAMP, STBIR_FILTER_CATMULLROM,
                    STBIR_FILTER_CATMULLROM, STBIR_COLORSPACE_LINEAR, nullptr)) {
    return false;
  }
  for (int y = 0; y < h; ++y) dst.Put(y, big.data() + cbOutRow * y);
  return true;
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
