#include "written_check.h"

#include <cstdlib>

#include "compose.h"
#include "file_check.h"

namespace fuzz {
namespace {

// The offsets that the dialogs' fields take. Beyond them the module may apply an offset
// as given or bring it into a range first: the placement is not judged there.
constexpr int kFieldRange = 2000;

}  // namespace

std::string CheckWrittenFile(const oracle::HostPixels& px, const HostCall& call, const std::string& wallPath,
                             WrittenTally* pTally) {
  const int nMode = call.params.nMode;
  if (call.layout == HostCall::kShortBlock ||
      (nMode == WPMODE_USER && (std::abs(static_cast<long long>(call.nX)) > kFieldRange ||
                                std::abs(static_cast<long long>(call.nY)) > kFieldRange))) {
    ++pTally->nSkipped;
    return "";
  }
  oracle::Settings settings;
  settings.nMode = nMode;
  settings.bFit = call.params.bFit != 0;
  settings.wFlip = call.wFlip;
  settings.nX = call.nX;
  settings.nY = call.nY;
  const oracle::Expected e = oracle::Compose(px, settings, oracle::PhysicalScreen(), oracle::CurrentBackdrop());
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
