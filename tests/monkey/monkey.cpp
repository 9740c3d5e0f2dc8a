// A lasting probe of the module's Wallpaper dialog and embedded panel, behind
// scripts/monkey: sessions one after another, each opening the dialog (SetWallPaper
// with WPOP_DIALOGAPPLY) or the panel (SetJX2WallPaper in a host window of this
// program) on an image given by path or by host buffer, then random real input (clicks
// anywhere, presses on controls, keys, typing), new images for the panel and system
// colour changes. After every action the window must answer within a bound and any box
// must be one the dialogs show for a field (it is answered); at each OK and Apply the
// record, the desktop settings and the written file must agree with what the controls
// showed: the file as an independent composer makes it for those settings (or, where that
// composer cannot have the image or its pixels, as a lone SetWallPaper call writes it);
// after each session no buffer, file block, temporary, handle, heap or GDI object may be
// left. The wallpaper folder is the one the module writes into from this process: the
// Windows directory, or the per-user folder when that is not the process's to write.
//
//   monkey_dialogs OUTDIR IMAGEDIR SECONDS SEED         random sessions
//   monkey_dialogs OUTDIR IMAGEDIR --replay FILE        one saved session again
//
// Each session is written to OUTDIR\current.txt line by line before its actions are
// done; a session that fails is kept under OUTDIR\failures\ and can be replayed. The
// counts go to OUTDIR\stats.txt after every session.
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "actions.h"
#include "dialog_driver.h"
#include "hostimage.h"
#include "judge.h"
#include "layout_block.h"
#include "lent_image.h"
#include "q32base.h"
#include "q32base_testing.h"
#include "q32comm.h"
#include "q32file_testing.h"
#include "shown.h"
#include "support/box_watch.h"
#include "support/dir_listing.h"
#include "support/module.h"
#include "support/process_counts.h"
#include "support/temp_files.h"
#include "testenv.h"
#include "panel_host.h"
#include "resources/resource.h"
#include "wall_folder.h"
#include "wallpaper_plugin.h"

namespace {

// Exit statuses for scripts/monkey.
enum { EXIT_DONE = 0, EXIT_FAILED = 1, EXIT_USAGE = 64, EXIT_SETUP = 65, EXIT_HANG = 97, EXIT_CRASH = 98 };

constexpr char kWallName[] = "wp-monkey.bmp";
// The offsets that the dialogs' fields take, as their up-down controls hold it once the
// window is open; a number beyond them is refused with a box. The interface's range
// stands until a window has shown its own.
struct FieldRange {
  int nLow = -2000, nHigh = 2000;
};
FieldRange g_range;
// A window that does not answer within this is hung: an apply of the largest images
// here takes under a second.
constexpr DWORD kAnswerMs = 10000;
constexpr int kMaxActions = 60;
// Sessions before growth of handles, heap and GDI objects counts.
constexpr int kWarmUpSessions = 3;
// Repeats of a session that grew the process, each of which must grow it again for a leak.
constexpr int kLeakRepeats = 2;
constexpr uint64_t kHeapSlack = 512u << 10;
constexpr UINT WM_APP_ENDSESSION = WM_APP + 1;
constexpr char kRangeBoxStart[] = "The value must be between (";
const int kColourIndexes[] = {COLOR_BACKGROUND, COLOR_WINDOWTEXT, COLOR_BTNFACE, COLOR_WINDOW};

struct Stats {
  long nSessions = 0, nDialogSessions = 0, nPanelSessions = 0;
  long nActions = 0, nImageChanges = 0, nColourChanges = 0;
  long nOk = 0, nCancel = 0, nApply = 0, nCompared = 0, nNotCompared = 0, nMismatches = 0;
  long nRefusedImages = 0, nDroppedImages = 0;
  monkey::JudgeTally judged;
  long nFieldBoxes = 0, nColourDialogs = 0, nOtherBoxes = 0, nLeaks = 0, nFailedSessions = 0, nReplayed = 0;
};
Stats g_stats;
std::string g_outDir;
std::string g_imageDir;
std::vector<std::string> g_imageFiles;
std::vector<std::string> g_bufferFiles;  // those that the host reads into a buffer
support::WallPaperModule g_module;
std::string g_windows;
oracle::WallFolder g_folder;
std::unique_ptr<monkey::Judge> g_judge;
std::string g_fieldTexts[2];  // the boxes the dialogs show for a field, but the range box

void WriteStats(const char* pszEnd);
void AppendLine(const std::string& path, const std::string& line);
std::string CurrentPath();

// Something did not answer: the session is noted and the process ends, for
// scripts/monkey to keep the session and go on.
[[noreturn]] void Hang(const std::string& why) {
  AppendLine(CurrentPath(), "# hang: " + why);
  WriteStats("hang");
  std::printf("hang: %s\n", why.c_str());
  std::fflush(stdout);
  TerminateProcess(GetCurrentProcess(), EXIT_HANG);
  for (;;) Sleep(1000);
}

// The last time an action was completed; a watch thread ends the process when none has
// been for long, whatever holds the driver up.
std::atomic<ULONGLONG> g_lastProgress{0};
constexpr ULONGLONG kNoProgressMs = 90000;

void WatchProgress() {
  for (;;) {
    Sleep(1000);
    const ULONGLONG last = g_lastProgress.load();
    if (last && GetTickCount64() - last > kNoProgressMs) Hang("no action completed for 90 s");
  }
}

void AppendLine(const std::string& path, const std::string& line) {
  std::ofstream out(path, std::ios::app | std::ios::binary);
  out << line << "\r\n";
}

void WriteStats(const char* pszEnd) {
  char text[2048];
  std::snprintf(text, sizeof text,
                "sessions=%ld\ndialog_sessions=%ld\npanel_sessions=%ld\nactions=%ld\nimage_changes=%ld\n"
                "colour_changes=%ld\nok=%ld\ncancel=%ld\napply=%ld\ncompared=%ld\nnot_compared=%ld\n"
                "mismatches=%ld\nfield_boxes=%ld\ncolour_dialogs=%ld\nother_boxes=%ld\nleaks=%ld\nfailed_sessions=%ld\n"
                "replayed=%ld\nrefused_images=%ld\ndropped_images=%ld\ncomposed=%ld\ncomposed_centre=%ld\n"
                "composed_tile=%ld\ncomposed_user=%ld\naveraged=%ld\n"
                "size_and_lone=%ld\nlone_only=%ld\nno_file=%ld\naveraged_values=%llu\naveraged_one_off=%llu\n"
                "folder=%s\nend=%s\n",
                g_stats.nSessions, g_stats.nDialogSessions, g_stats.nPanelSessions, g_stats.nActions,
                g_stats.nImageChanges, g_stats.nColourChanges, g_stats.nOk, g_stats.nCancel, g_stats.nApply,
                g_stats.nCompared, g_stats.nNotCompared, g_stats.nMismatches, g_stats.nFieldBoxes,
                g_stats.nColourDialogs, g_stats.nOtherBoxes, g_stats.nLeaks, g_stats.nFailedSessions, g_stats.nReplayed,
                g_stats.nRefusedImages, g_stats.nDroppedImages, g_stats.judged.nComposed, g_stats.judged.anComposed[0],
                g_stats.judged.anComposed[1], g_stats.judged.anComposed[2],
                g_stats.judged.nAveraged,
                g_stats.judged.nSizeAndLone, g_stats.judged.nLoneOnly, g_stats.judged.nNoFile,
                g_stats.judged.nValues, g_stats.judged.nOneOff, g_folder.bUserFolder ? "per-user" : "windows",
                pszEnd);
  testenv::WriteText(g_outDir + "\\stats.txt", text);
}

std::string CurrentPath() { return g_outDir + "\\current.txt"; }

LONG WINAPI OnCrash(EXCEPTION_POINTERS* pInfo) {
  char why[96];
  std::snprintf(why, sizeof why, "# crash: exception %08lX at %p",
                static_cast<unsigned long>(pInfo->ExceptionRecord->ExceptionCode),
                pInfo->ExceptionRecord->ExceptionAddress);
  AppendLine(CurrentPath(), why);
  WriteStats("crash");
  std::printf("%s\n", why + 2);
  std::fflush(stdout);
  TerminateProcess(GetCurrentProcess(), EXIT_CRASH);
  return EXCEPTION_EXECUTE_HANDLER;
}

// ---- Images ------------------------------------------------------------------------

// An image's description, as LentImage makes it.
std::string PickImage(std::mt19937& rng) {
  const unsigned r = rng() % 10;
  if (r < 4 && !g_imageFiles.empty()) return "path " + g_imageFiles[rng() % g_imageFiles.size()];
  if (r < 7 && !g_bufferFiles.empty()) return "buffer " + g_bufferFiles[rng() % g_bufferFiles.size()];
  static const int kDepths[] = {1, 8, 16, 24, 24, 32};
  const int nBits = kDepths[rng() % 6];
  // Half the made buffers are larger than the screen both ways, so that a fit shrinks them.
  const bool bLarge = rng() % 2 == 0;
  const unsigned w = bLarge ? 1024 + static_cast<unsigned>(rng() % 1600) : 1 + static_cast<unsigned>(rng() % 900);
  const unsigned h = bLarge ? 768 + static_cast<unsigned>(rng() % 1200) : 1 + static_cast<unsigned>(rng() % 700);
  char text[96];
  std::snprintf(text, sizeof text, "synth %d %u %u %u", nBits, w, h, static_cast<unsigned>(rng() % 1000));
  return text;
}

using monkey::LentImage;

// ---- The wallpaper file of a session ------------------------------------------------

std::vector<BYTE> FileBytes(const std::string& name) {
  const std::string path = oracle::PathBeside(g_folder, name);
  return testenv::FileExists(path) ? testenv::ReadBytes(path) : std::vector<BYTE>();
}

using monkey::Shape;

// The screen under a window as a 24-bit BMP file, for the account of a mismatch.
void SaveScreenOf(HWND hWnd, const std::string& path) {
  RECT rc;
  if (!GetWindowRect(hWnd, &rc)) return;
  const std::vector<uint32_t> px = gui::CaptureScreen(rc);
  const int w = rc.right - rc.left, h = rc.bottom - rc.top;
  const size_t stride = (static_cast<size_t>(w) * 3 + 3) & ~size_t(3);
  std::vector<BYTE> bmp(54 + stride * h, 0);
  const uint32_t total = static_cast<uint32_t>(bmp.size());
  bmp[0] = 'B';
  bmp[1] = 'M';
  std::memcpy(&bmp[2], &total, 4);
  const uint32_t fields[] = {54, 40, static_cast<uint32_t>(w), static_cast<uint32_t>(h)};
  std::memcpy(&bmp[10], fields, sizeof fields);
  bmp[26] = 1;
  bmp[28] = 24;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint32_t c = px[static_cast<size_t>(y) * w + x];
      BYTE* out = &bmp[54 + stride * (h - 1 - y) + 3 * x];
      out[0] = static_cast<BYTE>(c);
      out[1] = static_cast<BYTE>(c >> 8);
      out[2] = static_cast<BYTE>(c >> 16);
    }
  testenv::WriteBytes(path, bmp);
}

// What an OK or an Apply must have done when the controls showed s.
struct Expected {
  bool bRefused = false;   // a field's text is refused: nothing is applied
  bool bComparable = true; // the settings are known (no field that keeps an unknown value)
  int nX = 0, nY = 0;
};

Expected Expect(const monkey::Shown& s) {
  Expected e;
  if (s.nMode != WPMODE_USER) return e;
  for (const auto& [text, pn] : {std::pair{s.textX, &e.nX}, std::pair{s.textY, &e.nY}}) {
    const monkey::OffsetReading r = monkey::ReadOffset(text);
    if (r.kind == monkey::OffsetReading::kNotANumber ||
        (r.kind == monkey::OffsetReading::kNumber && (r.nValue < g_range.nLow || r.nValue > g_range.nHigh)))
      e.bRefused = true;
    else if (r.kind == monkey::OffsetReading::kKeepsValue)
      e.bComparable = false;
    else
      *pn = r.nValue;
  }
  return e;
}

// ---- A session -----------------------------------------------------------------------

struct SessionSpec {
  bool bPanel = false;
  std::string image;
  int nMode = WPMODE_CENTER;
  BOOL bFit = FALSE;
  WORD wFlip = 0;
  int nX = 0, nY = 0;
  unsigned seed = 0;
};

std::string FormatSpec(const SessionSpec& s) {
  char text[512];
  std::snprintf(text, sizeof text, "session %s mode=%d fit=%d flip=%u x=%d y=%d seed=%u image=%s",
                s.bPanel ? "panel" : "dialog", s.nMode, s.bFit, s.wFlip, s.nX, s.nY, s.seed, s.image.c_str());
  return text;
}

bool ParseSpec(const std::string& line, SessionSpec* pOut) {
  char kind[16] = "";
  unsigned flip = 0;
  if (std::sscanf(line.c_str(), "session %15s mode=%d fit=%d flip=%u x=%d y=%d seed=%u", kind, &pOut->nMode,
                  &pOut->bFit, &flip, &pOut->nX, &pOut->nY, &pOut->seed) != 7)
    return false;
  const size_t at = line.find("image=");
  if (at == std::string::npos) return false;
  pOut->image = line.substr(at + 6);
  pOut->bPanel = std::strcmp(kind, "panel") == 0;
  pOut->wFlip = static_cast<WORD>(flip);
  return true;
}

SessionSpec DrawSpec(unsigned seed) {
  std::mt19937 rng(seed);
  SessionSpec s;
  s.seed = seed;
  s.bPanel = rng() % 2 == 1;
  s.image = PickImage(rng);
  s.nMode = static_cast<int>(rng() % 4);
  s.bFit = static_cast<BOOL>(rng() % 2 == 0);
  s.wFlip = static_cast<WORD>((rng() & 1 ? WPFLIP_HORZ : 0) | (rng() & 1 ? WPFLIP_VERT : 0));
  s.nX = static_cast<int>(rng() % 1400) - 300;
  s.nY = static_cast<int>(rng() % 1000) - 200;
  return s;
}

// The host window of a session: the dialog's owner, or the panel's parent.
struct HostState {
  hostcall::PanelHostWindow* pWindow = nullptr;
  HWND hWnd = nullptr;
  HWND hPanel = nullptr;
  std::atomic<int> nQueries{0};
  monkey::Shown atQuery;  // what the panel showed when it asked before its Apply
};
HostState g_host;

// The panel embedded in the host window, or none; the host passes the system's broadcasts
// on to it.
void SetHostsPanel(HWND hPanel) {
  g_host.hPanel = hPanel;
  g_host.pWindow->Log().hPanel = hPanel;
}

// What the host does beyond the minimal host: it notes what the panel shows when it asks
// before its Apply, and ends the session's message loop when the panel closes.
void ActAsTheMonkeysHost(hostcall::PanelHostWindow& window) {
  window.OnQueryApply([] {
    // The panel asks before it writes: what it shows now is what it must apply.
    g_host.atQuery = monkey::ReadShown(g_host.hPanel, true);
    DeleteFileA(oracle::PathBeside(g_folder, kWallName).c_str());
    ++g_host.nQueries;
  });
  window.OnOtherMessage([](UINT uMsg, WPARAM, LPARAM, LRESULT* pResult) {
    if (uMsg != WPM_CLOSE && uMsg != WM_APP_ENDSESSION) return false;
    PostQuitMessage(0);
    *pResult = 0;
    return true;
  });
}

BOOL CALLBACK FindVisitor(HWND h, LPARAM l) {
  WCHAR text[32] = L"";
  // Read without a message to the window's thread, which may be busy.
  InternalGetWindowText(h, text, 32);
  if (IsWindowVisible(h) && lstrcmpW(text, L"Wallpaper") == 0) {
    *reinterpret_cast<HWND*>(l) = h;
    return FALSE;
  }
  return TRUE;
}

// The module's modal dialog on thread tid, or null.
HWND FindDialog(DWORD tid) {
  HWND hFound = nullptr;
  EnumThreadWindows(tid, FindVisitor, reinterpret_cast<LPARAM>(&hFound));
  return hFound;
}

class Session {
 public:
  Session(const SessionSpec& spec, std::vector<std::string> replay, support::BoxWatch& boxes)
      : m_spec(spec), m_replay(std::move(replay)), m_boxes(boxes), m_rng(spec.seed * 7919u + 1) {}

  // Runs the session on this thread (the host's), the actions on a driver thread.
  // Returns the account of what failed, "" when nothing did.
  std::string Run();
  const std::vector<std::string>& Lines() const { return m_lines; }

 private:
  void Drive();
  bool DoAction(const monkey::Action& a);
  void AfterAction(const monkey::Shown& before);
  // Counts the boxes the watch answered since the last look; any but a field's or the
  // colour dialog fails the session.
  void TakeBoxes();
  void CheckDialogEnd(const monkey::Shown& before);
  void CheckApply();
  // The file and the desktop after an OK or Apply with what the controls showed, the
  // offsets as read (nX, nY); bPalette: the image was lent with its palette.
  void JudgeWritten(const monkey::Shown& shown, int nX, int nY, bool bPalette);
  void Fail(const std::string& why) {
    m_failures += why + "; ";
    AppendLine(CurrentPath(), "# failed: " + why);
  }
  void Log(const std::string& line) {
    m_lines.push_back(line);
    AppendLine(CurrentPath(), line);
  }

  SessionSpec m_spec;
  std::vector<std::string> m_replay;
  support::BoxWatch& m_boxes;
  std::mt19937 m_rng;
  std::unique_ptr<LentImage> m_image = std::make_unique<LentImage>();  // the dialog's, or the panel's latest
  std::unique_ptr<LentImage> m_lastImage;  // the image the panel had before, until it has the new one
  std::atomic<HWND> m_hTarget{nullptr};
  std::atomic<bool> m_bEnded{false};
  std::atomic<bool> m_bDriverDone{false};
  std::atomic<int> m_nResult{-5};
  int m_nQueriesSeen = 0;
  WALLPAPERPARAMS m_params{};
  HGLOBAL m_hLayout = nullptr;
  std::vector<std::string> m_lines;
  std::string m_failures;
};

std::string Session::Run() {
  g_lastProgress = GetTickCount64();
  testenv::WriteText(CurrentPath(), "");
  Log(FormatSpec(m_spec));
  if (!m_image->Make(m_spec.image)) return "the image " + m_spec.image + " cannot be made";
  DeleteFileA(oracle::PathBeside(g_folder, kWallName).c_str());
  m_hLayout = hostcall::NewLayoutBlock(m_spec.wFlip, m_spec.nX, m_spec.nY);
  static char s_szPrev[MAX_PATH];
  m_params = {0, s_szPrev, sizeof s_szPrev, 0, m_spec.nMode, m_spec.bFit, m_hLayout};
  g_host.nQueries = 0;
  m_nQueriesSeen = 0;

  std::thread driver([this] {
    Drive();
    m_bDriverDone = true;
  });
  if (!m_spec.bPanel) {
    m_nResult = g_module.pSetWallPaper(g_host.hWnd, m_image->Path(), m_image->Buffer(), m_image->Palette(),
                                       WPOP_DIALOGAPPLY, kWallName, &m_params);
  } else {
    WALLPAPERPANELINFO info = {nullptr, GetModuleHandleA(nullptr)};
    const int r = g_module.pSetJX2WallPaper(g_host.hWnd, m_image->Path(), m_image->Buffer(), kWallName, &m_params, &info);
    if (r == 1) {
      SetHostsPanel(info.hWndPanel);
      m_hTarget = info.hWndPanel;
      MSG msg;
      while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        // Tab and the arrows move between the panel's controls, as in a host.
        if (IsDialogMessageA(g_host.hPanel, &msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
      }
      if (IsWindow(g_host.hPanel)) DestroyWindow(g_host.hPanel);
      SetHostsPanel(nullptr);
    }
    m_nResult = r;
  }
  m_bEnded = true;
  // The driver may be sending to this thread's windows: they are served until it ends.
  while (!m_bDriverDone) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
  }
  driver.join();
  // Messages left for the host (a close posted as the session ended) go now.
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
  m_image.reset();
  m_lastImage.reset();
  GlobalFree(m_hLayout);
  return m_failures;
}

void Session::Drive() {
  HWND hTarget = nullptr;
  if (!m_spec.bPanel) {
    while (!hTarget && !m_bEnded) {
      hTarget = FindDialog(GetWindowThreadProcessId(g_host.hWnd, nullptr));
      if (!hTarget) Sleep(20);
    }
    m_hTarget = hTarget;
  } else {
    while (!(hTarget = m_hTarget.load()) && !m_bEnded) Sleep(10);
  }
  if (hTarget) {
    int nLow = 0, nHigh = 0;
    DWORD_PTR dwIgnored = 0;
    if (SendMessageTimeoutA(GetDlgItem(hTarget, IDC_WP_XSPIN), UDM_GETRANGE32, reinterpret_cast<WPARAM>(&nLow),
                            reinterpret_cast<LPARAM>(&nHigh), SMTO_NORMAL, kAnswerMs, &dwIgnored) &&
        nLow < nHigh)
      g_range = {nLow, nHigh};
  }
  if (!hTarget) {
    // An image that the module refuses alone as well is no fault of the dialogs.
    int nLone = 0;
    g_judge->LoneFile(*m_image, !m_spec.bPanel, oracle::Settings{}, &nLone);
    if (m_nResult == -1 && nLone == -1)
      ++g_stats.nRefusedImages;
    else
      Fail("the window did not open (result " + std::to_string(m_nResult.load()) + ", a lone apply gives " +
           std::to_string(nLone) + ")");
    return;
  }
  const size_t nActions = m_replay.empty() ? 10 + m_rng() % (kMaxActions - 10) : m_replay.size();
  for (size_t i = 0; i < nActions && !m_bEnded && IsWindow(hTarget); ++i) {
    monkey::Action a;
    if (m_replay.empty()) {
      a = monkey::Draw(m_rng, hTarget, m_spec.bPanel, PickImage);
    } else if (auto parsed = monkey::Parse(m_replay[i])) {
      a = *parsed;
    } else {
      continue;
    }
    const monkey::Shown before = monkey::ReadShown(hTarget, m_spec.bPanel);
    Log(monkey::Format(a));
    ++g_stats.nActions;
    if (!DoAction(a)) break;
    AfterAction(before);
    g_lastProgress = GetTickCount64();
  }
  // The end of the session: the dialog is cancelled, the panel's host closes it.
  if (!m_spec.bPanel) {
    const ULONGLONG until = GetTickCount64() + kAnswerMs;
    while (!m_bEnded && IsWindow(hTarget)) {
      if (GetTickCount64() > until) Hang("the dialog does not close when cancelled");
      PostMessageA(hTarget, WM_COMMAND, IDCANCEL, 0);
      Sleep(100);
    }
  } else {
    PostMessageA(g_host.hWnd, WM_APP_ENDSESSION, 0, 0);
  }
}

bool Session::DoAction(const monkey::Action& a) {
  HWND hTarget = m_hTarget;
  if (a.kind == monkey::Action::Kind::kSysColor) {
    const int index = a.nId;
    const COLORREF cr = a.cr;
    SetSysColors(1, &index, &cr);
    ++g_stats.nColourChanges;
    return true;
  }
  if (a.kind == monkey::Action::Kind::kImage) {
    // The host's new image; the old buffer stays until the panel has the new one.
    m_lastImage = std::move(m_image);
    m_image = std::make_unique<LentImage>();
    if (!m_image->Make(a.text)) {
      Fail("the image " + a.text + " cannot be made");
      return false;
    }
    const bool bBuffer = m_image->Buffer() != 0;
    const LPARAM lParam = bBuffer ? static_cast<LPARAM>(m_image->Buffer()) : reinterpret_cast<LPARAM>(m_image->Path());
    DWORD_PTR dwResult = 0;
    if (!SendMessageTimeoutA(hTarget, WPM_SETIMAGE, bBuffer ? 1 : 0, lParam, SMTO_NORMAL, kAnswerMs, &dwResult))
      Hang("no answer to WPM_SETIMAGE within " + std::to_string(kAnswerMs) + " ms");
    m_lastImage.reset();
    ++g_stats.nImageChanges;
    return true;
  }
  return monkey::Perform(a, hTarget, m_spec.bPanel);
}

void Session::AfterAction(const monkey::Shown& before) {
  HWND hTarget = m_hTarget;
  Sleep(40);
  if (IsWindow(hTarget)) {
    DWORD_PTR dwResult = 0;
    if (!SendMessageTimeoutA(hTarget, WM_NULL, 0, 0, SMTO_NORMAL, kAnswerMs, &dwResult) && IsWindow(hTarget))
      Hang("no answer within " + std::to_string(kAnswerMs) + " ms in session " + std::to_string(m_spec.seed));
  }
  TakeBoxes();
  if (m_boxes.OpenNow()) {
    Sleep(500);
    if (m_boxes.OpenNow()) Fail("a box stays open after it was answered");
  }
  if (!m_spec.bPanel && !IsWindow(hTarget)) {
    // The dialog ended: wait for the call to return, then check what it did.
    const ULONGLONG until = GetTickCount64() + 30000;
    while (!m_bEnded && GetTickCount64() < until) Sleep(10);
    if (!m_bEnded) Hang("SetWallPaper did not return after the dialog closed");
    CheckDialogEnd(before);
  }
  if (m_spec.bPanel && g_host.nQueries != m_nQueriesSeen) {
    m_nQueriesSeen = g_host.nQueries;
    CheckApply();
  }
  // A box of the lone call that a check made belongs to this session too.
  TakeBoxes();
}

void Session::TakeBoxes() {
  m_boxes.Settle();
  for (const support::SeenBox& box : m_boxes.Take()) {
    // The range box names the fields' range, whatever it is.
    const bool bField = std::find(std::begin(g_fieldTexts), std::end(g_fieldTexts), box.text) != std::end(g_fieldTexts) ||
                        box.text.rfind(kRangeBoxStart, 0) == 0;
    if (bField) {
      ++g_stats.nFieldBoxes;
    } else if (box.caption == "Color") {
      // The colour boxes' own choice of a colour, which the watch closed with OK.
      ++g_stats.nColourDialogs;
    } else {
      ++g_stats.nOtherBoxes;
      Fail("box \"" + box.text + "\" (" + box.caption + ")");
    }
  }
}

void Session::CheckDialogEnd(const monkey::Shown& before) {
  const int r = m_nResult;
  if (r == 0) {
    ++g_stats.nCancel;
    if (!FileBytes(kWallName).empty()) Fail("a cancelled dialog wrote the wallpaper file");
    return;
  }
  ++g_stats.nOk;
  if (r != 1) {
    Fail("OK gave " + std::to_string(r) + " with " + monkey::Describe(before));
    return;
  }
  const Expected e = Expect(before);
  if (e.bRefused) {
    Fail("OK closed the dialog with a field it must refuse: " + monkey::Describe(before));
    return;
  }
  WALLPAPERLAYOUT layout{};
  hostcall::ReadLayoutBlock(m_hLayout, &layout);
  std::string wrong;
  if (m_params.nMode != before.nMode) wrong += "mode " + std::to_string(m_params.nMode) + "; ";
  const bool bFitShown = before.nMode == WPMODE_CENTER || before.nMode == WPMODE_TILE ? before.bFit : false;
  if ((before.nMode != WPMODE_USER) && (m_params.bFit != 0) != bFitShown) wrong += "fit " + std::to_string(m_params.bFit) + "; ";
  if (before.nMode == WPMODE_TILE && layout.wFlip != before.wFlip) wrong += "flips " + std::to_string(layout.wFlip) + "; ";
  if (before.nMode == WPMODE_COLORONLY && layout.wFlip != 0) wrong += "flips " + std::to_string(layout.wFlip) + "; ";
  if (before.nMode == WPMODE_USER && e.bComparable && (layout.nOffsetX != e.nX || layout.nOffsetY != e.nY))
    wrong += "offsets " + std::to_string(layout.nOffsetX) + "," + std::to_string(layout.nOffsetY) + "; ";
  if (!wrong.empty()) {
    ++g_stats.nMismatches;
    Fail("the record holds " + wrong + "the dialog showed " + monkey::Describe(before));
  }
  // The file and the desktop, for what the dialog showed (and, for offsets that keep
  // their value, for the record's).
  JudgeWritten(before, e.bComparable ? e.nX : layout.nOffsetX, e.bComparable ? e.nY : layout.nOffsetY, true);
}

void Session::CheckApply() {
  ++g_stats.nApply;
  const monkey::Shown shown = g_host.atQuery;
  const Expected e = Expect(shown);
  const std::vector<BYTE> applied = FileBytes(kWallName);
  if (e.bRefused) {
    if (!applied.empty()) {
      ++g_stats.nMismatches;
      Fail("Apply wrote a file with a field it must refuse: " + monkey::Describe(shown));
    }
    return;
  }
  if (!e.bComparable) {
    ++g_stats.nNotCompared;
    return;
  }
  JudgeWritten(shown, e.nX, e.nY, false);
}

void Session::JudgeWritten(const monkey::Shown& shown, int nX, int nY, bool bPalette) {
  oracle::Settings settings;
  settings.nMode = shown.nMode;
  settings.bFit = shown.bFit;
  settings.wFlip = shown.wFlip;
  settings.nX = nX;
  settings.nY = nY;
  ++g_stats.nCompared;
  const std::string wrong = g_judge->Check(*m_image, bPalette, settings, kWallName, &g_stats.judged);
  if (wrong.empty()) return;
  ++g_stats.nMismatches;
  const std::string screen = g_outDir + "\\failures\\" + std::to_string(m_spec.seed) + "-" +
                             std::to_string(g_stats.nCompared) + ".bmp";
  if (IsWindow(m_hTarget)) SaveScreenOf(m_hTarget, screen);
  Fail((m_spec.bPanel ? "Apply with " : "OK with ") + monkey::Describe(shown) + ": " + wrong.substr(0, wrong.size() - 2) +
       (IsWindow(m_hTarget) ? "; the window as it was: " + screen : ""));
}

// ---- The run ------------------------------------------------------------------------

void Usage() {
  std::fprintf(stderr,
               "usage: monkey_dialogs OUTDIR IMAGEDIR SECONDS SEED\n"
               "       monkey_dialogs OUTDIR IMAGEDIR --replay FILE\n");
}

// Every file of the image folder but the fixture script's reference decodings (raw
// RGB and grey bytes), sorted.
std::vector<std::string> FolderFiles(const std::string& dir) {
  std::vector<std::string> files;
  WIN32_FIND_DATAA data;
  const HANDLE hFind = FindFirstFileA((dir + "\\*").c_str(), &data);
  if (hFind == INVALID_HANDLE_VALUE) return files;
  do {
    const std::string name = data.cFileName;
    const size_t dot = name.rfind('.');
    const std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
    if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && ext != "rgb" && ext != "gray")
      files.push_back(dir + "\\" + name);
  } while (FindNextFileA(hFind, &data));
  FindClose(hFind);
  std::sort(files.begin(), files.end());
  return files;
}

// What the process holds with no session open.
struct Held {
  int nBuffers = 0, nBlocks = 0;
  support::ProcessCounts most{};
};

// Which kinds of GDI objects grew since before: "type 0x10 +12, type 0x09 +6", by the
// type bytes of Wine's handle table (0x10 brushes, 0x09 bitmaps, 0x0a fonts, 0x01 DCs,
// 0x04 regions, 0x08 palettes, 0x30 pens).
std::string GdiGrowth(const std::map<int, long>& before) {
  std::string out;
  for (const auto& [type, n] : support::GdiObjectsByType()) {
    const auto it = before.find(type);
    const long nBefore = it == before.end() ? 0 : it->second;
    if (n == nBefore) continue;
    char text[48];
    std::snprintf(text, sizeof text, "%stype 0x%02X %+ld", out.empty() ? "" : ", ", type, n - nBefore);
    out += text;
  }
  return out;
}

// Runs one session and its checks; "" when nothing failed.
std::string RunChecked(const SessionSpec& spec, const std::vector<std::string>& replay, support::BoxWatch& boxes,
                       Held& held, std::vector<std::string>* pLines) {
  int saved[4];
  COLORREF colours[4];
  for (int i = 0; i < 4; ++i) {
    saved[i] = kColourIndexes[i];
    colours[i] = GetSysColor(kColourIndexes[i]);
  }
  Session session(spec, replay, boxes);
  std::string failures = session.Run();
  SetSysColors(4, saved, colours);
  *pLines = session.Lines();
  ++g_stats.nSessions;
  ++(spec.bPanel ? g_stats.nPanelSessions : g_stats.nDialogSessions);

  const int nBuffers = q32TestLiveBuffers();
  if (nBuffers != held.nBuffers) failures += std::to_string(nBuffers - held.nBuffers) + " buffers left; ";
  const int nBlocks = q32FileTestOpenBlocks();
  if (nBlocks != held.nBlocks) failures += std::to_string(nBlocks - held.nBlocks) + " file blocks left; ";
  std::vector<std::string> left = support::TemporariesLeftBehind(g_folder.path);
  if (g_folder.bUserFolder) {
    const std::vector<std::string> more = support::TemporariesLeftBehind(g_windows);
    left.insert(left.end(), more.begin(), more.end());
  }
  // The probes the module makes to learn whether it may write into the Windows directory.
  for (const std::string& probe : support::FilesMatching(g_windows, "~wpd*.tmp"))
    if (DeleteFileA(probe.c_str())) left.push_back(probe);
  for (const std::string& path : left) failures += "temporary file left: " + path + "; ";
  return failures;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    Usage();
    return EXIT_USAGE;
  }
  g_outDir = argv[1];
  g_imageDir = argv[2];
  const bool bReplay = std::strcmp(argv[3], "--replay") == 0;
  const ULONGLONG deadline = bReplay ? 0 : GetTickCount64() + std::strtoul(argv[3], nullptr, 10) * 1000ull;
  unsigned seed = bReplay ? 0 : static_cast<unsigned>(std::strtoul(argv[4], nullptr, 10));
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
  SetUnhandledExceptionFilter(OnCrash);

  g_module = support::LoadWallPaperModule();
  if (!g_module.pSetWallPaper || !g_module.pSetJX2WallPaper) {
    std::fprintf(stderr, "wallpaper.dll or its exports cannot be loaded\n");
    return EXIT_SETUP;
  }
  g_windows = testenv::WindowsDir();
  g_folder = oracle::FindWallFolder();
  g_judge = std::make_unique<monkey::Judge>(g_module, g_folder);
  // The pool holds the files that the file library reads; the others are named once.
  std::string dropped;
  for (const std::string& file : FolderFiles(g_imageDir)) {
    const std::string problem = FileLibraryProblem(file.c_str());
    if (!problem.empty()) {
      ++g_stats.nDroppedImages;
      dropped += "\n  " + file.substr(file.rfind('\\') + 1) + ": " + problem;
      continue;
    }
    g_imageFiles.push_back(file);
    // The host's reader takes 1, 8, 16 and 24 bits per pixel.
    HostImage image;
    if (image.Read(file.c_str()).empty()) g_bufferFiles.push_back(file);
  }
  if (!bReplay) {
    std::printf("wallpaper folder: %s; %zu images, %zu of them for buffers%s%s\n", g_folder.path.c_str(),
                g_imageFiles.size(), g_bufferFiles.size(), dropped.empty() ? "" : "; left out of the pool:",
                dropped.c_str());
    std::fflush(stdout);
  }
  char szText[256] = "";
  c32GetString(COMMSTR_NOTANUMBER, szText, sizeof szText - 1);
  g_fieldTexts[0] = szText;
  g_fieldTexts[1] = "This option is not available in this display mode.";

  hostcall::PanelHostWindow hostWindow("monkey host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 420, 620);
  ActAsTheMonkeysHost(hostWindow);
  g_host.pWindow = &hostWindow;
  g_host.hWnd = hostWindow.Get();
  if (!g_host.hWnd) return EXIT_SETUP;

  // The module's own dialog is no box.
  support::BoxWatch boxes(20, "Wallpaper");
  g_lastProgress = GetTickCount64();
  std::thread(WatchProgress).detach();
  CreateDirectoryA((g_outDir + "\\failures").c_str(), nullptr);
  Held held;
  held.nBuffers = q32TestLiveBuffers();
  held.nBlocks = q32FileTestOpenBlocks();
  held.most = support::CountProcess();
  int nFailed = 0;

  std::vector<std::pair<SessionSpec, std::vector<std::string>>> plan;
  // A session kept for what it left behind runs again as often as the check of growth
  // needs: its warm-up, then once more.
  long nReplays = 1;
  if (bReplay) {
    std::ifstream in(argv[4]);
    std::string line;
    SessionSpec spec;
    std::vector<std::string> actions;
    bool bHeader = false;
    while (std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.rfind("# failed:", 0) == 0 && line.find("more after the session") != std::string::npos)
        nReplays = kWarmUpSessions + 1;
      if (line.empty() || line[0] == '#') continue;
      if (!bHeader) {
        bHeader = ParseSpec(line, &spec);
        continue;
      }
      actions.push_back(line);
    }
    if (!bHeader) {
      std::fprintf(stderr, "%s holds no session\n", argv[4]);
      return EXIT_USAGE;
    }
    plan.push_back({spec, actions});
  }

  std::map<int, long> gdiAfterFirst;
  for (long n = 0; bReplay ? n < nReplays : GetTickCount64() < deadline; ++n) {
    const SessionSpec spec = bReplay ? plan[0].first : DrawSpec(seed + static_cast<unsigned>(n));
    const std::vector<std::string> replay = bReplay ? plan[0].second : std::vector<std::string>();
    std::vector<std::string> lines;
    std::string failures = RunChecked(spec, replay, boxes, held, &lines);
    support::ProcessCounts now = support::CountProcess();
    if (g_stats.nSessions > kWarmUpSessions && support::Grew(now, held.most, kHeapSlack)) {
      // Caches grow once, or in a few steps (Wine's cache of window DCs grows by a DC, its
      // region and its bitmap at a time, now and then, and stays); a leak grows with every
      // run. So the session runs again, twice when the first repeat grew too, and a leak
      // is what grew on both repeats.
      std::string grew;
      std::vector<std::string> actions(lines.begin() + 1, lines.end());
      for (int nRepeat = 0; nRepeat < kLeakRepeats; ++nRepeat) {
        const support::ProcessCounts first = now;
        const std::map<int, long> gdiFirst = support::GdiObjectsByType();
        std::vector<std::string> again;
        RunChecked(spec, actions, boxes, held, &again);
        ++g_stats.nReplayed;
        now = support::CountProcess();
        grew.clear();
        if (now.nHandles > first.nHandles) grew += std::to_string(now.nHandles - first.nHandles) + " handles ";
        if (now.nGdi > first.nGdi)
          grew += std::to_string(now.nGdi - first.nGdi) + " GDI objects (" + GdiGrowth(gdiFirst) + ") ";
        if (now.cbHeap > first.cbHeap + kHeapSlack)
          grew += std::to_string((now.cbHeap - first.cbHeap) >> 10) + " KB of heap ";
        if (grew.empty()) break;
      }
      if (!grew.empty()) {
        ++g_stats.nLeaks;
        failures += grew + "more after the session, again on each of " + std::to_string(kLeakRepeats) +
                    " repeats; ";
      }
    }
    if (bReplay && nReplays > 1) {
      std::printf("run %ld of the session: %ld handles, %llu KB of heap, %ld GDI objects (%s against the first run)\n",
                  n + 1, now.nHandles, static_cast<unsigned long long>(now.cbHeap >> 10), now.nGdi,
                  n ? GdiGrowth(gdiAfterFirst).c_str() : "");
      std::fflush(stdout);
      if (n == 0) gdiAfterFirst = support::GdiObjectsByType();
    }
    held.most = support::Largest(held.most, now);
    held.nBuffers = q32TestLiveBuffers();
    held.nBlocks = q32FileTestOpenBlocks();
    if (!failures.empty()) {
      ++nFailed;
      ++g_stats.nFailedSessions;
      std::string file = g_outDir + "\\failures\\" + std::to_string(spec.seed) + ".txt";
      std::string text;
      for (const std::string& l : lines) text += l + "\r\n";
      text += "# failed: " + failures + "\r\n";
      testenv::WriteText(file, text);
      std::printf("session %u (%s): %s\n  kept as %s\n", spec.seed, spec.bPanel ? "panel" : "dialog", failures.c_str(),
                  file.c_str());
      std::fflush(stdout);
    }
    WriteStats("running");
  }
  WriteStats("done");
  DeleteFileA(oracle::PathBeside(g_folder, kWallName).c_str());
  std::printf("%ld sessions, %ld actions, %d failed\n", g_stats.nSessions, g_stats.nActions, nFailed);
  return nFailed ? EXIT_FAILED : EXIT_DONE;
}
