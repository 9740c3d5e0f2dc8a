// Internal to q32Base: the inner loops of the area-average shrink (area_shrink.cpp), in
// one version per instruction set. Every version gives the same bytes; the fastest that
// the processor and the system support is used.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "pixels.h"

namespace q32 {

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
  uint32_t nFull = 1;   // weight of a source pixel wholly inside an output pixel (d)
  uint32_t nTotal = 1;  // sum of an output pixel's weights (S)
};

// ---- The vertical step: the source rows under one output row into 32-bit sums ----

// The first row with weight a, the interior ones with the axis's full weight d, the last
// with weight b (none when the output row lies inside one source row, as when the height
// stays).
struct VerticalRows {
  const uint8_t* pFirst;
  uint32_t a;
  const uint8_t* const* ppInterior;
  int nInterior;
  uint32_t d;
  const uint8_t* pLast;  // null when there is no last row
  uint32_t b;
};

// The fused sums add the interior rows as 16-bit lanes and weigh them with a signed
// 16-bit multiply-add: 128 × 255 and every weight stay below 2^15.
constexpr int kFusedInterior = 128;
constexpr uint32_t kFusedWeightLimit = 1u << 15;
// Rows that go into the unsigned 16-bit sums of the streamed path before they are
// flushed: 256 × 255 stays below 2^16.
constexpr int kRowsPer16BitSum = 256;

// The rows under an output row are read side by side, 16 bytes of each at a time: more
// streams than the processor's own prefetching follows well, so each row is fetched this
// far ahead. Fewer rows take a longer reach, many a shorter one, so that what is in
// flight stays about the same.
inline size_t PrefetchReach(int nRows) {
  const size_t reach = 8192 / static_cast<size_t>(nRows > 1 ? nRows : 1);
  const size_t lines = reach & ~static_cast<size_t>(63);
  return lines < 256 ? 256 : lines > 2048 ? 2048 : lines;
}

// ---- The horizontal step: one output row from the vertical sums ----
//
// In units where output pixel j spans [j·S, (j+1)·S) and source pixel i spans
// [i·d, (i+1)·d), boundary b·S falls in source pixel F = floor(b·S / d), frac = b·S − F·d
// units in. With v the vertical sums and R[i] their total before pixel i, output pixel j
// between boundaries (F₀, frac₀) and (F₁, frac₁) sums to
//   t = d·(R[F₁] − R[F₀]) + frac₁·v[F₁] − frac₀·v[F₀] = B₁ − B₀,  B = d·R[F] + frac·v[F].
// Consecutive boundaries lie m or m + 1 whole pixels apart (m = floor(S / d)), so the
// totals advance by a fixed number of additions and one more that adds either the next
// pixel or zeros: no loop of varying length, no branch that the data decide.
struct Boundary {
  uint32_t nPixel;  // F
  uint32_t nFrac;   // frac, below d
  uint32_t nExtra;  // values from pixel F to pixel F + m when the next boundary lies
                    // m + 1 pixels on, else to the zeros after the row
};

enum class HorizontalPath {
  Same,    // the width stays: each vertical sum divided alone
  Narrow,  // 3 or 4 channels, every sum below 2^31, d below 2^16: boundary totals on
           // 32-bit lanes, then their differences divided many lanes at a time
  Wide,    // 3 or 4 channels, larger sums: 64-bit lanes, the quotient in doubles
  Scalar,  // 1 or 2 channels: one value at a time, 64-bit where the sums need it
  Long,    // spans whose sums could pass 2^32: every pixel summed on its own
};

struct HorizontalPlan {
  std::vector<Boundary> bounds;  // w + 1 of them; the last one is (W, 0)
  uint32_t d = 1;
  uint32_t nStep = 1;            // m
  uint64_t nTotal = 1;           // Sx · Sy, the divisor of every output value
  HorizontalPath path = HorizontalPath::Long;
};

// Whether n + total / 2 stays below 2^31 for every sum n (at most 255 · total), where the
// reciprocal of Divider is exact on 32-bit lanes.
inline bool Fits32(uint64_t total) { return 255 * total + total / 2 < (1ull << 31); }

// The loops. acc holds W × C vertical sums followed by at least 8 zeros; out takes exactly
// w × C bytes (it may be the destination row, with nothing writable past it).
struct ShrinkKernels {
  const char* pszName;
  // acc = a·first + d·Σ interior + b·last, for at most kFusedInterior interior rows and
  // weights below kFusedWeightLimit; Single: first alone, Pair: no interior row.
  void (*pfnVerticalSingle)(uint32_t* acc, const VerticalRows& r, size_t n);
  void (*pfnVerticalPair)(uint32_t* acc, const VerticalRows& r, size_t n);
  void (*pfnVerticalFull)(uint32_t* acc, const VerticalRows& r, size_t n);
  // acc16 += the sum of nRows rows (at most kRowWindow).
  void (*pfnAddRows)(uint16_t* acc16, const uint8_t* const* rows, int nRows, size_t n);
  // Narrow path, [C - 3]: B takes (w + 1) × C + 20 values.
  void (*pfnNarrow[2])(const uint32_t* acc, const HorizontalPlan& hp, int w, const Divider& div,
                       uint32_t* B, uint8_t* out);
  // Wide path, [C - 3]: B takes 2 × ((w + 1) × C + 20) values.
  void (*pfnWide[2])(const uint32_t* acc, const HorizontalPlan& hp, int w, uint32_t* B, uint8_t* out);
};

const ShrinkKernels& Sse2Kernels();
// Null when the processor, or the system's saving of its registers, lacks AVX2.
const ShrinkKernels* Avx2Kernels();

// The loops in use: the fastest supported, unless the test surface asked for SSE2
// (bSse2Only) to compare the two.
const ShrinkKernels& ShrinkKernelsInUse();
void UseSse2KernelsOnly(bool bSse2Only);

// ---- Loops with a single version (SSE2) ----

// acc = u·v (kAdd false) or acc += u·v.
void WeightedRow(uint32_t* acc, const uint8_t* v, size_t n, uint32_t u, bool bAdd);
// acc += u·acc16 and acc16 = 0.
void FlushSums(uint32_t* acc, uint16_t* acc16, size_t n, uint32_t u);
// The Same path: out (n values) = acc / total, rounded.
void DivideEach(const uint32_t* acc, size_t n, const Divider& div, uint8_t* out);
// The Scalar path; R takes 4 × (W + 2) values.
void HorizontalScalar(const uint32_t* acc, int W, int C, const HorizontalPlan& hp, int w,
                      uint32_t* R, uint8_t* out);
// The Long path: each output pixel summed on its own in 64 bits and divided exactly.
void HorizontalLong(const uint32_t* acc, int C, const Axis& ax, uint64_t total, uint8_t* out);

}  // namespace q32
