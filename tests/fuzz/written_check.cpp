#include "written_check.h"

#include <algorithm>
#include <cstdlib>

#include "compose.h"
#include "file_check.h"

namespace fuzz {
namespace {

// The offsets that the dialogs' fields take. Beyond them, or beyond the screen's own size
// where that is smaller, the module may apply an offset as given or bring it into a
// range first: the placement is not judged there.
constexpr long long kFieldRange = 2000;

bool PlacementJudged(const HostCall& call, const oracle::Screen& screen) {
  const long long nMostX = std::min<long long>(kFieldRange, screen.cx);
  const long long nMostY = std::min<long long>(kFieldRange, screen.cy);
  return std::llabs(call.nX) <= nMostX && std::llabs(call.nY) <= nMostY;
}

}  // namespace

std::string CheckWrittenFile(const oracle::HostPixels& px, const HostCall& call, const std::string& wallPath,
                             WrittenTally* pTally) {
  const int nMode = call.params.nMode;
  const oracle::Screen screen = oracle::PhysicalScreen();
  if (call.layout == HostCall::kShortBlock || (nMode == WPMODE_USER && !PlacementJudged(call, screen))) {
    ++pTally->nSkipped;
    return "";
  }
  oracle::Settings settings;
  settings.nMode = nMode;
  settings.bFit = call.params.bFit != 0;
  settings.wFlip = call.wFlip;
  settings.nX = call.nX;
  settings.nY = call.nY;
  const oracle::Expected e = oracle::Compose(px, settings, screen, oracle::CurrentBackdrop());
  const oracle::FileVerdict verdict = oracle::CheckFile(e, wallPath);
  if (!e.bFile)
    ++pTally->nNoFile;
  else if (!e.bPixels)
    ++pTally->nSizeOnly;
  else
    ++pTally->nPixels;
  if (e.bAveraged) {
    ++pTally->nAveraged;
    pTally->nValues += verdict.nValues;
    pTally->nOneOff += verdict.nOneOff;
  }
  std::string problems;
  if (!verdict.problem.empty()) problems += "file: " + verdict.problem + "; ";
  const std::string desk = oracle::CheckDesktop(e, nMode, wallPath);
  if (!desk.empty()) problems += desk + "; ";
  return problems;
}

}  // namespace fuzz
