// Area-average shrinking in one pass over the source, vertical sums first. Weights are
// exact integers: along an axis that goes from S to d pixels (reduced by their common
// divisor), an output pixel spans S units and a source pixel d units, so each weight is a
// whole number of units and an output pixel's weights add up to S. An output value is its
// weighted sum divided by Sx · Sy, rounded.
//
// Each output row takes two steps. The vertical step adds the source rows under it into
// one row of 32-bit sums, reading 16 bytes of every one of those rows at a time so that
// the sums are written once. The horizontal step reads each output pixel off running
// totals of those sums (one difference and two end corrections), so its work does not
// depend on the ratio, and divides by one multiplication with a reciprocal. Here: the
// plans, the choice of loops for each row, and the sharing among threads; the loops are in
// shrink_kernels_*.cpp. Output rows are written in place where the sink allows it.
#include "area_shrink.h"

#include "aligned_array.h"
#include "band_pool.h"
#include "shrink_kernels.h"

#include <xmmintrin.h>

#include <algorithm>
#include <atomic>
#include <new>
#include <vector>

namespace q32 {
namespace {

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

HorizontalPlan MakeHorizontalPlan(int W, int C, int w, const Axis& ax, const Axis& ay) {
  HorizontalPlan hp;
  // The axis across already holds the ratio W : w in lowest terms, S : d.
  const uint64_t S = ax.nTotal;
  hp.d = ax.nFull;
  hp.nStep = static_cast<uint32_t>(S / hp.d);
  hp.bounds.resize(static_cast<size_t>(w) + 1);
  for (uint32_t b = 0; b <= static_cast<uint32_t>(w); ++b) {
    Boundary& e = hp.bounds[b];
    const uint64_t u = b * S;
    e.nPixel = static_cast<uint32_t>(u / hp.d);
    e.nFrac = static_cast<uint32_t>(u - static_cast<uint64_t>(e.nPixel) * hp.d);
  }
  const uint32_t zerosAt = static_cast<uint32_t>(W) * static_cast<uint32_t>(C);
  for (uint32_t b = 0; b <= static_cast<uint32_t>(w); ++b) {
    Boundary& e = hp.bounds[b];
    const bool longer = b < static_cast<uint32_t>(w) && hp.bounds[b + 1].nPixel - e.nPixel > hp.nStep;
    e.nExtra = longer ? hp.nStep * static_cast<uint32_t>(C) : zerosAt - e.nPixel * static_cast<uint32_t>(C);
  }
  hp.nTotal = static_cast<uint64_t>(ax.nTotal) * ay.nTotal;
  // A span of whole pixels holds at most m + 1 of them, each at most 255 · Sy: its sum
  // must stay a 32-bit number.
  const bool spansFit = 255ull * ay.nTotal * (hp.nStep + 2) < (1ull << 32);
  if (W == w && Fits32(hp.nTotal)) {
    hp.path = HorizontalPath::Same;
  } else if (!spansFit) {
    hp.path = HorizontalPath::Long;
  } else if (C < 3) {
    hp.path = HorizontalPath::Scalar;
  } else if (Fits32(hp.nTotal) && hp.d < (1u << 16)) {
    hp.path = HorizontalPath::Narrow;
  } else {
    hp.path = HorizontalPath::Wide;
  }
  return hp;
}

// Everything a band of output rows needs, shared read-only by the threads.
struct ShrinkPlan {
  int W, C, w;
  Axis ax, ay;
  HorizontalPlan hp;
  Divider div;       // by Sx · Sy, where that fits 32-bit lanes
  bool bSharedRows;  // any source row may be asked for at any time
  const ShrinkKernels* pKernels;
};

// Scratch of one band.
struct BandScratch {
  AlignedArray<uint32_t> acc;     // the vertical sums, zeros after them
  AlignedArray<uint16_t> acc16;   // 16-bit sums of interior rows on the streamed path
  AlignedArray<uint32_t> totals;  // boundary totals (Narrow, Wide) or running totals (Scalar)
  std::vector<uint8_t> out;       // an output row, when the sink takes rows by Put
  explicit BandScratch(const ShrinkPlan& p)
      : acc(static_cast<size_t>(p.W) * p.C + 8),
        acc16(static_cast<size_t>(p.W) * p.C + 8),
        totals(std::max(2 * ((static_cast<size_t>(p.w) + 1) * p.C + 20), 4 * (static_cast<size_t>(p.W) + 2))),
        out(static_cast<size_t>(p.w) * p.C) {}
  bool Ok() const { return acc && acc16 && totals; }
};

// The vertical sums of output row r into s.acc: in one pass over all its source rows
// where the fused sum can take them together, else streamed, a window of interior rows
// at a time into 16-bit sums that are flushed as they fill.
void VerticalSums(const ShrinkPlan& plan, RowSource& src, int r, BandScratch& s) {
  const size_t n = static_cast<size_t>(plan.W) * plan.C;
  const Axis& ay = plan.ay;
  const Cover& cv = ay.covers[static_cast<size_t>(r)];
  const int nInterior = cv.nWLast ? static_cast<int>(cv.nLast - cv.nFirst) - 1 : 0;
  const int nRows = nInterior + (cv.nWLast ? 2 : 1);
  uint32_t* acc = s.acc.get();
  const ShrinkKernels& k = *plan.pKernels;
  if (nInterior <= kFusedInterior && ay.nFull < kFusedWeightLimit && cv.nWFirst < kFusedWeightLimit &&
      (plan.bSharedRows || nRows <= kRowWindow)) {
    const uint8_t* interior[kFusedInterior];
    VerticalRows rows{src.Row(static_cast<int>(cv.nFirst)), cv.nWFirst, interior, nInterior, ay.nFull, nullptr, cv.nWLast};
    for (int i = 0; i < nInterior; ++i) interior[i] = src.Row(static_cast<int>(cv.nFirst) + 1 + i);
    if (cv.nWLast) rows.pLast = src.Row(static_cast<int>(cv.nLast));
    if (!cv.nWLast) {
      k.pfnVerticalSingle(acc, rows, n);
    } else if (nInterior == 0) {
      k.pfnVerticalPair(acc, rows, n);
    } else {
      k.pfnVerticalFull(acc, rows, n);
    }
    return;
  }
  WeightedRow(acc, src.Row(static_cast<int>(cv.nFirst)), n, cv.nWFirst, false);
  int pending = 0;
  for (uint32_t y = cv.nFirst + 1; y < cv.nLast;) {
    const uint8_t* group[kRowWindow];
    int g = 0;
    for (; g < kRowWindow && y < cv.nLast; ++g, ++y) group[g] = src.Row(static_cast<int>(y));
    if (pending + g > kRowsPer16BitSum) {
      FlushSums(acc, s.acc16.get(), n, ay.nFull);
      pending = 0;
    }
    k.pfnAddRows(s.acc16.get(), group, g, n);
    pending += g;
  }
  if (pending) FlushSums(acc, s.acc16.get(), n, ay.nFull);
  if (cv.nWLast) WeightedRow(acc, src.Row(static_cast<int>(cv.nLast)), n, cv.nWLast, true);
}

void HorizontalRow(const ShrinkPlan& plan, BandScratch& s, uint8_t* out) {
  const HorizontalPlan& hp = plan.hp;
  const uint32_t* acc = s.acc.get();
  switch (hp.path) {
    case HorizontalPath::Same:
      DivideEach(acc, static_cast<size_t>(plan.W) * plan.C, plan.div, out);
      return;
    case HorizontalPath::Narrow:
      plan.pKernels->pfnNarrow[plan.C - 3](acc, hp, plan.w, plan.div, s.totals.get(), out);
      return;
    case HorizontalPath::Wide:
      plan.pKernels->pfnWide[plan.C - 3](acc, hp, plan.w, s.totals.get(), out);
      return;
    case HorizontalPath::Scalar:
      HorizontalScalar(acc, plan.W, plan.C, hp, plan.w, s.totals.get(), out);
      return;
    case HorizontalPath::Long:
      HorizontalLong(acc, plan.C, plan.ax, hp.nTotal, out);
      return;
  }
}

// The starts of the rows under output row r, which the vertical step's own prefetching
// does not reach: fetched while the horizontal step of the row before runs.
void PrefetchRowStarts(const ShrinkPlan& plan, RowSource& src, int r) {
  const Cover& cv = plan.ay.covers[static_cast<size_t>(r)];
  const size_t reach = PrefetchReach(static_cast<int>(cv.nLast - cv.nFirst) + 1);
  for (uint32_t y = cv.nFirst; y <= cv.nLast; ++y) {
    const char* row = reinterpret_cast<const char*>(src.Row(static_cast<int>(y)));
    for (size_t o = 0; o < reach; o += 64) _mm_prefetch(row + o, _MM_HINT_T0);
  }
}

// Output rows r0 to r1 - 1, each from its own source rows: the same bytes whichever
// thread makes them.
void ShrinkRows(const ShrinkPlan& plan, RowSource& src, RowSink& dst, BandScratch& s, int r0, int r1) {
  if (plan.bSharedRows && r0 < r1) PrefetchRowStarts(plan, src, r0);
  for (int r = r0; r < r1; ++r) {
    VerticalSums(plan, src, r, s);
    if (plan.bSharedRows && r + 1 < r1) PrefetchRowStarts(plan, src, r + 1);
    uint8_t* direct = dst.RowAddress(r);
    uint8_t* out = direct ? direct : s.out.data();
    HorizontalRow(plan, s, out);
    if (!direct) dst.Put(r, out);
  }
}

// The threads take the rows in pieces, each piece this fraction of the rows left per
// thread and no fewer than kPieceRows: large pieces first, so that the threads seldom
// meet, then smaller and smaller ones, so that they end close together; one that starts
// late, or that the rest of the machine holds up, leaves its later pieces to the others.
constexpr int kPiecesPerThread = 2;
constexpr int kPieceRows = 4;

// The next piece of rows [*pR0, *pR1); false when none is left.
bool TakePiece(std::atomic<int>& next, int h, int nThreads, int* pR0, int* pR1) {
  int r0 = next.load();
  for (;;) {
    if (r0 >= h) return false;
    const int r1 = std::min(h, r0 + std::max(kPieceRows, (h - r0) / (nThreads * kPiecesPerThread)));
    if (next.compare_exchange_weak(r0, r1)) {
      *pR0 = r0;
      *pR1 = r1;
      return true;
    }
  }
}

std::atomic<bool> g_bSse2Only{false};

}  // namespace

const ShrinkKernels& ShrinkKernelsInUse() {
  const ShrinkKernels* avx2 = Avx2Kernels();
  return avx2 && !g_bSse2Only ? *avx2 : Sse2Kernels();
}

void UseSse2KernelsOnly(bool bSse2Only) { g_bSse2Only = bSse2Only; }

bool AreaShrink(RowSource& src, int W, int H, int C, RowSink& dst, int w, int h) {
  ShrinkPlan plan{W, C, w, MakeAxis(W, w), MakeAxis(H, h), {}, Divider(1), src.SharedRows(), &ShrinkKernelsInUse()};
  // A vertical sum is at most 255 × the vertical total.
  if (255ull * plan.ay.nTotal >= (1ull << 32)) return false;
  plan.hp = MakeHorizontalPlan(W, C, w, plan.ax, plan.ay);
  if (Fits32(plan.hp.nTotal)) plan.div = Divider(static_cast<uint32_t>(plan.hp.nTotal));

  const uint64_t cbSource = static_cast<uint64_t>(W) * H * C;
  const int nThreads = (src.SharedRows() && dst.AnyOrder()) ? SharedThreadsFor(cbSource, h) : 1;
  if (nThreads <= 1) {
    BandScratch s(plan);
    if (!s.Ok()) return false;
    ShrinkRows(plan, src, dst, s, 0, h);
    return true;
  }
  // Every thread takes pieces until none is left; one without scratch takes none, and
  // the rows are all made as long as one thread had its scratch.
  std::atomic<int> next{0}, made{0};
  RunShared(nThreads, [&](int) {
    try {
      BandScratch s(plan);
      if (!s.Ok()) return;
      for (int r0, r1; TakePiece(next, h, nThreads, &r0, &r1);) {
        ShrinkRows(plan, src, dst, s, r0, r1);
        made.fetch_add(r1 - r0);
      }
    } catch (const std::bad_alloc&) {
    }
  });
  return made.load() == h;
}

}  // namespace q32
