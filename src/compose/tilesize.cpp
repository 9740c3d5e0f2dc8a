// The tile size that "Fit in window" gives a tiled image: a divisor of the screen
// dimension with no prime factor but 2, 3 and 5, the one nearest to the image's size.
#include <algorithm>
#include <functional>

#include "platform/scratch.h"
#include "q32comm.h"
#include "wallpaper/wallpaper.h"

namespace {
// Where FitTileSize reports its one failure.
constexpr int kRoutineFitTileSize = 30;

int CountFactor(int& nRest, int nFactor) {
  int n = 0;
  while (nRest % nFactor == 0) {
    nRest /= nFactor;
    ++n;
  }
  return n;
}
}  // namespace

int CWallPaper::FitTileSize(int nSize, int nScreen) {
  if (nSize <= 1) return 1;
  if (nSize >= nScreen) return nScreen;

  int nRest = nScreen;  // nScreen > nSize >= 2 here, so the divisions end
  const int e2 = CountFactor(nRest, 2);
  const int e3 = CountFactor(nRest, 3);
  const int e5 = CountFactor(nRest, 5);
  const int nCount = (e2 + 1) * (e3 + 1) * (e5 + 1);

  CScratch list(sizeof(int) * static_cast<size_t>(nCount));
  if (!list.Data()) {
    c32SetDLLErrInfo(0, ERR_NOMEMORY, 0, UNIT_COMPOSE, kRoutineFitTileSize, 1);
    throw -1;
  }
  int* const pCand = reinterpret_cast<int*>(list.Data());
  int n = 0;
  for (int i = 0, p2 = 1; i <= e2; ++i, p2 *= 2)
    for (int j = 0, p3 = p2; j <= e3; ++j, p3 *= 3)
      for (int k = 0, p5 = p3; k <= e5; ++k, p5 *= 5) pCand[n++] = p5;
  std::sort(pCand, pCand + nCount, std::greater<int>());

  // 1 is always a candidate and nSize >= 2, so "below" exists.
  int iBelow = 0;
  while (pCand[iBelow] > nSize) ++iBelow;
  const int nBelow = pCand[iBelow];
  if (iBelow == 0) return nBelow;  // nothing above: the screen has another prime factor
  const int nAbove = pCand[iBelow - 1];
  // A tie goes to the smaller tile.
  return (nSize - nBelow > nAbove - nSize) ? nAbove : nBelow;
}
