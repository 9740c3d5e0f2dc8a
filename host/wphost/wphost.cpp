// wphost: the reference host. Loads wallpaper.dll by name, exactly as an image-editing
// host does, and drives SetWallPaper from the command line (wphost --help).
#include <windows.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "boxes.h"
#include "dialogwatch.h"
#include "hostimage.h"
#include "hostwindow.h"
#include "loader.h"
#include "options.h"
#include "panelhost.h"
#include "q32base.h"
#include "q32base_testing.h"
#include "q32comm_testing.h"
#include "version.h"
#include "wallfolders.h"
#include "wallpaper_plugin.h"

namespace {

enum {
  EXIT_RESULT_1 = 0,
  EXIT_RESULT_0 = 1,
  EXIT_RESULT_MINUS_1 = 2,
  EXIT_HOST_FAILED = 3,
  EXIT_USAGE = 64,
};

class Module {
 public:
  explicit Module(const char* pszName) : m_hModule(LoadLibraryA(pszName)) {}
  ~Module() {
    if (m_hModule) FreeLibrary(m_hModule);
  }
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;
  HMODULE get() const { return m_hModule; }

 private:
  HMODULE m_hModule;
};

// The layout block of the record: movable global memory, which the host owns and frees.
class LayoutBlock {
 public:
  LayoutBlock() : m_h(GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(WALLPAPERLAYOUT))) {}
  ~LayoutBlock() {
    if (m_h) GlobalFree(m_h);
  }
  LayoutBlock(const LayoutBlock&) = delete;
  LayoutBlock& operator=(const LayoutBlock&) = delete;
  HGLOBAL get() const { return m_h; }

  bool Write(WORD wFlip, int x, int y) {
    auto* p = static_cast<WALLPAPERLAYOUT*>(GlobalLock(m_h));
    if (!p) return false;
    p->wFlip = wFlip;
    p->nOffsetX = x;
    p->nOffsetY = y;
    GlobalUnlock(m_h);
    return true;
  }
  static bool Read(HGLOBAL h, WALLPAPERLAYOUT* pOut) {
    auto* p = h ? static_cast<WALLPAPERLAYOUT*>(GlobalLock(h)) : nullptr;
    if (!p) return false;
    *pOut = *p;
    GlobalUnlock(h);
    return true;
  }

 private:
  HGLOBAL m_h;
};

// Enough of a file's state to tell whether a call wrote it.
struct FileStamp {
  bool bExists = false;
  FILETIME ftWrite = {};
  ULONGLONG cbSize = 0;

  static FileStamp Of(const std::wstring& path) {
    FileStamp s;
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) {
      s.bExists = true;
      s.ftWrite = data.ftLastWriteTime;
      s.cbSize = (static_cast<ULONGLONG>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    }
    return s;
  }
  bool operator==(const FileStamp& o) const {
    return bExists == o.bExists && CompareFileTime(&ftWrite, &o.ftWrite) == 0 && cbSize == o.cbSize;
  }
};

// The wallpaper file under the host's name in each folder where the module may put it,
// and its state before the call.
struct WallFile {
  WallFolder folder;
  std::wstring path;
  FileStamp before;
};

std::vector<WallFile> WallFiles(const std::string& name) {
  wchar_t wszName[MAX_PATH] = L"";
  MultiByteToWideChar(CP_ACP, 0, name.c_str(), -1, wszName, MAX_PATH);
  std::vector<WallFile> files;
  for (const WallFolder& folder : WallFolders()) {
    const std::wstring path = folder.path + L"\\" + wszName;
    files.push_back({folder, path, FileStamp::Of(path)});
  }
  return files;
}

// "W x H, B bits, bottom-up" from a BMP's headers, or why they cannot be read.
std::string DescribeBmp(const std::string& path) {
  HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                         nullptr);
  if (h == INVALID_HANDLE_VALUE) return "cannot be opened";
  BYTE head[sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER)] = {};
  DWORD got = 0;
  ReadFile(h, head, sizeof head, &got, nullptr);
  CloseHandle(h);
  if (got < sizeof head || head[0] != 'B' || head[1] != 'M') return "not a BMP file";
  BITMAPINFOHEADER bih;
  memcpy(&bih, head + sizeof(BITMAPFILEHEADER), sizeof bih);
  char text[128];
  std::snprintf(text, sizeof text, "BMP %ld x %ld, %d bits, %s", bih.biWidth,
                bih.biHeight < 0 ? -bih.biHeight : bih.biHeight, bih.biBitCount,
                bih.biHeight < 0 ? "top-down" : "bottom-up");
  return text;
}

std::string ReadDesktopValue(const char* pszName) {
  HKEY hKey;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, "Control Panel\\desktop", 0, KEY_READ, &hKey) != ERROR_SUCCESS)
    return "(no key)";
  char value[MAX_PATH + 1] = "";
  DWORD size = MAX_PATH;
  const LONG rc = RegQueryValueExA(hKey, pszName, nullptr, nullptr,
                                   reinterpret_cast<BYTE*>(value), &size);
  RegCloseKey(hKey);
  if (rc != ERROR_SUCCESS) return "(absent)";
  value[size < MAX_PATH ? size : MAX_PATH] = '\0';
  return std::string("\"") + value + "\"";
}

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

int ExitStatusFor(int nResult) {
  switch (nResult) {
    case 1: return EXIT_RESULT_1;
    case 0: return EXIT_RESULT_0;
    default: return EXIT_RESULT_MINUS_1;
  }
}

void PrintErrorRecords() {
  const int n = c32TestLogCount();
  if (n == 0) std::printf("error records: none\n");
  for (int i = 0; i < n; ++i) {
    C32ERRRECORD r{};
    if (c32TestLogGet(i, &r))
      std::printf("error record: code %d unit %d routine %d place %d\n", r.nCode, r.nUnit,
                  r.nRoutine, r.nPlace);
  }
}

int Run(const HostCommand& cmd) {
  const bool bClear = cmd.kind == CommandKind::kClear;
  Module module("wallpaper.dll");
  if (!module.get()) {
    std::fprintf(stderr, "wphost: wallpaper.dll cannot be loaded (error %lu)\n", GetLastError());
    return EXIT_HOST_FAILED;
  }
  if (cmd.kind == CommandKind::kPanel) {
    auto pfnSetJX2WallPaper = ProcAddress<PFN_SETJX2WALLPAPER>(module.get(), "SetJX2WallPaper");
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
      status = RunPanelHost(cmd, pfnSetJX2WallPaper);
    }
    std::printf("live buffers: %d before the panel, %d after\n", nLiveBefore, q32TestLiveBuffers());
    PrintErrorRecords();
    return status;
  }
  auto pfnSetWallPaper = ProcAddress<PFN_SETWALLPAPER>(module.get(), "SetWallPaper");
  if (!pfnSetWallPaper) {
    std::fprintf(stderr, "wphost: wallpaper.dll has no export SetWallPaper\n");
    return EXIT_HOST_FAILED;
  }

  c32TestLogClear();
  HostImage image;
  if (!bClear && cmd.bBuffer) {
    const std::string problem = image.Read(cmd.image.c_str());
    if (!problem.empty()) {
      std::fprintf(stderr, "wphost: %s: %s\n", cmd.image.c_str(), problem.c_str());
      PrintErrorRecords();
      return EXIT_HOST_FAILED;
    }
  }

  LayoutBlock layout;
  if (!layout.get() || !layout.Write(cmd.wFlip, cmd.nOffsetX, cmd.nOffsetY)) {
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
  params.hLayout = layout.get();

  const std::vector<WallFile> wallFiles = WallFiles(cmd.name);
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
    std::printf("image: %s\n", cmd.image.c_str());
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
      nResult = pfnSetWallPaper(hOwner, buffer ? nullptr : cmd.image.c_str(),
                                buffer ? image.Buffer() : 0, buffer ? image.Palette() : nullptr,
                                cmd.nOp, cmd.name.c_str(), &params);
    }
  }

  std::printf("result: %d (%s)\n", nResult, ResultWords(nResult, cmd.nOp, bClear));
  if (params.nPrevTile == 0) {
    std::printf("previous wallpaper: not reported\n");
  } else {
    std::printf("previous wallpaper: \"%s\"\n", szPrevPaper);
    std::printf("previous tiling: %d (%s)\n", params.nPrevTile,
                params.nPrevTile == WPMODE_TILE ? "tile" : "center");
  }
  if (!bClear) {
    WALLPAPERLAYOUT after = {};
    const bool haveLayout = LayoutBlock::Read(params.hLayout, &after);
    std::printf("record now: mode %s, fit %s, flip %s, offset %d,%d\n", ModeName(params.nMode),
                params.bFit ? "on" : "off", haveLayout ? FlipName(after.wFlip) : "none",
                haveLayout ? after.nOffsetX : 0, haveLayout ? after.nOffsetY : 0);
    if (params.hLayout != layout.get()) {
      // A block the module made for the record belongs to the host as well.
      GlobalFree(params.hLayout);
    }
  }

  // The file the module wrote, in whichever folder it chose.
  const WallFile* pWritten = nullptr;
  FileStamp now;
  for (const WallFile& file : wallFiles) {
    now = FileStamp::Of(file.path);
    if (!bClear && now.bExists && !(now == file.before)) {
      pWritten = &file;
      break;
    }
  }
  if (pWritten) {
    const std::string path = NarrowPath(pWritten->path);
    std::printf("file written: %s (%lu bytes, %s)\n", path.c_str(),
                static_cast<unsigned long>(now.cbSize), DescribeBmp(path).c_str());
    std::printf("file folder: %s %s\n", pWritten->folder.pszKind,
                NarrowPath(pWritten->folder.path).c_str());
  } else {
    std::printf("file written: none\n");
    std::printf("file folder: none\n");
  }
  // The desktop shows the file by the style together with the tiling.
  std::printf("desktop now: wallpaper %s, TileWallPaper %s, WallpaperStyle %s\n",
              ReadDesktopValue("WallPaper").c_str(), ReadDesktopValue("TileWallPaper").c_str(),
              ReadDesktopValue("WallpaperStyle").c_str());

  if (!bClear && cmd.bBuffer) {
    // The buffer and palette are lent: they must come back usable whatever the result.
    const bool live = buf32GetInfo(image.Buffer(), nullptr) != 0;
    std::printf("host buffer: %s\n", live ? "still live" : "RELEASED BY THE MODULE");
  }
  std::printf("live buffers: %d before the call, %d after\n", nLiveBefore, q32TestLiveBuffers());
  PrintErrorRecords();
  return ExitStatusFor(nResult);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) == "--version") return PrintVersion();
  HostCommand cmd;
  const std::string problem = ParseCommand(std::vector<std::string>(argv + 1, argv + argc), &cmd);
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
