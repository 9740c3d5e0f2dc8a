// The desktop settings store: the current user's "Control Panel\desktop" key and
// SystemParametersInfo, which makes the system load a new wallpaper at once.
#include <cstring>
#include <cwchar>
#include <vector>

#include "owned_handle.h"
#include "platform/locks.h"
#include "q32comm.h"
#include "wallpaper/desktop_testing.h"
#include "wallpaper/wallpaper.h"
#include "wallrules/narrow_path.h"

namespace {

const char kDesktopKey[] = "Control Panel\\desktop";
const char kTileValue[] = "TileWallPaper";
const char kStyleValue[] = "WallpaperStyle";
const wchar_t kWallPaperValue[] = L"WallPaper";
const char kPatternValue[] = "Pattern";

// Buffer sizes of the values read; a longer value counts as unreadable.
constexpr DWORD kTileBytes = 16;
constexpr DWORD kWallPaperChars = MAX_PATH;
constexpr DWORD kPatternBytes = 100;

// Texts from eight one-digit numbers with single blanks (15 characters) to eight
// three-digit numbers (31 characters); a short word meaning "none" fails the test.
constexpr size_t kPatternMinLength = 15;
constexpr size_t kPatternMaxLength = 31;
constexpr int kPatternBlanks = 7;
constexpr int kPatternRows = 8;

// Stored in the user's profile and announced to every window.
constexpr UINT kWinIniFlags = SPIF_UPDATEINIFILE | SPIF_SENDWININICHANGE;

// The calls that change the desktop; the test surface may put others in their place.
DesktopSystemCalls g_Calls = {SystemParametersInfoW, SetSysColors, RegSetValueExA};

// The error records of the desktop updates: a write of the desktop settings failed.
constexpr int kRoutineApply = 1;
constexpr int kRoutineClear = 2;
constexpr int kPlaceSettingsKey = 1;   // the key could not be opened or written
constexpr int kPlaceRefused = 2;       // the system refused the wallpaper
constexpr int kPlaceNotNamed = 3;      // the desktop names another file, or none
constexpr int kPlaceColorRefused = 4;  // the system refused the desktop colour

void RecordDesktopFailure(int nRoutine, int nPlace) {
  c32SetDLLErrInfo(0, ERR_WRITE, 0, UNIT_DESKTOP, nRoutine, nPlace);
}

// The display style that the desktop reads beside the tiling since Windows 7: "0" shows
// the file at its own size, centred or tiled by "TileWallPaper", as composed. Another
// style left by the system's settings would stretch, fit, fill or span it.
const char kStyleAsComposed[] = "0";

// A value as stored, with its type, or none.
struct StoredValue {
  bool bPresent = false;
  DWORD dwType = REG_SZ;
  std::vector<BYTE> data;
};

// The desktop key, opened for one purpose and closed on every path.
class CDesktopKey {
 public:
  explicit CDesktopKey(REGSAM access) {
    HKEY hKey;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kDesktopKey, 0, access, &hKey) == ERROR_SUCCESS)
      m_key.Reset(hKey);
  }

  HKEY Get() const { return m_key.Get(); }

  // Reads a value into cb bytes of pBuffer (type not looked at) and returns the length
  // of its text: up to its NUL or to the length returned, whichever comes first.
  // -1 when the value is missing or longer than the buffer.
  long ReadText(const char* pszValue, char* pBuffer, DWORD cb) const {
    DWORD cbData = cb;
    if (RegQueryValueExA(Get(), pszValue, nullptr, nullptr, reinterpret_cast<BYTE*>(pBuffer),
                         &cbData) != ERROR_SUCCESS)
      return -1;
    if (cbData > cb) cbData = cb;
    const void* pNul = std::memchr(pBuffer, '\0', cbData);
    return static_cast<long>(pNul ? static_cast<const char*>(pNul) - pBuffer : cbData);
  }

  // The same in wide characters, cch of them at pBuffer; the text is then terminated
  // at pBuffer[result], so the buffer holds cch + 1.
  long ReadWideText(const wchar_t* pwszValue, wchar_t* pBuffer, DWORD cch) const {
    DWORD cbData = cch * sizeof(wchar_t);
    if (!m_key || RegQueryValueExW(Get(), pwszValue, nullptr, nullptr,
                                   reinterpret_cast<BYTE*>(pBuffer), &cbData) != ERROR_SUCCESS)
      return -1;
    DWORD n = cbData / sizeof(wchar_t);
    if (n > cch) n = cch;
    const wchar_t* pNul = std::wmemchr(pBuffer, L'\0', n);
    const long nLength = pNul ? static_cast<long>(pNul - pBuffer) : static_cast<long>(n);
    pBuffer[nLength] = L'\0';
    return nLength;
  }

  StoredValue ReadStored(const char* pszValue) const {
    StoredValue v;
    DWORD cb = 0;
    if (!m_key ||
        RegQueryValueExA(Get(), pszValue, nullptr, &v.dwType, nullptr, &cb) != ERROR_SUCCESS)
      return v;
    v.data.resize(cb);
    if (RegQueryValueExA(Get(), pszValue, nullptr, &v.dwType, v.data.data(), &cb) != ERROR_SUCCESS)
      return StoredValue();
    v.data.resize(cb);
    v.bPresent = true;
    return v;
  }

  bool WriteText(const char* pszValue, const char* pszText) const {
    return g_Calls.pfnRegSetValueExA(Get(), pszValue, 0, REG_SZ,
                                     reinterpret_cast<const BYTE*>(pszText),
                                     static_cast<DWORD>(std::strlen(pszText) + 1)) == ERROR_SUCCESS;
  }

  void WriteStored(const char* pszValue, const StoredValue& v) const {
    if (v.bPresent)
      g_Calls.pfnRegSetValueExA(Get(), pszValue, 0, v.dwType, v.data.data(),
                                static_cast<DWORD>(v.data.size()));
    else
      RegDeleteValueA(Get(), pszValue);
  }

 private:
  COwnedKey m_key;
};

// The piece [p, pEnd) read as a decimal number the way atoi reads one: leading white
// space, an optional sign, digits up to the first other character, 0 without digits.
// Reading stops at the piece's end, so a piece of tabs cannot take the next piece's
// number. The arithmetic wraps instead of overflowing, so a long run of digits still
// gives its low bits.
unsigned ParseDecimal(const char* p, const char* pEnd) {
  while (p < pEnd && (*p == ' ' || (*p >= '\t' && *p <= '\r'))) ++p;
  const bool bNegative = p < pEnd && *p == '-';
  if (p < pEnd && (*p == '-' || *p == '+')) ++p;
  unsigned n = 0;
  for (; p < pEnd && *p >= '0' && *p <= '9'; ++p) n = n * 10u + static_cast<unsigned>(*p - '0');
  return bNegative ? 0u - n : n;
}

// Desktop updates from several threads at once. Each takes a turn, in which it writes its
// tiling; then it sets its wallpaper, and afterwards makes sure that the wallpaper set
// last is the one of the latest turn, which its own update may have overtaken. So the
// desktop settings end with the tiling and the wallpaper of one call, the one that took
// its turn last. SystemParametersInfo runs outside the section: it broadcasts to every
// window, and one of a thread waiting here could not answer.
CModuleSection g_DesktopSection;
// The wallpaper of the latest turn ("" for none). Wide, as the system stores it.
wchar_t g_wszLatestPaper[MAX_PATH] = L"";

// Rounds of setting the latest wallpaper again before a call gives up: each round means
// that yet another update overtook this one, and that update checks for itself.
constexpr int kMaxCatchUps = 4;

// The identity of the file at pwszPath: its volume and its index there. False when
// nothing can be opened there. Opened for its attributes alone, which refuses no
// reader and no holder's sharing.
bool FileIdentity(const wchar_t* pwszPath, BY_HANDLE_FILE_INFORMATION* pInfo) {
  const COwnedFile file(CreateFileW(pwszPath, FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  return file && GetFileInformationByHandle(file.Get(), pInfo);
}

// Whether two wallpaper paths ("" for none) name the same file. The desktop may keep a
// path in another spelling than the one it was handed (the long form of a short one,
// another case, another way to the same folder), so a path that differs as text is asked
// for the file it names.
bool SameFile(const wchar_t* pwszA, const wchar_t* pwszB) {
  if (lstrcmpiW(pwszA, pwszB) == 0) return true;
  if (!*pwszA || !*pwszB) return false;
  BY_HANDLE_FILE_INFORMATION a, b;
  return FileIdentity(pwszA, &a) && FileIdentity(pwszB, &b) &&
         a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
         a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
}

// What the desktop settings held when an update took its turn.
struct DesktopBefore {
  wchar_t wszPaper[kWallPaperChars + 1] = L"";
  StoredValue tile;
  StoredValue style;
};

// Takes a turn for the wallpaper pwszPath ("" for none) and, when pszTile is not null,
// writes it as the tiling and the style beside it, after keeping what was there in
// *pBefore. False, with no turn taken and the settings as they were, when they cannot be
// written.
bool TakeDesktopTurn(const wchar_t* pwszPath, const char* pszTile, DesktopBefore* pBefore) {
  const CSectionLock lock(g_DesktopSection);
  if (pszTile) {
    // One opening for both: what was there is kept, then the new values go in.
    const CDesktopKey key(KEY_READ | KEY_SET_VALUE);
    if (!key.Get()) return false;
    if (key.ReadWideText(kWallPaperValue, pBefore->wszPaper, kWallPaperChars) < 0)
      pBefore->wszPaper[0] = L'\0';
    pBefore->tile = key.ReadStored(kTileValue);
    pBefore->style = key.ReadStored(kStyleValue);
    if (!key.WriteText(kTileValue, pszTile)) return false;
    if (!key.WriteText(kStyleValue, kStyleAsComposed)) {
      // No new tiling beside the old style.
      key.WriteStored(kTileValue, pBefore->tile);
      RegFlushKey(key.Get());
      return false;
    }
    // The tiling and style are flushed before the wallpaper is set, so that the system
    // finds them when it loads the new file.
    RegFlushKey(key.Get());
  }
  lstrcpynW(g_wszLatestPaper, pwszPath, MAX_PATH);
  return true;
}

// Whether the wallpaper the desktop settings name now is the latest turn's, whose path
// goes into pwszLatest either way.
bool LatestPaperInForce(wchar_t* pwszLatest) {
  const CSectionLock lock(g_DesktopSection);
  wchar_t wszInForce[kWallPaperChars + 1] = L"";
  {
    const CDesktopKey key(KEY_READ);
    if (key.ReadWideText(kWallPaperValue, wszInForce, kWallPaperChars) < 0) wszInForce[0] = L'\0';
  }
  lstrcpynW(pwszLatest, g_wszLatestPaper, MAX_PATH);
  return SameFile(wszInForce, g_wszLatestPaper);
}

// Hands the system a wallpaper path; true when it takes it.
bool SetSystemWallPaper(const wchar_t* pwszPath) {
  wchar_t wszPath[MAX_PATH];
  lstrcpynW(wszPath, pwszPath, MAX_PATH);
  // Wide: the A form stores at most 255 bytes of a path on some systems.
  return g_Calls.pfnSystemParametersInfoW(SPI_SETDESKWALLPAPER, 0, wszPath, kWinIniFlags) != FALSE;
}

// What the desktop settings name after an update.
enum class Named {
  kThisUpdate,   // the update's own wallpaper, whole
  kLaterUpdate,  // the wallpaper of an update that overtook this one
  kNeither,      // something else: the system did not take the path as it was given
};

// Sets the wallpaper of the turn just taken (pwszPath, "" for none) and reads back what
// the desktop settings name. *pbTaken is whether the system took the path.
Named SetWallPaperOfTurn(const wchar_t* pwszPath, bool* pbTaken) {
  *pbTaken = SetSystemWallPaper(pwszPath);
  wchar_t wszLatest[MAX_PATH];
  for (int i = 0;; ++i) {
    const bool bInForce = LatestPaperInForce(wszLatest);
    const bool bOwn = SameFile(wszLatest, pwszPath);
    if (bInForce) return bOwn ? Named::kThisUpdate : Named::kLaterUpdate;
    if (i == kMaxCatchUps) return bOwn ? Named::kNeither : Named::kLaterUpdate;
    SetSystemWallPaper(wszLatest);
  }
}

// Puts back the tiling, style and wallpaper of before, unless a later update has taken
// its turn since.
void PutBack(const DesktopBefore& before, const wchar_t* pwszFailed) {
  {
    const CSectionLock lock(g_DesktopSection);
    if (!SameFile(g_wszLatestPaper, pwszFailed)) return;
    const CDesktopKey key(KEY_SET_VALUE);
    if (key.Get()) {
      key.WriteStored(kTileValue, before.tile);
      key.WriteStored(kStyleValue, before.style);
      RegFlushKey(key.Get());
    }
    lstrcpynW(g_wszLatestPaper, before.wszPaper, MAX_PATH);
  }
  bool bTaken;
  SetWallPaperOfTurn(before.wszPaper, &bTaken);
}

// The place of an update's failure, or 0 when the update stands: the system must have
// taken the path, and the desktop settings must then name it (or the wallpaper of an
// update that overtook this one). An update the system refused fails even where the
// settings name its file already, as they do after an earlier update under the same name.
int FailureOfUpdate(bool bTaken, Named named) {
  if (!bTaken) return kPlaceRefused;
  return named == Named::kNeither ? kPlaceNotNamed : 0;
}

// A wallpaper path as the host's narrow record can hold it: in the code page where it
// can be spelled, else by its short form; empty when neither names the file.
void NarrowPaperPath(const wchar_t* pwszPath, char* pszOut) {
  if (!wallrules::SpellInAnsiCodePage(pwszPath, pszOut, MAX_PATH) &&
      !wallrules::SpellShortFormInAnsiCodePage(pwszPath, pszOut, MAX_PATH))
    pszOut[0] = '\0';
}

}  // namespace

int CWallPaper::ApplyToDesktop() {
  if (m_nMode == WPMODE_COLORONLY) {
    // A wallpaper that stays keeps its colour too: the change is made whole or not begun.
    if (!ClearDesktopWallPaper()) return 0;
    const INT nElement = COLOR_BACKGROUND;
    const COLORREF crColor = m_crDesktop;
    if (!g_Calls.pfnSetSysColors(1, &nElement, &crColor)) {
      RecordDesktopFailure(kRoutineApply, kPlaceColorRefused);
      return 0;
    }
    return 1;
  }
  // The placed image lies wholly off the screen: no wallpaper, the colour stays.
  if (m_nMode == WPMODE_USER && !m_bOnScreen) return ClearDesktopWallPaper() ? 1 : 0;
  wchar_t wszPath[MAX_PATH];
  if (!wallrules::WidenFromAnsiCodePage(m_szWallPath, wszPath, MAX_PATH)) return 0;
  // The user-defined image is screen-sized and shown centred, so only tile stores "1".
  DesktopBefore before;
  if (!TakeDesktopTurn(wszPath, m_nMode == WPMODE_TILE ? "1" : "0", &before)) {
    RecordDesktopFailure(kRoutineApply, kPlaceSettingsKey);
    return 0;
  }
  bool bTaken;
  const Named named = SetWallPaperOfTurn(wszPath, &bTaken);
  const int nPlace = FailureOfUpdate(bTaken, named);
  if (!nPlace) return 1;
  // The desktop keeps its earlier wallpaper, tiling and style.
  PutBack(before, wszPath);
  RecordDesktopFailure(kRoutineApply, nPlace);
  return 0;
}

int CWallPaper::ClearDesktopWallPaper() {
  TakeDesktopTurn(L"", nullptr, nullptr);
  bool bTaken;
  const Named named = SetWallPaperOfTurn(L"", &bTaken);
  const int nPlace = FailureOfUpdate(bTaken, named);
  if (!nPlace) return 1;
  RecordDesktopFailure(kRoutineClear, nPlace);
  return 0;
}

DesktopSystemCalls SystemDesktopCalls() {
  return {SystemParametersInfoW, SetSysColors, RegSetValueExA};
}

DesktopSystemCalls TestReplaceDesktopSystemCalls(const DesktopSystemCalls& calls) {
  const DesktopSystemCalls before = g_Calls;
  const DesktopSystemCalls system = SystemDesktopCalls();
  g_Calls.pfnSystemParametersInfoW =
      calls.pfnSystemParametersInfoW ? calls.pfnSystemParametersInfoW : system.pfnSystemParametersInfoW;
  g_Calls.pfnSetSysColors = calls.pfnSetSysColors ? calls.pfnSetSysColors : system.pfnSetSysColors;
  g_Calls.pfnRegSetValueExA =
      calls.pfnRegSetValueExA ? calls.pfnRegSetValueExA : system.pfnRegSetValueExA;
  return before;
}

int ReadDesktopWallPaper(int* pnTile, char* pszPath, int cbPath) {
  char szTile[kTileBytes];
  wchar_t wszPaper[kWallPaperChars + 1];
  long nTile;
  {
    const CDesktopKey key(KEY_READ);
    if (!key.Get()) return 0;
    nTile = key.ReadText(kTileValue, szTile, sizeof szTile);
    if (nTile < 0) return 0;
    if (key.ReadWideText(kWallPaperValue, wszPaper, kWallPaperChars) < 0) return 0;
  }
  if (pnTile) *pnTile = (nTile == 1 && szTile[0] == '1') ? WPMODE_TILE : WPMODE_CENTER;
  if (pszPath && cbPath > 0) {
    // Read wide: through the A functions a path the code page cannot spell comes back
    // with "?" for its characters, which names no file.
    char szPaper[MAX_PATH];
    NarrowPaperPath(wszPaper, szPaper);
    const long nPaper = static_cast<long>(std::strlen(szPaper));
    const long n = nPaper < cbPath - 1 ? nPaper : cbPath - 1;
    std::memcpy(pszPath, szPaper, n);
    pszPath[n] = '\0';
  }
  return 1;
}

int ReadDesktopPattern(BYTE* pbPattern) {
  // One byte more than is read keeps the text terminated whatever the registry holds.
  char szText[kPatternBytes + 1] = {};
  long n;
  {
    const CDesktopKey key(KEY_READ);
    if (!key.Get()) return 0;
    n = key.ReadText(kPatternValue, szText, kPatternBytes);
    if (n < 0) return 0;
  }
  if (static_cast<size_t>(n) < kPatternMinLength || static_cast<size_t>(n) > kPatternMaxLength)
    return 0;
  szText[n] = '\0';
  int nBlanks = 0;
  for (long i = 0; i < n; ++i) nBlanks += szText[i] == ' ';
  if (nBlanks != kPatternBlanks) return 0;

  // Runs of blanks separate like one; with 7 blanks there are at most 8 pieces, and
  // rows without a piece keep what they held.
  int nRow = 0;
  const char* p = szText;
  while (*p && nRow < kPatternRows) {
    while (*p == ' ') ++p;
    if (!*p) break;
    const char* pEnd = p;
    while (*pEnd && *pEnd != ' ') ++pEnd;
    pbPattern[nRow++] = static_cast<BYTE>(ParseDecimal(p, pEnd));
    p = pEnd;
  }
  return 1;
}
