// wphost: the reference host. Loads wallpaper.dll by name, exactly as an image-editing
// host does, and drives SetWallPaper from the command line (wphost --help).
#include <windows.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "boxes.h"
#include "codepage.h"
#include "dialogwatch.h"
#include "errrecords.h"
#include "hostimage.h"
#include "hostwindow.h"
#include "layout_block.h"
#include "loader.h"
#include "options.h"
#include "owned_handle.h"
#include "panelhost.h"
#include "placement.h"
#include "q32base.h"
#include "q32base_testing.h"
#include "q32comm_testing.h"
#include "reasons.h"
#include "report.h"
#include "unseen_screen.h"
#include "version.h"
#include "wallpaper_plugin.h"

namespace {

// Results 1, 0 and -1 of SetWallPaper become 0, 1 and 2. The value 3 means the host gave up before
// making the call, and 64 that the command line was not understood.
enum {
  EXIT_RESULT_1 = 0,
  EXIT_RESULT_0 = 1,
  EXIT_RESULT_MINUS_1 = 2,
  EXIT_HOST_FAILED = 3,
  EXIT_USAGE = 64,
};

// Removal is named only for result 1, where bClear is tested before nOp. Result 0 reads as
// "cancelled" for the two operations that show a dialog, and as plain "nothing done" for the rest.
const char* ResultWords(int nResult, int nOp, bool bClear) {
  switch (nResult) {
    case 1:
      if (bClear) return "done: the wallpaper was removed";
      return nOp == WPOP_DIALOG ? "done: the settings were chosen" : "done: applied";
    case 0:
      return nOp == WPOP_DIALOG || nOp == WPOP_DIALOGAPPLY ? "nothing done: cancelled"
                                                            : "nothing done";
    case -1:
      return "failed";
    default:
      return "unexpected result";
  }
}

// A result outside 1, 0 and -1 also counts as a failure and gives 2.
int ExitStatusFor(int nResult) {
  switch (nResult) {
    case 1: return EXIT_RESULT_1;
    case 0: return EXIT_RESULT_0;
    default: return EXIT_RESULT_MINUS_1;
  }
}

// Why a call that returned 1 removed the wallpaper instead of applying a user-placed
// image, which the module does, writing no file, when nothing of the image lies on the
// screen; "" when it applied. Judged by what the call left (no file written, no wallpaper
// named); the where is the host's own finding from the image's size and the screen's.
std::string WhyRemoved(int nOp, int nMode, const WALLPAPERLAYOUT* pLayout, HBUF32 hBuffer,
                       const std::string& ansiImage, const WallFileSnapshot& wallFiles) {
  if ((nOp != WPOP_APPLY && nOp != WPOP_DIALOGAPPLY) || nMode != WPMODE_USER ||
      wallFiles.Changed() || DesktopNamesWallPaper())
    return "";
  SIZE image = {};
  bool bSized;
  if (hBuffer) {
    int cx = 0, cy = 0, nBytes = 0;
    bSized = buf32GetWHU(hBuffer, &cx, &cy, &nBytes) != 0;
    image = {cx, cy};
  } else {
    bSized = ImageSizeOf(ansiImage.c_str(), &image);
  }
  const std::string where =
      bSized && pLayout ? OffScreenReason(image.cx, image.cy, pLayout->nOffsetX, pLayout->nOffsetY,
                                          PhysicalScreenSize())
                        : "";
  if (where.empty())
    return "the module wrote no file and removed the wallpaper, as it does in user mode when "
           "nothing of the image lies on the screen";
  return where + ": nothing of it shows, so the module wrote no file and removed the wallpaper";
}

// Under Wine the virtual desktop that shows the wallpaper closes with its last program:
// --wait keeps wphost, and with it the desktop, until Enter.
void WaitForEnter() {
  std::printf("wphost: press Enter to end\n");
  std::fflush(stdout);
  // Anything typed before Enter is read and dropped. The test for EOF ends the wait when standard
  // input is closed or used up.
  for (int c = std::getchar(); c != EOF && c != '\n'; c = std::getchar()) {
  }
}

// "image: PATH", and the short form the module got instead when the code page cannot
// spell the path.
void PrintImage(const std::string& image, const std::string& ansiImage) {
  // Converting the ANSI path back shows which form was handed over: the same text means the code
  // page could spell the path.
  if (Utf8FromAnsi(ansiImage) == image) {
    std::printf("image: %s\n", image.c_str());
  } else {
    std::printf("image: %s (handed over as %s: the code page %s cannot spell its name)\n",
                image.c_str(), ansiImage.c_str(), AnsiCodePageName().c_str());
  }
}

int Run(const HostCommand& cmd) {
  const bool bClear = cmd.kind == CommandKind::kClear;
  // The module takes ANSI strings: a path the code page cannot spell goes as its short
  // form, a name it cannot spell not at all.
  std::string ansiImage, ansiName;
  if (!bClear) {
    std::string why = cmd.image.empty() ? "" : AnsiPathFor(cmd.image, &ansiImage);
    if (why.empty()) {
      why = AnsiNameFor(cmd.name, &ansiName);
      if (!why.empty()) why = "--name " + cmd.name + ": " + why;
    } else {
      why = cmd.image + ": " + why;
    }
    if (!why.empty()) {
      std::fprintf(stderr, "wphost: %s\n", why.c_str());
      return EXIT_HOST_FAILED;
    }
  }
  // A window that nobody can see or answer would keep wphost waiting for ever.
  const bool bWindow = cmd.kind == CommandKind::kPanel || cmd.kind == CommandKind::kDialog ||
                       cmd.nOp == WPOP_DIALOG || cmd.nOp == WPOP_DIALOGAPPLY;
  if (bWindow && !bClear) {
    const std::string unseen = UnseenScreenProblem();
    if (!unseen.empty()) {
      std::fprintf(stderr, "wphost: %s\n", unseen.c_str());
      return EXIT_HOST_FAILED;
    }
  }
  const COwnedLibrary module(LoadLibraryA("wallpaper.dll"));
  if (!module) {
    std::fprintf(stderr, "wphost: wallpaper.dll cannot be loaded (error %lu)\n", GetLastError());
    return EXIT_HOST_FAILED;
  }
  if (cmd.kind == CommandKind::kPanel) {
    auto pfnSetJX2WallPaper = ProcAddress<PFN_SETJX2WALLPAPER>(module.Get(), "SetJX2WallPaper");
    if (!pfnSetJX2WallPaper) {
      std::fprintf(stderr, "wphost: wallpaper.dll has no export SetJX2WallPaper\n");
      return EXIT_HOST_FAILED;
    }
    c32TestLogClear();
    const int nLiveBefore = q32TestLiveBuffers();
    int status;
    {
      std::optional<MessageBoxAnswerer> answerer;
      if (cmd.bAnswerBoxes) answerer.emplace();
      status = RunPanelHost(cmd, ansiImage, ansiName, pfnSetJX2WallPaper);
    }
    std::printf("live buffers: %d before the panel, %d after\n", nLiveBefore, q32TestLiveBuffers());
    PrintErrorRecords(ErrorRecordsSince(0));
    return status;
  }
  auto pfnSetWallPaper = ProcAddress<PFN_SETWALLPAPER>(module.Get(), "SetWallPaper");
  if (!pfnSetWallPaper) {
    std::fprintf(stderr, "wphost: wallpaper.dll has no export SetWallPaper\n");
    return EXIT_HOST_FAILED;
  }

  c32TestLogClear();
  HostImage image;
  if (!bClear && cmd.bBuffer) {
    const std::string problem = image.Read(ansiImage.c_str());
    if (!problem.empty()) {
      std::fprintf(stderr, "wphost: %s: %s\n", cmd.image.c_str(), problem.c_str());
      PrintErrorRecords(ErrorRecordsSince(0));
      return EXIT_HOST_FAILED;
    }
  }

  // The layout block of the record: movable global memory, which the host owns and frees.
  const COwnedGlobal layout(hostcall::NewLayoutBlock(cmd.wFlip, cmd.nOffsetX, cmd.nOffsetY));
  if (!layout) {
    std::fprintf(stderr, "wphost: no memory for the layout block\n");
    return EXIT_HOST_FAILED;
  }
  char szPrevPaper[MAX_PATH] = "";
  WALLPAPERPARAMS params = {};
  params.pszPrevPaper = szPrevPaper;
  params.cbPrevPaper = sizeof szPrevPaper;
  params.nPrevTile = 0;  // stays 0 when the module reports nothing
  params.nMode = cmd.nMode;
  params.bFit = cmd.bFit;
  params.hLayout = layout.Get();

  const WallFileSnapshot wallFiles(ansiName);
  // Counted with the host's own buffer already read: equal counts mean the call kept none.
  const int nLiveBefore = q32TestLiveBuffers();

  // The dialog's owner, as a host's main window is.
  std::optional<HostWindow> owner;
  if (cmd.kind == CommandKind::kDialog) {
    owner.emplace(320, 200);
    if (!owner->Window()) {
      std::fprintf(stderr, "wphost: the host window cannot be made\n");
      return EXIT_HOST_FAILED;
    }
  }
  const HWND hOwner = owner ? owner->Window() : nullptr;

  if (bClear) {
    std::printf("call: SetWallPaper without an image\n");
  } else {
    std::printf("call: SetWallPaper %s, op %d (%s), mode %s, fit %s, flip %s, offset %d,%d, name %s\n",
                cmd.bBuffer ? "with a host buffer read from" : "with the file", cmd.nOp,
                OpName(cmd.nOp), ModeName(cmd.nMode), cmd.bFit ? "on" : "off", FlipName(cmd.wFlip),
                cmd.nOffsetX, cmd.nOffsetY, cmd.name.c_str());
    PrintImage(cmd.image, ansiImage);
    if (hOwner) std::printf("owner: the host window %p\n", static_cast<void*>(hOwner));
  }
  std::fflush(stdout);

  int nResult;
  {
    std::optional<MessageBoxAnswerer> answerer;
    if (cmd.bAnswerBoxes) answerer.emplace();
    std::optional<DialogWatch> watch;
    if (cmd.kind == CommandKind::kDialog) watch.emplace(cmd.statusFile);
    if (bClear) {
      nResult = pfnSetWallPaper(nullptr, nullptr, 0, nullptr, WPOP_APPLY, nullptr, &params);
    } else {
      const bool buffer = cmd.bBuffer;
      nResult = pfnSetWallPaper(hOwner, buffer ? nullptr : ansiImage.c_str(),
                                buffer ? image.Buffer() : 0, buffer ? image.Palette() : nullptr,
                                cmd.nOp, ansiName.c_str(), &params);
    }
  }

  WALLPAPERLAYOUT after = {};
  const bool haveLayout = !bClear && hostcall::ReadLayoutBlock(params.hLayout, &after);
  const std::string removed =
      nResult == 1 && !bClear
          ? WhyRemoved(cmd.nOp, params.nMode, haveLayout ? &after : nullptr,
                       cmd.bBuffer ? image.Buffer() : 0, ansiImage, wallFiles)
          : "";
  std::printf("result: %d (%s)\n", nResult,
              ResultWords(nResult, cmd.nOp, bClear || !removed.empty()));
  if (!removed.empty()) std::printf("reason: %s\n", removed.c_str());
  // The call's records: finding the reason may read the file again, which can add more.
  const std::vector<C32ERRRECORD> records = ErrorRecordsSince(0);
  if (nResult == -1 && !bClear) {
    FailedCall failed;
    failed.name = ansiName;
    if (!cmd.bBuffer) failed.imagePath = ansiImage;
    if (cmd.nOp == WPOP_DIALOG || cmd.nOp == WPOP_DIALOGAPPLY) failed.kind = FailedCall::kDialog;
    failed.records = records;
    std::printf("reason: %s\n", WhyItFailed(failed).c_str());
  }
  if (params.nPrevTile == 0) {
    std::printf("previous wallpaper: not reported\n");
  } else {
    std::printf("previous wallpaper: \"%s\"\n", Utf8FromAnsi(szPrevPaper).c_str());
    std::printf("previous tiling: %d (%s)\n", params.nPrevTile,
                params.nPrevTile == WPMODE_TILE ? "tile" : "center");
  }
  if (!bClear) {
    std::printf("record now: mode %s, fit %s, flip %s, offset %d,%d\n", ModeName(params.nMode),
                params.bFit ? "on" : "off", haveLayout ? FlipName(after.wFlip) : "none",
                haveLayout ? after.nOffsetX : 0, haveLayout ? after.nOffsetY : 0);
    // A block the module made for the record belongs to the host as well.
    const COwnedGlobal madeByModule(params.hLayout != layout.Get() ? params.hLayout : nullptr);
  }

  if (bClear) {
    PrintNothingWritten();
  } else {
    wallFiles.PrintWritten();
  }
  PrintDesktopNow();

  if (!bClear && cmd.bBuffer) {
    // The buffer and palette are lent: they must come back usable whatever the result.
    const bool live = buf32GetInfo(image.Buffer(), nullptr) != 0;
    std::printf("host buffer: %s\n", live ? "still live" : "RELEASED BY THE MODULE");
  }
  std::printf("live buffers: %d before the call, %d after\n", nLiveBefore, q32TestLiveBuffers());
  PrintErrorRecords(records);
  if (cmd.bWait) WaitForEnter();
  return ExitStatusFor(nResult);
}

}  // namespace

// The command line is settled before the module is touched: version, usage errors and help return
// without loading it.
int main() {
  // What wphost prints is UTF-8; a Windows console shows it so once told.
  SetConsoleOutputCP(CP_UTF8);
  const std::vector<std::string> args = Utf8Arguments();
  // Recognized only as the sole argument; in any other combination it goes to ParseCommand like
  // the rest.
  if (args.size() == 1 && args[0] == "--version") return PrintVersion();
  HostCommand cmd;
  const std::string problem = ParseCommand(args, &cmd);
  if (!problem.empty()) {
    std::fprintf(stderr, "wphost: %s (wphost --help lists the commands)\n", problem.c_str());
    return EXIT_USAGE;
  }
  if (cmd.kind == CommandKind::kHelp) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  const int status = Run(cmd);
  std::fflush(stdout);
  return status;
}
