// Times the file library's read alone (rows delivered and dropped), reading the file into
// a buffer (LoadImageFile) and the whole apply from that file through the exported
// SetWallPaper (read, fit to the screen, write the BMP, set the desktop), each repeated,
// and prints the medians in milliseconds.
//   readers_bench.exe FILE [REPEATS]
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "entry/records.h"
#include "imageio/filerecords.h"
#include "imageio/readers.h"
#include "q32base.h"
#include "q32file.h"
#include "wallpaper/wallpaper.h"

namespace {

typedef int(__cdecl* SETWALLPAPER)(HWND, const char*, HBUF32, HPALETTE, int, const char*,
                                   WALLPAPERPARAMS*);

double NowMs() {
  static LARGE_INTEGER freq = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f;
  }();
  LARGE_INTEGER t;
  QueryPerformanceCounter(&t);
  return 1000.0 * static_cast<double>(t.QuadPart) / static_cast<double>(freq.QuadPart);
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The desktop values the apply changes, put back when the benchmark ends.
class DesktopValues {
 public:
  DesktopValues() {
    for (Value& v : m_values) Read(v);
  }
  ~DesktopValues() {
    HKEY hKey;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "Control Panel\\Desktop", 0, KEY_SET_VALUE, &hKey))
      return;
    for (const Value& v : m_values) {
      if (v.bPresent) {
        RegSetValueExA(hKey, v.pszName, 0, REG_SZ, reinterpret_cast<const BYTE*>(v.text.c_str()),
                       static_cast<DWORD>(v.text.size() + 1));
      } else {
        RegDeleteValueA(hKey, v.pszName);
      }
    }
    RegCloseKey(hKey);
  }

 private:
  struct Value {
    const char* pszName;
    bool bPresent = false;
    std::string text;
  };
  static void Read(Value& v) {
    char buf[MAX_PATH] = {};
    DWORD cb = sizeof buf;
    v.bPresent = RegGetValueA(HKEY_CURRENT_USER, "Control Panel\\Desktop", v.pszName,
                              RRF_RT_REG_SZ, nullptr, buf, &cb) == ERROR_SUCCESS;
    v.text = buf;
  }
  Value m_values[2] = {{"WallPaper", false, {}}, {"TileWallPaper", false, {}}};
};

// The file library's own part of a read: the file opened and described, and every row
// delivered to a procedure that keeps nothing.
int DiscardRows(int, int, int, int, int, BYTE**, int, int, int) { return 1; }

bool LibraryReadOnly(const char* pszFile) {
  HGLOBAL hBlock = qfFileGetFileData(pszFile, 0);
  if (!hBlock) return false;
  FILEPARAMS32 params{};
  params.bMain = 1;
  params.nMainFlags = FDF_STANDARD;
  const int r = qfFileRead(hBlock, &params, DiscardRows);
  q32FileFreeFileData(hBlock);
  return r > 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: readers_bench FILE [REPEATS]\n");
    return 64;
  }
  const char* pszFile = argv[1];
  const int nRepeats = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;

  HMODULE hModule = LoadLibraryA("wallpaper.dll");
  auto pfnSet = hModule ? reinterpret_cast<SETWALLPAPER>(
                              reinterpret_cast<void*>(GetProcAddress(hModule, "SetWallPaper")))
                        : nullptr;
  if (!pfnSet) {
    std::fprintf(stderr, "wallpaper.dll or SetWallPaper not found\n");
    return 1;
  }
  std::printf("screen %d x %d\n", GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));

  std::vector<double> library, read, apply;
  for (int i = 0; i < nRepeats; ++i) {
    const double t0 = NowMs();
    if (!LibraryReadOnly(pszFile)) {
      std::fprintf(stderr, "the file library cannot read the file\n");
      return 1;
    }
    library.push_back(NowMs() - t0);
  }
  int cx = 0, cy = 0;
  for (int i = 0; i < nRepeats; ++i) {
    HPALETTE hPal = nullptr;
    const double t0 = NowMs();
    HBUF32 hBuf = LoadImageFile(pszFile, &hPal);
    const double t1 = NowMs();
    if (!hBuf) {
      std::fprintf(stderr, "LoadImageFile failed\n");
      return 1;
    }
    buf32GetWHU(hBuf, &cx, &cy, nullptr);
    spyBuf32FreeRel(hBuf);
    if (hPal) DeleteObject(hPal);
    read.push_back(t1 - t0);
  }
  std::printf("image %d x %d\n", cx, cy);

  DesktopValues keep;
  for (int i = 0; i < nRepeats; ++i) {
    WALLPAPERPARAMS params{};
    params.nMode = WPMODE_CENTER;
    params.bFit = TRUE;
    const double t0 = NowMs();
    const int r = pfnSet(nullptr, pszFile, 0, nullptr, WPOP_APPLY, "wpbench.bmp", &params);
    const double t1 = NowMs();
    if (r != 1) {
      std::fprintf(stderr, "SetWallPaper returned %d\n", r);
      return 1;
    }
    apply.push_back(t1 - t0);
  }
  char szWall[MAX_PATH];
  GetWindowsDirectoryA(szWall, MAX_PATH);
  DeleteFileA((std::string(szWall) + "\\wpbench.bmp").c_str());

  std::printf("library read alone median %.1f ms over %d runs\n", Median(library), nRepeats);
  std::printf("LoadImageFile median %.1f ms over %d runs\n", Median(read), nRepeats);
  std::printf("SetWallPaper apply median %.1f ms over %d runs\n", Median(apply), nRepeats);
  return 0;
}
