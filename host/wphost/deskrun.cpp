// deskrun: small helper that lets Linux-side scripts work with a Wine virtual desktop.
//
//   deskrun hold STOPFILE [SECONDS]     stay alive until STOPFILE exists (default 300 s)
//   deskrun on DESKTOP PROGRAM [ARGS]   run PROGRAM on the existing desktop DESKTOP and
//                                       exit with its exit status
//   deskrun get                         print the desktop settings, one KEY=VALUE a line,
//                                       "-KEY" for a registry value that is absent
//   deskrun set ITEM...                 apply items in the order given: KEY=VALUE sets,
//                                       -KEY deletes (what "get" prints can be fed back)
//   deskrun open FILE READYFILE STOPFILE [SECONDS]
//                                       keep FILE open, shared for reading only, as a
//                                       viewer showing it would: makes READYFILE once it
//                                       is open (the output shows only at the end), then
//                                       waits until STOPFILE exists
//
// Keys: TileWallPaper, WallpaperStyle and Pattern (registry values under
// HKCU\Control Panel\desktop), WallPaper (through SystemParametersInfo, so that the
// desktop loads it at once), Background and WindowText (system colours as "R G B");
// "get" also prints Screen=WxH.
//
// Why it exists: Wine's desktop (wine explorer /desktop=NAME,WxH PROGRAM) paints the
// wallpaper only for programs running on it, closes when its last program exits, and
// reports neither the program's output nor its exit status when it joins a desktop that
// already runs. "hold" keeps a desktop open, "on" starts a program there through
// STARTUPINFO.lpDesktop with the caller's standard handles and waits for it.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cmdline.h"
#include "codepage.h"
#include "owned_handle.h"

namespace {

const char kDesktopKey[] = "Control Panel\\desktop";

// Exit statuses of the helper itself; "on" passes the program's own status through.
enum { EXIT_OK = 0, EXIT_FAILED = 1, EXIT_USAGE = 64, EXIT_NO_DESKTOP = 125, EXIT_NO_START = 126 };

// The desktop key, or none when it cannot be opened.
COwnedKey OpenDesktopKey(REGSAM access) {
  HKEY hKey;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, kDesktopKey, 0, access, &hKey) != ERROR_SUCCESS) return {};
  return COwnedKey(hKey);
}

std::string DesktopName() {
  char name[256] = "";
  DWORD needed = 0;
  GetUserObjectInformationA(GetThreadDesktop(GetCurrentThreadId()), UOI_NAME, name,
                            sizeof name, &needed);
  return name;
}

// Polls for the stop file, which keeps the Linux side free of any Windows call.
bool WaitForStopFile(const char* stopFile, int seconds) {
  for (int waited = 0; waited < seconds * 10; ++waited) {
    if (GetFileAttributesA(stopFile) != INVALID_FILE_ATTRIBUTES) return true;
    Sleep(100);
  }
  return false;
}

int Hold(int argc, char** argv) {
  const char* stopFile = argv[2];
  const int seconds = argc > 3 ? std::atoi(argv[3]) : 300;
  std::printf("holding desktop %s (%d x %d) until %s exists\n", DesktopName().c_str(),
              GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), stopFile);
  std::fflush(stdout);
  if (WaitForStopFile(stopFile, seconds)) return EXIT_OK;
  std::fprintf(stderr, "deskrun: gave up holding after %d s\n", seconds);
  return EXIT_FAILED;
}

int KeepOpen(int argc, char** argv) {
  const char* file = argv[2];
  const char* readyFile = argv[3];
  const char* stopFile = argv[4];
  const int seconds = argc > 5 ? std::atoi(argv[5]) : 300;
  // Others may read the file but neither write, delete nor rename over it.
  const COwnedFile held(CreateFileA(file, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!held) {
    std::fprintf(stderr, "deskrun: cannot open %s (error %lu)\n", file, GetLastError());
    return EXIT_FAILED;
  }
  const COwnedFile ready(CreateFileA(readyFile, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!ready) {
    std::fprintf(stderr, "deskrun: cannot make %s (error %lu)\n", readyFile, GetLastError());
    return EXIT_FAILED;
  }
  std::printf("open %s until %s exists\n", file, stopFile);
  std::fflush(stdout);
  if (WaitForStopFile(stopFile, seconds)) return EXIT_OK;
  std::fprintf(stderr, "deskrun: gave up keeping %s open after %d s\n", file, seconds);
  return EXIT_FAILED;
}

// args: the command line after "deskrun", as UTF-8, so that names outside the code page
// reach the program as they are.
int RunOn(const std::vector<std::string>& args) {
  const std::wstring desktop = WideFromUtf8(args[1]);
  // Wine would make a new, plain desktop of an unknown name: refuse instead, or the
  // program would run where nobody looks.
  HDESK existing = OpenDesktopW(desktop.c_str(), 0, FALSE, DESKTOP_READOBJECTS);
  if (!existing) {
    std::fprintf(stderr, "deskrun: no desktop named %s\n", args[1].c_str());
    return EXIT_NO_DESKTOP;
  }
  CloseDesktop(existing);

  std::wstring line =
      WideFromUtf8(JoinCommandLine(std::vector<std::string>(args.begin() + 2, args.end())));
  std::wstring desktopName = desktop;
  STARTUPINFOW si = {};
  si.cb = sizeof si;
  si.lpDesktop = desktopName.data();
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  si.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION pi = {};
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si,
                      &pi)) {
    std::fprintf(stderr, "deskrun: cannot start %s (error %lu)\n", args[2].c_str(), GetLastError());
    return EXIT_NO_START;
  }
  const COwnedHandle process(pi.hProcess);
  const COwnedHandle thread(pi.hThread);
  WaitForSingleObject(process.Get(), INFINITE);
  DWORD status = EXIT_FAILED;
  GetExitCodeProcess(process.Get(), &status);
  return static_cast<int>(status);
}

struct ColourKey {
  const char* pszName;
  int nIndex;
};
const ColourKey kColours[] = {{"Background", COLOR_BACKGROUND}, {"WindowText", COLOR_WINDOWTEXT}};
const char* const kRegistryValues[] = {"TileWallPaper", "WallpaperStyle", "WallPaper", "Pattern"};

int Get() {
  const COwnedKey key = OpenDesktopKey(KEY_READ);
  for (const char* name : kRegistryValues) {
    char value[1024];
    DWORD size = sizeof value - 1;
    if (key &&
        RegQueryValueExA(key.Get(), name, nullptr, nullptr, reinterpret_cast<BYTE*>(value),
                         &size) == ERROR_SUCCESS) {
      value[size] = '\0';
      std::printf("%s=%s\n", name, value);
    } else {
      std::printf("-%s\n", name);
    }
  }
  for (const ColourKey& c : kColours) {
    const COLORREF cr = GetSysColor(c.nIndex);
    std::printf("%s=%d %d %d\n", c.pszName, GetRValue(cr), GetGValue(cr), GetBValue(cr));
  }
  std::printf("Screen=%dx%d\n", GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
  return EXIT_OK;
}

bool SetRegistryValue(const std::string& name, const char* value) {
  const COwnedKey key = OpenDesktopKey(KEY_SET_VALUE);
  if (!key) return false;
  LONG rc = value ? RegSetValueExA(key.Get(), name.c_str(), 0, REG_SZ,
                                   reinterpret_cast<const BYTE*>(value),
                                   static_cast<DWORD>(std::strlen(value) + 1))
                  : RegDeleteValueA(key.Get(), name.c_str());
  if (rc != ERROR_SUCCESS && !(value == nullptr && rc == ERROR_FILE_NOT_FOUND)) return false;
  // The desktop reads the tiling when it loads the wallpaper: it must be on disk first.
  RegFlushKey(key.Get());
  return true;
}

bool SetItem(const std::string& item) {
  const bool remove = !item.empty() && item[0] == '-';
  const size_t eq = item.find('=');
  if (remove == (eq != std::string::npos)) return false;
  const std::string name = remove ? item.substr(1) : item.substr(0, eq);
  const std::string value = remove ? std::string() : item.substr(eq + 1);

  if (name == "WallPaper" && !remove) {
    std::string path = value;
    return SystemParametersInfoA(SPI_SETDESKWALLPAPER, 0, path.data(),
                                 SPIF_UPDATEINIFILE | SPIF_SENDWININICHANGE) != 0;
  }
  for (const char* known : kRegistryValues) {
    if (name == known) return SetRegistryValue(name, remove ? nullptr : value.c_str());
  }
  for (const ColourKey& c : kColours) {
    if (name != c.pszName || remove) continue;
    int r, g, b;
    if (std::sscanf(value.c_str(), "%d %d %d", &r, &g, &b) != 3) return false;
    const int index = c.nIndex;
    const COLORREF cr = RGB(r, g, b);
    return SetSysColors(1, &index, &cr) != 0;
  }
  return false;
}

int Set(int argc, char** argv) {
  for (int i = 2; i < argc; ++i) {
    if (!SetItem(argv[i])) {
      std::fprintf(stderr, "deskrun: cannot set %s\n", argv[i]);
      return EXIT_FAILED;
    }
  }
  return EXIT_OK;
}

void Usage() {
  std::fputs(
      "usage: deskrun hold STOPFILE [SECONDS]\n"
      "       deskrun on DESKTOP PROGRAM [ARGS...]\n"
      "       deskrun get\n"
      "       deskrun set KEY=VALUE|-KEY ...\n"
      "       deskrun open FILE READYFILE STOPFILE [SECONDS]\n",
      stderr);
}

}  // namespace

int main(int argc, char** argv) {
  const char* command = argc > 1 ? argv[1] : "";
  if (!std::strcmp(command, "hold") && argc >= 3) return Hold(argc, argv);
  if (!std::strcmp(command, "on") && argc >= 4) return RunOn(Utf8Arguments());
  if (!std::strcmp(command, "get") && argc == 2) return Get();
  if (!std::strcmp(command, "set")) return Set(argc, argv);
  if (!std::strcmp(command, "open") && argc >= 5) return KeepOpen(argc, argv);
  Usage();
  return EXIT_USAGE;
}
