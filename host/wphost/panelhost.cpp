#include "panelhost.h"

#include <commctrl.h>
#include <commdlg.h>

#include <cstdio>
#include <memory>
#include <string>

#include "codepage.h"
#include "commonui.h"
#include "dc_scopes.h"
#include "errrecords.h"
#include "hostimage.h"
#include "layout_block.h"
#include "mfc.h"
#include "owned_handle.h"
#include "reasons.h"
#include "report.h"

namespace {

const char kClass[] = "WpPanelHost";
// The host's client height: room below the panel's Fit box for its bottom buttons.
constexpr int kHostClientHeight = 600;

// The timer that reports an Apply once the panel's click on it has been handled.
constexpr UINT_PTR kApplyReportTimer = 1;

enum : UINT {
  IDM_OPEN = 100,
  IDM_OPENBUFFER,
  IDM_DROP,
  IDM_DROPBUFFERFLAG,
  IDM_EXIT,
};

// What the host window knows while it runs.
struct PanelHost {
  HWND hWnd = nullptr;
  HWND hPanel = nullptr;
  bool bRefuseApply = false;
  std::string wallName;              // the name the module writes the wallpaper under (ANSI)
  WallFileSnapshot beforeApply;      // the wallpaper file as it was when Apply was allowed
  std::unique_ptr<HostImage> image;  // the buffer lent to the panel, if any
  CWnd window;                       // the host window as the tooltip object's owner
  CZobTip tips;
  std::string statusFile;
};

PanelHost g_host;

void Say(const char* pszFormat, const std::string& detail = "") {
  std::printf(pszFormat, detail.c_str());
  std::printf("\n");
  std::fflush(stdout);
}

// The image file the user picks, as UTF-8; "" when none.
std::string AskForImage(HWND hOwner) {
  wchar_t szFile[MAX_PATH] = L"";
  OPENFILENAMEW ofn = {};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = hOwner;
  ofn.lpstrFilter = L"Images\0*.bmp;*.png;*.jpg;*.jpeg;*.gif;*.tif;*.tiff;*.ico;*.qfo;*.tpl\0"
                    L"All files\0*.*\0";
  ofn.lpstrFile = szFile;
  ofn.nMaxFile = MAX_PATH;
  ofn.Flags = OFN_FILEMUSTEXIST | OFN_HIDEREADONLY;
  return GetOpenFileNameW(&ofn) ? Utf8FromWide(szFile) : std::string();
}

// The panel's buffer message carries no palette: a palette image goes as 24 bits.
std::string PrepareForPanel(HostImage& image) {
  if (!image.Palette()) return "";
  Say("host: the image has a palette, which the panel's buffer message cannot carry: it "
      "goes as a 24-bit copy%s");
  return image.DropPalette();
}

// Sends WPM_SETIMAGE and prints the panel's answer; a refusal with the host's reason.
void SendImage(WPARAM wParam, LPARAM lParam, const std::string& ansiPath) {
  const LRESULT r = SendMessageA(g_host.hPanel, WPM_SETIMAGE, wParam, lParam);
  if (r == 0) {
    Say(lParam ? "host: the panel took the image%s" : "host: the panel dropped its image%s");
    return;
  }
  std::string why;
  if (!ansiPath.empty()) why = FileLibraryProblem(ansiPath.c_str());
  std::printf("host: the panel could not attach the image (WPM_SETIMAGE returned %ld)%s%s\n",
              static_cast<long>(r), why.empty() ? "" : ": ", why.c_str());
  std::fflush(stdout);
}

// Hands the panel an image: a path, or a buffer of the host's read from it.
void SetImage(const std::string& path, bool bBuffer) {
  std::string ansiPath;
  const std::string refused = AnsiPathFor(path, &ansiPath);
  if (!refused.empty()) {
    Say("host: the image cannot be handed over: %s", refused);
    return;
  }
  if (!bBuffer) {
    Say("host: WPM_SETIMAGE with the path %s", path);
    SendImage(0, reinterpret_cast<LPARAM>(ansiPath.c_str()), ansiPath);
    g_host.image.reset();
    return;
  }
  auto image = std::make_unique<HostImage>();
  std::string problem = image->Read(ansiPath.c_str());
  if (problem.empty()) problem = PrepareForPanel(*image);
  if (!problem.empty()) {
    Say("host: the image cannot be read: %s", problem);
    return;
  }
  Say("host: WPM_SETIMAGE with a host buffer read from %s", path);
  SendImage(1, static_cast<LPARAM>(image->Buffer()), "");
  // The buffer lent before stays alive until the panel has the new one.
  g_host.image = std::move(image);
}

// What the Apply just made of the wallpaper file and the desktop settings. Reported once
// the panel has handled its click, and not while a box of its own is open (it disables
// the host window), since the Apply goes on after the box.
void ReportApply(HWND hWnd) {
  if (!IsWindowEnabled(hWnd)) return;
  KillTimer(hWnd, kApplyReportTimer);
  Say("host: after the panel's Apply%s");
  g_host.beforeApply.PrintWritten();
  PrintDesktopNow();
  std::fflush(stdout);
}

void OnCommand(HWND hWnd, int nId) {
  switch (nId) {
    case IDM_OPEN:
    case IDM_OPENBUFFER: {
      const std::string path = AskForImage(hWnd);
      if (!path.empty()) SetImage(path, nId == IDM_OPENBUFFER);
      break;
    }
    case IDM_DROP:
      Say("host: WPM_SETIMAGE without an image%s");
      SendImage(0, 0, "");
      g_host.image.reset();
      break;
    case IDM_DROPBUFFERFLAG:
      Say("host: WPM_SETIMAGE with wParam 1 and no image%s");
      SendImage(1, 0, "");
      g_host.image.reset();
      break;
    case IDM_EXIT:
      DestroyWindow(hWnd);
      break;
  }
}

// The host paints what lies behind the panel, which erases no background of its own;
// it does not clip its children, so that this shows through the panel.
void OnPaint(HWND hWnd) {
  const CPaintScope paint(hWnd);
  FillRect(paint.Dc(), &paint.Dirty(), GetSysColorBrush(COLOR_BTNFACE));
}

LRESULT CALLBACK HostProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  switch (uMsg) {
    case WPM_CLOSE:
      Say("panel: WPM_CLOSE: the host closes%s");
      DestroyWindow(hWnd);
      return 0;
    case WPM_HELP:
      Say("panel: WPM_HELP: the host would open its help here%s");
      return 0;
    case WPM_QUERYAPPLY:
      Say(g_host.bRefuseApply ? "panel: WPM_QUERYAPPLY: refused%s"
                              : "panel: WPM_QUERYAPPLY: Apply may go ahead%s");
      if (g_host.bRefuseApply) return 0;
      g_host.beforeApply = WallFileSnapshot(g_host.wallName);
      SetTimer(hWnd, kApplyReportTimer, 10, nullptr);
      return 1;
    case WM_TIMER:
      if (wParam == kApplyReportTimer) ReportApply(hWnd);
      return 0;
    case WM_NOTIFY: {
      const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
      if (hdr && hdr->code == TTN_SHOW) Say("panel: WM_NOTIFY TTN_SHOW: a tooltip shows%s");
      return 0;
    }
    case WM_SIZE:
      // The panel fills the client area and lays itself out.
      if (g_host.hPanel) MoveWindow(g_host.hPanel, 0, 0, LOWORD(lParam), HIWORD(lParam), TRUE);
      return 0;
    case WM_PAINT:
      OnPaint(hWnd);
      return 0;
    case WM_ERASEBKGND:
      return 1;  // WM_PAINT fills the background
    case WM_SYSCOLORCHANGE:
    case WM_SETTINGCHANGE:
      // A child window never receives these broadcasts itself.
      if (g_host.hPanel) SendMessageA(g_host.hPanel, uMsg, wParam, lParam);
      InvalidateRect(hWnd, nullptr, TRUE);
      return 0;
    case WM_COMMAND:
      OnCommand(hWnd, LOWORD(wParam));
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcA(hWnd, uMsg, wParam, lParam);
  }
}

HMENU MakeMenu() {
  HMENU hFile = CreatePopupMenu();
  AppendMenuA(hFile, MF_STRING, IDM_OPEN, "&Open image...\tCtrl+O");
  AppendMenuA(hFile, MF_STRING, IDM_OPENBUFFER, "Open into a host &buffer...\tCtrl+B");
  AppendMenuA(hFile, MF_STRING, IDM_DROP, "&Drop the image\tCtrl+D");
  AppendMenuA(hFile, MF_STRING, IDM_DROPBUFFERFLAG, "Drop as a buffer of &none\tCtrl+Shift+D");
  AppendMenuA(hFile, MF_SEPARATOR, 0, nullptr);
  AppendMenuA(hFile, MF_STRING, IDM_EXIT, "E&xit\tCtrl+Q");
  HMENU hBar = CreateMenu();
  AppendMenuA(hBar, MF_POPUP, reinterpret_cast<UINT_PTR>(hFile), "&File");
  return hBar;
}

HACCEL MakeAccelerators() {
  ACCEL keys[] = {
      {FVIRTKEY | FCONTROL, 'O', IDM_OPEN},
      {FVIRTKEY | FCONTROL, 'B', IDM_OPENBUFFER},
      {FVIRTKEY | FCONTROL, 'D', IDM_DROP},
      {FVIRTKEY | FCONTROL | FSHIFT, 'D', IDM_DROPBUFFERFLAG},
      {FVIRTKEY | FCONTROL, 'Q', IDM_EXIT},
  };
  return CreateAcceleratorTableA(keys, static_cast<int>(std::size(keys)));
}

void WriteStatus() {
  RECT rcPanel, rcHost;
  GetWindowRect(g_host.hPanel, &rcPanel);
  GetWindowRect(g_host.hWnd, &rcHost);
  POINT origin = {0, 0};
  ClientToScreen(g_host.hWnd, &origin);
  char text[256];
  std::snprintf(text, sizeof text,
                "host window: %ld %ld %ld %ld\nhost client origin: %ld %ld\n"
                "panel window: %ld %ld %ld %ld\n",
                rcHost.left, rcHost.top, rcHost.right, rcHost.bottom, origin.x, origin.y,
                rcPanel.left, rcPanel.top, rcPanel.right, rcPanel.bottom);
  std::fputs(text, stdout);
  std::fflush(stdout);
  if (g_host.statusFile.empty()) return;
  if (FILE* f = OpenFile(g_host.statusFile, L"w")) {
    std::fputs(text, f);
    std::fclose(f);
  }
}

}  // namespace

int RunPanelHost(const HostCommand& cmd, const std::string& ansiImage, const std::string& ansiName,
                 PFN_SETJX2WALLPAPER pfnSetJX2WallPaper) {
  HINSTANCE hInstance = GetModuleHandleA(nullptr);
  WNDCLASSA wc = {};
  wc.lpfnWndProc = HostProc;
  wc.hInstance = hInstance;
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  wc.lpszClassName = kClass;
  if (!RegisterClassA(&wc)) return 3;
  // No WS_CLIPCHILDREN: the host paints behind the panel.
  g_host.hWnd = CreateWindowA(kClass, "wphost panel", WS_OVERLAPPEDWINDOW, 0, 0, 300, 560,
                              nullptr, MakeMenu(), hInstance, nullptr);
  if (!g_host.hWnd) return 3;
  g_host.bRefuseApply = cmd.bRefuseApply;
  g_host.statusFile = cmd.statusFile;
  g_host.wallName = ansiName;
  g_host.window.Attach(g_host.hWnd);
  g_host.tips.Create(&g_host.window);

  std::unique_ptr<HostImage> image;
  if (!cmd.image.empty() && cmd.bBuffer) {
    image = std::make_unique<HostImage>();
    std::string problem = image->Read(ansiImage.c_str());
    if (problem.empty()) problem = PrepareForPanel(*image);
    if (!problem.empty()) {
      std::fprintf(stderr, "wphost: %s: %s\n", cmd.image.c_str(), problem.c_str());
      DestroyWindow(g_host.hWnd);
      return 3;
    }
  }

  COwnedGlobal layout(hostcall::NewLayoutBlock(cmd.wFlip, cmd.nOffsetX, cmd.nOffsetY));
  WALLPAPERPARAMS params = {0, nullptr, 0, 0, cmd.nMode, cmd.bFit, layout.Get()};
  WALLPAPERPANELINFO info = {nullptr, hInstance};
  const char* pszFile = cmd.image.empty() || cmd.bBuffer ? nullptr : ansiImage.c_str();
  const HBUF32 hBuf = image ? image->Buffer() : 0;
  std::printf("call: SetJX2WallPaper %s, mode %s, fit %s, flip %s, offset %d,%d, name %s\n",
              cmd.image.empty() ? "without an image"
              : cmd.bBuffer    ? ("with a host buffer read from " + cmd.image).c_str()
                               : ("with the file " + cmd.image).c_str(),
              ModeName(cmd.nMode), cmd.bFit ? "on" : "off", FlipName(cmd.wFlip), cmd.nOffsetX,
              cmd.nOffsetY, cmd.name.c_str());
  const int nResult =
      pfnSetJX2WallPaper(g_host.hWnd, pszFile, hBuf, ansiName.c_str(), &params, &info);
  layout.Release();  // the panel read what it needs
  std::printf("result: %d (%s)\n", nResult, nResult == 1 ? "the panel is open" : "failed");
  if (nResult == -1) {
    FailedCall failed;
    failed.name = ansiName;
    if (pszFile) failed.imagePath = pszFile;
    failed.kind = FailedCall::kPanel;
    failed.records = ErrorRecordsSince(0);
    std::printf("reason: %s\n", WhyItFailed(failed).c_str());
  }
  std::fflush(stdout);
  if (nResult != 1 || !info.hWndPanel) {
    DestroyWindow(g_host.hWnd);
    return 2;
  }
  g_host.hPanel = info.hWndPanel;
  g_host.image = std::move(image);
  SendMessageA(g_host.hPanel, WPM_SETTIPS, 0, reinterpret_cast<LPARAM>(&g_host.tips));

  // The panel fills the host's client area, which is as wide as the panel and tall
  // enough for its Close, Help and Apply buttons to sit below the other controls (they
  // keep their distance to the bottom edge); the panel lays itself out for it.
  RECT rcPanel;
  GetWindowRect(g_host.hPanel, &rcPanel);
  RECT rcHost = {0, 0, rcPanel.right - rcPanel.left, kHostClientHeight};
  AdjustWindowRect(&rcHost, WS_OVERLAPPEDWINDOW, TRUE);
  SetWindowPos(g_host.hWnd, nullptr, 0, 0, rcHost.right - rcHost.left, rcHost.bottom - rcHost.top,
               SWP_NOZORDER | SWP_NOMOVE);
  ShowWindow(g_host.hWnd, SW_SHOW);
  UpdateWindow(g_host.hWnd);
  WriteStatus();

  const COwnedAccelerators accelerators(MakeAccelerators());
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
    if (TranslateAcceleratorA(g_host.hWnd, accelerators.Get(), &msg)) continue;
    if (IsDialogMessageA(g_host.hPanel, &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  // The panel went with the host window; the buffer lent to it may go now.
  g_host.image.reset();
  g_host.window.Detach();
  UnregisterClassA(kClass, hInstance);
  Say("host: closed%s");
  return 0;
}
