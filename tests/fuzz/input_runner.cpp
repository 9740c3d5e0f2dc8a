#include "input_runner.h"

#include <random>

#include "compose.h"
#include "file_check.h"
#include "host_inputs.h"
#include "mutate.h"
#include "picture.h"
#include "q32comm_testing.h"
#include "testenv.h"

namespace fuzz {

const char* const kKindKeys[kKinds] = {"file", "buffer", "panel_file", "panel_buffer"};

namespace {

// Files most often; the panel least, as each of its inputs paints a preview (some 80 ms
// here against 6 ms for a file through SetWallPaper).
Kind DrawKind(std::mt19937& rng) {
  const unsigned r = rng() % 20;
  if (r < 11) return kFile;
  if (r < 17) return kBuffer;
  if (r < 19) return kPanelFile;
  return kPanelBuffer;
}

// What a name's path held before the call, to tell whether the call changed it.
struct PathState {
  DWORD dwAttributes = INVALID_FILE_ATTRIBUTES;
  std::vector<BYTE> head;  // the first bytes of a file

  static PathState Of(const std::string& path, const std::string& name) {
    PathState s;
    // A device's path would open the device, which may wait for ever.
    if (IsDeviceName(name)) return s;
    s.dwAttributes = GetFileAttributesA(path.c_str());
    if (s.dwAttributes != INVALID_FILE_ATTRIBUTES && !(s.dwAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
      s.head = testenv::ReadBytes(path);
      if (s.head.size() > 64) s.head.resize(64);
    }
    return s;
  }
  bool operator==(const PathState& o) const { return dwAttributes == o.dwAttributes && head == o.head; }
};

// The results the interface promises: a set of them.
struct Promise {
  bool bOne = false, bMinusOne = false, bZero = false;
  bool Holds(int r) const { return (r == 1 && bOne) || (r == -1 && bMinusOne) || (r == 0 && bZero); }
  std::string Text() const {
    std::string s;
    for (const auto& [b, t] : {std::pair{bOne, "1"}, std::pair{bMinusOne, "-1"}, std::pair{bZero, "0"}})
      if (b) s += (s.empty() ? "" : " or ") + std::string(t);
    return s;
  }
};

// bLiveBuffer: a live buffer of the host's; bFile: a file, which may be damaged. An
// image that is neither is a stale or made-up handle.
Promise Promised(const Request& rq, bool bImage, bool bLiveBuffer, bool bFile, bool bColourOnly) {
  Promise p;
  if (rq.kind == Request::kPanelWithoutHost) {
    p.bMinusOne = true;
  } else if (!bImage) {
    p.bOne = true;  // whatever the operation, the name and the record
  } else if (rq.kind == Request::kNoRecord) {
    p.bMinusOne = true;
  } else if (rq.kind == Request::kOtherOp) {
    // The image is still read: an image that cannot be attached may fail the call.
    p.bZero = true;
    p.bMinusOne = !bLiveBuffer;
  } else if (rq.name.bNull || (rq.name.bRefused && !rq.name.bUndefined)) {
    p.bMinusOne = true;
  } else if (rq.name.bUndefined || bFile) {
    p.bOne = p.bMinusOne = true;  // a name the rules leave open, a file that may be damaged
  } else if (bLiveBuffer) {
    p.bOne = true;
  } else {
    // A stale handle fails before anything is written; colour only writes nothing, and
    // the interface leaves open whether it looks at the buffer at all.
    p.bMinusOne = true;
    p.bOne = bColourOnly;
  }
  return p;
}

}  // namespace

Outcome InputRunner::Run(long n, CallTally* pTally) {
  std::mt19937 rng(static_cast<unsigned>(n) * 2654435761u + 12345u);
  Outcome out;
  out.kind = DrawKind(rng);
  const Kind kind = out.kind;
  HostImage image;
  std::string what;
  if (kind == kFile || kind == kPanelFile) {
    out.nSeed = rng() % m_seeds.size();
    const Seed& seed = m_seeds[out.nSeed];
    const std::vector<BYTE> input = Mutate(seed.bytes, seed.ext, rng, &what);
    m_current.file = m_outDir + "\\current." + seed.ext;
    m_current.note = "input " + std::to_string(n) + ", " + kKindKeys[kind] + " from " + seed.name + ": " + what;
    testenv::WriteBytes(m_current.file, input);
  } else {
    image.Make(rng, &what);
    m_current.file.clear();
    m_current.note = "input " + std::to_string(n) + ", " + kKindKeys[kind] + ": " + what;
  }

  if (kind == kPanelFile || kind == kPanelBuffer) {
    testenv::WriteText(m_outDir + "\\current.txt", m_current.note + "\n");
    const LPARAM lParam = kind == kPanelFile ? reinterpret_cast<LPARAM>(m_current.file.c_str())
                                             : static_cast<LPARAM>(image.Handle());
    // Now and then the host takes its buffer back while the panel still shows it.
    const bool bEarlyRelease = kind == kPanelBuffer && rng() % 8 == 0;
    if (bEarlyRelease) m_current.note += " (released while shown)";
    bool bAlive = m_panel.SetImage(kind == kPanelBuffer, lParam);
    if (bEarlyRelease) image.Release();
    // The panel without an image holds nothing of the last one.
    bAlive = bAlive && m_panel.SetImage(false, 0);
    out.nResult = bAlive ? 1 : 0;
    if (!bAlive) out.problems += "the panel is gone; ";
    return out;
  }

  HostCall call(rng);
  const Request rq = DrawRequest(rng, m_folder, kEverydayName);
  ++pTally->anRequests[rq.kind];
  m_current.note += " (" + call.what + "; " + rq.what + ")";
  testenv::WriteText(m_outDir + "\\current.txt", m_current.note + "\n");
  const bool bImage = rq.kind != Request::kNoImage && (kind == kFile || image.Handle() != 0);
  const bool bApply = rq.kind == Request::kApply;
  const bool bEdge = bApply && rq.name.why != "everyday";
  if (bEdge) {
    ++pTally->nEdgeNames;
    if (rq.name.bRefused) ++pTally->nRefusedNames;
  }
  const std::string wallPath = PathBeside(m_folder, rq.name.name);
  const PathState before = PathState::Of(wallPath, rq.name.name);
  // A buffer's file is judged as this call writes it, so the one before goes first.
  std::optional<oracle::HostPixels> pixels;
  const bool bJudgeFile = kind == kBuffer && bApply && image.Live() && !rq.name.bRefused && !rq.name.bUndefined;
  if (bJudgeFile) {
    pixels = oracle::ReadHost(image.Handle(), image.Palette());
    DeleteFileA(wallPath.c_str());
  }

  const char* pszFile = kind == kFile && bImage ? m_current.file.c_str() : nullptr;
  const HBUF32 hBuf = bImage ? image.Handle() : 0;
  const char* pszName = rq.name.bNull ? nullptr : rq.name.name.c_str();
  c32TestLogClear();
  int r = 0;
  if (rq.kind == Request::kPanelWithoutHost) {
    const HWND hUntouched = reinterpret_cast<HWND>(static_cast<ULONG_PTR>(0x5A5A));
    WALLPAPERPANELINFO info = {hUntouched, GetModuleHandleA(nullptr)};
    r = m_module.pSetJX2WallPaper(nullptr, pszFile, hBuf, pszName, &call.params, &info);
    if (info.hWndPanel != hUntouched) {
      out.problems += "SetJX2WallPaper without a host window wrote hWndPanel; ";
      if (IsWindow(info.hWndPanel)) DestroyWindow(info.hWndPanel);
    }
  } else {
    WALLPAPERPARAMS* pParams = rq.kind == Request::kNoRecord ? nullptr : &call.params;
    r = m_module.pSetWallPaper(nullptr, pszFile, hBuf, image.Palette(), rq.nOp, pszName, pParams);
  }
  out.nResult = r;

  const Promise promise = Promised(rq, bImage, image.Live(), kind == kFile, call.params.nMode == WPMODE_COLORONLY);
  if (!promise.Holds(r)) {
    out.bBadResult = true;
    ++pTally->nWrongResults;
    out.problems += "result " + std::to_string(r) + " where the interface gives " + promise.Text() + "; ";
  }
  if (bImage && rq.kind == Request::kApply && (rq.name.bRefused || rq.name.bNull) && !rq.name.bUndefined) {
    std::string wrong;
    if (c32TestLogCount() != 0) wrong += "an error record, ";
    if (!rq.name.bNull && !(PathState::Of(wallPath, rq.name.name) == before)) wrong += "its path changed, ";
    if (!wrong.empty()) {
      ++pTally->nNameFaults;
      out.problems += "the refused name \"" + rq.name.name + "\" left " + wrong.substr(0, wrong.size() - 2) + "; ";
    }
  }
  if (!bImage && r == 1) {
    // Without an image the desktop loses its wallpaper.
    oracle::Expected none;
    none.bFile = false;
    none.noFile = "no image";
    const std::string desk = oracle::CheckDesktop(none, call.params.nMode, wallPath);
    if (!desk.empty()) {
      ++pTally->nFileFaults;
      out.problems += desk + "; ";
    }
  }
  const bool bWrites = call.params.nMode != WPMODE_COLORONLY && call.params.nMode != WPMODE_USER;
  if (bImage && bApply && r == 1 && !rq.name.bRefused && bWrites && !testenv::FileExists(wallPath)) {
    ++pTally->nFileFaults;
    out.problems += "result 1 but no file at " + wallPath + "; ";
  } else if (pixels && r == 1) {
    const std::string wrong = CheckWrittenFile(*pixels, call, wallPath, &pTally->written);
    if (!wrong.empty()) {
      ++pTally->nFileFaults;
      out.problems += wrong;
    }
  }
  if (kind == kBuffer && image.Live()) {
    const std::optional<oracle::HostPixels> after = oracle::ReadHost(image.Handle(), nullptr);
    if (pixels && (!after || after->rows != pixels->rows)) {
      ++pTally->nBufferChanged;
      out.problems += "the call changed the host's buffer; ";
    }
  }
  // A name of the edges that this call wrote goes again; the everyday file stays.
  if (bEdge && !rq.name.bWasThere && !rq.name.bNull) DeleteFileA(wallPath.c_str());
  return out;
}

}  // namespace fuzz
