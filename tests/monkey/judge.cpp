/*
 * Judges what one apply left in the wallpaper file and on the desktop. Check asks the image for
 * pixels had apart from the module and, given them, composes the expected result and holds the
 * file and the desktop against it. Without them, or when the composer expects a file but cannot
 * vouch for its pixels, LoneFile repeats the settings in a call of its own and the two files are
 * compared byte by byte. Findings add up in one string, so a single check can report several.
 */
#include "judge.h"

#include <cstring>

#include "file_check.h"
#include "layout_block.h"
#include "testenv.h"
#include "wallpaper_plugin.h"

namespace monkey {
namespace {

constexpr char kLoneName[] = "wp-monkey-lone.bmp";

std::vector<BYTE> BytesAt(const std::string& path) {
  return testenv::FileExists(path) ? testenv::ReadBytes(path) : std::vector<BYTE>();
}

}  // namespace

// Width, height and depth are read at offsets 18, 22 and 28; the depth ends at byte 29, hence the
// minimum of 30.
std::string Shape(const std::vector<BYTE>& bmp) {
  if (bmp.empty()) return "no file";
  if (bmp.size() < 30) return std::to_string(bmp.size()) + " bytes";
  int32_t w = 0, h = 0;
  uint16_t bits = 0;
  std::memcpy(&w, &bmp[18], 4);
  std::memcpy(&h, &bmp[22], 4);
  std::memcpy(&bits, &bmp[28], 2);
  return std::to_string(w) + " x " + std::to_string(h) + ", " + std::to_string(bits) + " bits";
}

std::vector<BYTE> Judge::LoneFile(const LentImage& image, bool bPalette, const oracle::Settings& s,
                                  int* pnResult) const {
  const std::string path = PathOf(kLoneName);
  // A file left from before would pass for this call's output if the call wrote none.
  DeleteFileA(path.c_str());
  HGLOBAL hLayout = hostcall::NewLayoutBlock(s.wFlip, static_cast<int>(s.nX), static_cast<int>(s.nY));
  char szPrev[MAX_PATH] = "";
  WALLPAPERPARAMS params = {0, szPrev, sizeof szPrev, 0, s.nMode, s.bFit, hLayout};
  *pnResult = m_module.pSetWallPaper(nullptr, image.Path(), image.Buffer(), bPalette ? image.Palette() : nullptr,
                                     WPOP_APPLY, kLoneName, &params);
  GlobalFree(hLayout);
  std::vector<BYTE> bytes = BytesAt(path);
  DeleteFileA(path.c_str());
  return bytes;
}

std::string Judge::Check(const LentImage& image, bool bPalette, const oracle::Settings& s, const std::string& wallName,
                         JudgeTally* pTally) const {
  const std::string path = PathOf(wallName);
  // Each problem must end in "; ": Session::JudgeWritten cuts the last two characters.
  std::string problems;
  // Stays true when there are no independent pixels, which leaves the lone call as the only check.
  bool bLone = true;
  if (const std::optional<oracle::HostPixels> source = image.Independent(bPalette)) {
    const oracle::Expected e = oracle::Compose(*source, s, oracle::PhysicalScreen(), oracle::CurrentBackdrop());
    const oracle::FileVerdict verdict = oracle::CheckFile(e, path);
    if (!verdict.problem.empty()) problems += "the file: " + verdict.problem + "; ";
    const std::string desk = oracle::CheckDesktop(e, s.nMode, path);
    if (!desk.empty()) problems += desk + "; ";
    bLone = e.bFile && !e.bPixels;
    if (!e.bFile)
      ++pTally->nNoFile;
    else if (bLone)
      ++pTally->nSizeAndLone;
    else {
      ++pTally->nComposed;
      ++pTally->anComposed[s.nMode == WPMODE_TILE ? 1 : s.nMode == WPMODE_USER ? 2 : 0];
    }
    if (e.bAveraged) {
      ++pTally->nAveraged;
      pTally->nValues += verdict.nValues;
      pTally->nOneOff += verdict.nOneOff;
    }
  } else {
    ++pTally->nLoneOnly;
  }
  if (bLone) {
    // Two empty results compare equal, so settings for which neither call writes a file pass.
    const std::vector<BYTE> written = BytesAt(path);
    int nLone = 0;
    const std::vector<BYTE> lone = LoneFile(image, bPalette, s, &nLone);
    if (nLone != 1)
      problems += "the lone call gave " + std::to_string(nLone) + "; ";
    else if (written != lone)
      problems += "the file (" + Shape(written) + ") differs from a lone call's (" + Shape(lone) + "); ";
  }
  return problems;
}

}  // namespace monkey
