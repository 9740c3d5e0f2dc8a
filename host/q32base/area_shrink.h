// Internal to q32Base: shrinking by exact area averages.
#pragma once
#include "resample_core.h"

namespace q32 {

// Scales a W × H image of C channels (1 to 4) down to w × h (w ≤ W, h ≤ H): each output
// pixel the coverage-weighted mean of the source pixels under it, rounded. A large source
// whose rows and sink allow it is shared among threads, each making whole output rows,
// so the bytes are the same whatever the number of threads. False when scratch memory
// runs out or a side is too large for exact weights.
bool AreaShrink(RowSource& src, int W, int H, int C, RowSink& dst, int w, int h);

}  // namespace q32
