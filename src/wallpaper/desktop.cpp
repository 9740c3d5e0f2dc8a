// The desktop settings store: the current user's "Control Panel\desktop" key and
// SystemParametersInfo, which makes the system load a new wallpaper at once.
#include <atomic>
#include <cstring>
#include <cwchar>
#include <vector>

#include "owned_handle.h"
#include "platform/locks.h"
#include "platform/narrow_path.h"
#include "wallpaper/desktop_testing.h"
#include "wallpaper/wallpaper.h"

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
    return pNul ? static_cast<const char*>(pNul) - pBuffer : static_cast<long>(cbData);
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
    return RegSetValueExA(Get(), pszValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(pszText),
                          static_cast<DWORD>(std::strlen(pszText) + 1)) == ERROR_SUCCESS;
  }

  void WriteStored(const char* pszValue, const StoredValue& v) const {
    if (v.bPresent)
      RegSetValueExA(Get(), pszValue, 0, v.dwType, v.data.data(),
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

// The test surface's pause and cut, taken by the next update.
std::atomic<void (*)()> g_pfnPauseNextUpdate{nullptr};
std::atomic<int> g_nCutNextUpdate{0};

bool SamePath(const wchar_t* pwszA, const wchar_t* pwszB) { return lstrcmpiW(pwszA, pwszB) == 0; }

// What the desktop settings held when an update took its turn.
struct DesktopBefore {
  wchar_t wszPaper[kWallPaperChars + 1] = L"";
  StoredValue tile;
  StoredValue style;
};

// Takes a turn for the wallpaper pwszPath ("" for none) and, when pszTile is not null,
// writes it as the tiling and the style beside it, after keeping what was there in
// *pBefore. False, with no turn taken, when they cannot be written.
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
    if (!key.WriteText(kTileValue, pszTile) || !key.WriteText(kStyleValue, kStyleAsComposed))
      return false;
    // The tiling and style are flushed before the wallpaper is set, so that the system
    // finds them when it loads the new file.
    RegFlushKey(key.Get());
  }
  lstrcpynW(g_wszLatestPaper, pwszPath, MAX_PATH);
  return true;
}

void PauseIfAsked() {
  if (void (*pfn)() = g_pfnPauseNextUpdate.exchange(nullptr)) pfn();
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
  return SamePath(wszInForce, g_wszLatestPaper);
}

// Hands the system a wallpaper path; a test may have it cut to nCut characters first.
BOOL SetSystemWallPaper(const wchar_t* pwszPath, int nCut) {
  wchar_t wszPath[MAX_PATH];
  lstrcpynW(wszPath, pwszPath, MAX_PATH);
  if (nCut > 0 && nCut < MAX_PATH) wszPath[nCut] = L'\0';
  // Wide: the A form stores at most 255 bytes of a path on some systems.
  return SystemParametersInfoW(SPI_SETDESKWALLPAPER, 0, wszPath, kWinIniFlags);
}

// What the desktop settings name after an update.
enum class Named {
  kThisUpdate,   // the update's own wallpaper, whole
  kLaterUpdate,  // the wallpaper of an update that overtook this one
  kNeither,      // something else: the system did not take the path as it was given
};

// Sets the wallpaper of the turn just taken (pwszPath, "" for none) and reads back what
// the desktop settings name. *pbSet is what SystemParametersInfo returned for it.
Named SetWallPaperOfTurn(const wchar_t* pwszPath, int nCut, BOOL* pbSet) {
  *pbSet = SetSystemWallPaper(pwszPath, nCut);
  wchar_t wszLatest[MAX_PATH];
  for (int i = 0;; ++i) {
    const bool bInForce = LatestPaperInForce(wszLatest);
    const bool bOwn = SamePath(wszLatest, pwszPath);
    if (bInForce) return bOwn ? Named::kThisUpdate : Named::kLaterUpdate;
    if (i == kMaxCatchUps) return bOwn ? Named::kNeither : Named::kLaterUpdate;
    SetSystemWallPaper(wszLatest, nCut);
  }
}

// Puts back the tiling, style and wallpaper of before, unless a later update has taken
// its turn since.
void PutBack(const DesktopBefore& before, const wchar_t* pwszFailed, int nCut) {
  {
    const CSectionLock lock(g_DesktopSection);
    if (!SamePath(g_wszLatestPaper, pwszFailed)) return;
    const CDesktopKey key(KEY_SET_VALUE);
    if (key.Get()) {
      key.WriteStored(kTileValue, before.tile);
      key.WriteStored(kStyleValue, before.style);
      RegFlushKey(key.Get());
    }
    lstrcpynW(g_wszLatestPaper, before.wszPaper, MAX_PATH);
  }
  BOOL bSet;
  SetWallPaperOfTurn(before.wszPaper, nCut, &bSet);
}

// A wallpaper path as the host's narrow record can hold it: in the code page where it
// can be spelled, else by its short form; empty when neither names the file.
void NarrowPaperPath(const wchar_t* pwszPath, char* pszOut) {
  if (!SpellInAnsiCodePage(pwszPath, pszOut, MAX_PATH) &&
      !SpellShortFormInAnsiCodePage(pwszPath, pszOut, MAX_PATH))
    pszOut[0] = '\0';
}

}  // namespace

int CWallPaper::ApplyToDesktop() {
  if (m_nMode == WPMODE_COLORONLY) {
    ClearDesktopWallPaper();
    const INT nElement = COLOR_BACKGROUND;
    const COLORREF crColor = m_crDesktop;
    SetSysColors(1, &nElement, &crColor);
    return 1;
  }
  // The placed image lies wholly off the screen: no wallpaper, the colour stays.
  if (m_nMode == WPMODE_USER && !m_bOnScreen) {
    ClearDesktopWallPaper();
    return 1;
  }
  wchar_t wszPath[MAX_PATH];
  if (!WidenFromAnsiCodePage(m_szWallPath, wszPath, MAX_PATH)) return 0;
  // The user-defined image is screen-sized and shown centred, so only tile stores "1".
  DesktopBefore before;
  if (!TakeDesktopTurn(wszPath, m_nMode == WPMODE_TILE ? "1" : "0", &before)) return 0;
  const int nCut = g_nCutNextUpdate.exchange(0);
  PauseIfAsked();
  BOOL bSet;
  if (SetWallPaperOfTurn(wszPath, nCut, &bSet) != Named::kNeither) return 1;
  // The desktop names another file than the one written (a path cut short opens
  // nothing): no success, and the desktop keeps its earlier wallpaper.
  PutBack(before, wszPath, nCut);
  return 0;
}

int CWallPaper::ClearDesktopWallPaper() {
  TakeDesktopTurn(L"", nullptr, nullptr);
  const int nCut = g_nCutNextUpdate.exchange(0);
  PauseIfAsked();
  BOOL bSet;
  SetWallPaperOfTurn(L"", nCut, &bSet);
  return bSet;
}

void TestPauseNextDesktopUpdate(void (*pfn)()) { g_pfnPauseNextUpdate.store(pfn); }

void TestCutNextDesktopPaths(int nChars) { g_nCutNextUpdate.store(nChars > 0 ? nChars : 0); }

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
