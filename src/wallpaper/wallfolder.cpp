#include "wallpaper/wallfolder.h"

#include <windows.h>

#include <atomic>
#include <cstring>

#include "imageio/wallfile_rules.h"
#include "owned_handle.h"
#include "platform/user_folder.h"
#include "platform/virtualization.h"
#include "q32comm.h"

namespace {

// The record of a per-user folder that no narrow path can name.
constexpr int kRoutineFolder = 10;
constexpr int kPlaceUnspellable = 1;

// Numbers of the probe files, so that two threads never probe under one name.
std::atomic<unsigned> g_nNextProbe{0};

// Whether this process may create files in pszDir: a file of a name of its own is made
// there and goes again as it is closed. Only a refusal of access counts as no; any other
// failure leaves the folder in use, where the write then reports it as a write error.
bool MayCreateFilesIn(const char* pszDir) {
  char szProbe[MAX_PATH];
  const int n = wsprintfA(szProbe, "%s\\~wpd%08lX%08lX.tmp", pszDir,
                          static_cast<unsigned long>(GetCurrentProcessId()),
                          static_cast<unsigned long>(g_nNextProbe++));
  if (n <= 0 || n >= MAX_PATH) return true;
  const COwnedFile probe(CreateFileA(
      szProbe, GENERIC_WRITE, 0, nullptr, CREATE_NEW,
      FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
  return probe || GetLastError() != ERROR_ACCESS_DENIED;
}


// pszName beside the module's own folder: its path when that fits, else its short form.
// *pbUnspellable tells a folder that no narrow path can name, which is recorded: the
// file cannot be written anywhere the desktop reads it.
int BuildUserFolderPath(char* pszOut, const char* pszName, bool* pbUnspellable) {
  char szLong[MAX_PATH];
  char szShort[MAX_PATH];
  *pbUnspellable = false;
  switch (GetUserWallPaperFolder(szLong, szShort)) {
    case UserFolder::kFound: break;
    case UserFolder::kUnavailable: return 0;
    case UserFolder::kUnspellable:
      c32SetDLLErrInfo(0, ERR_WRITE, 0, UNIT_IMAGEIO, kRoutineFolder, kPlaceUnspellable);
      *pbUnspellable = true;
      return 0;
  }
  if (szLong[0] && BuildWallPath(pszOut, szLong, pszName)) return 1;
  return szShort[0] && BuildWallPath(pszOut, szShort, pszName);
}

// BuildWallPaperPath's refusal: pszOut emptied and the cause as the last error.
int Refuse(char* pszOut, DWORD dwCause) {
  if (pszOut) pszOut[0] = '\0';
  SetLastError(dwCause);
  return 0;
}

}  // namespace

int BuildWallPath(char* pszOut, const char* pszDir, const char* pszName) {
  if (!pszOut) return 0;
  pszOut[0] = '\0';
  if (!pszDir || !pszName) return 0;
  const size_t nDir = std::strlen(pszDir);
  const size_t nName = std::strlen(pszName);
  // The separator is always added, so a root directory such as C:\ gives two.
  if (nDir + 1 + nName >= MAX_PATH) return 0;
  std::memcpy(pszOut, pszDir, nDir);
  pszOut[nDir] = '\\';
  std::memcpy(pszOut + nDir + 1, pszName, nName + 1);
  return 1;
}

int BuildWallPaperPath(char* pszOut, const char* pszName) {
  // A host's name must not reach outside the folder, nor replace a file there that is
  // not a wallpaper (win.ini, a program, a host's own file).
  if (!pszOut || !IsPlainFileName(pszName)) return Refuse(pszOut, ERROR_INVALID_NAME);
  char szWindows[MAX_PATH];
  const UINT nDir = GetWindowsDirectoryA(szWindows, MAX_PATH);
  if (nDir == 0 || nDir >= MAX_PATH) return Refuse(pszOut, ERROR_INVALID_NAME);
  // A virtualized write into the Windows directory lands in the user's VirtualStore,
  // which the desktop does not read; since Vista only an elevated process may create
  // files there at all.
  const bool bWindows = !IsFileVirtualizationOn() && MayCreateFilesIn(szWindows);
  bool bUnspellable = false;
  const int bBuilt = bWindows ? BuildWallPath(pszOut, szWindows, pszName)
                              : BuildUserFolderPath(pszOut, pszName, &bUnspellable);
  if (!bBuilt)
    return Refuse(pszOut, bUnspellable ? ERROR_NO_UNICODE_TRANSLATION : ERROR_INVALID_NAME);
  if (!MayReplaceWithBitmap(pszOut, HeldFile::kMayBe)) return Refuse(pszOut, ERROR_INVALID_NAME);
  return 1;
}

int MoveWallPaperPathToUserFolder(char* pszPath) {
  if (!pszPath) return 0;
  char szWindows[MAX_PATH];
  const UINT nDir = GetWindowsDirectoryA(szWindows, MAX_PATH);
  if (nDir == 0 || nDir >= MAX_PATH) return 0;
  // BuildWallPath's form: the folder, one backslash, the name.
  if (std::strlen(pszPath) <= nDir ||
      CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, pszPath, static_cast<int>(nDir), szWindows,
                     static_cast<int>(nDir)) != CSTR_EQUAL ||
      pszPath[nDir] != '\\')
    return 0;
  const char* pszName = pszPath + nDir + 1;
  char szMoved[MAX_PATH];
  bool bUnspellable = false;
  if (!IsPlainFileName(pszName) || !BuildUserFolderPath(szMoved, pszName, &bUnspellable) ||
      !MayReplaceWithBitmap(szMoved, HeldFile::kMayBe))
    return 0;
  std::memcpy(pszPath, szMoved, std::strlen(szMoved) + 1);
  return 1;
}
