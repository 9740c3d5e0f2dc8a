// The desktop settings store: the current user's "Control Panel\desktop" key and
// SystemParametersInfo, which makes the system load a new wallpaper at once.
#include <atomic>
#include <cstring>

#include "platform/locks.h"
#include "wallpaper/desktop_testing.h"
#include "wallpaper/wallpaper.h"

namespace {

const char kDesktopKey[] = "Control Panel\\desktop";
const char kTileValue[] = "TileWallPaper";
const char kWallPaperValue[] = "WallPaper";
const char kPatternValue[] = "Pattern";

// Buffer sizes of the values read; a longer value counts as unreadable.
constexpr DWORD kTileBytes = 16;
constexpr DWORD kWallPaperBytes = MAX_PATH;
constexpr DWORD kPatternBytes = 100;

// Texts from eight one-digit numbers with single blanks (15 characters) to eight
// three-digit numbers (31 characters); a short word meaning "none" fails the test.
constexpr size_t kPatternMinLength = 15;
constexpr size_t kPatternMaxLength = 31;
constexpr int kPatternBlanks = 7;
constexpr int kPatternRows = 8;

// Stored in the user's profile and announced to every window.
constexpr UINT kWinIniFlags = SPIF_UPDATEINIFILE | SPIF_SENDWININICHANGE;

// The desktop key, opened for one purpose and closed on every path.
class CDesktopKey {
 public:
  explicit CDesktopKey(REGSAM access) {
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kDesktopKey, 0, access, &m_hKey) != ERROR_SUCCESS)
      m_hKey = nullptr;
  }
  ~CDesktopKey() {
    if (m_hKey) RegCloseKey(m_hKey);
  }
  CDesktopKey(const CDesktopKey&) = delete;
  CDesktopKey& operator=(const CDesktopKey&) = delete;

  HKEY Get() const { return m_hKey; }

  // Reads a value into cb bytes of pBuffer (type not looked at) and returns the length
  // of its text: up to its NUL or to the length returned, whichever comes first.
  // -1 when the value is missing or longer than the buffer.
  long ReadText(const char* pszValue, char* pBuffer, DWORD cb) const {
    DWORD cbData = cb;
    if (RegQueryValueExA(m_hKey, pszValue, nullptr, nullptr, reinterpret_cast<BYTE*>(pBuffer),
                         &cbData) != ERROR_SUCCESS)
      return -1;
    if (cbData > cb) cbData = cb;
    const void* pNul = std::memchr(pBuffer, '\0', cbData);
    return pNul ? static_cast<const char*>(pNul) - pBuffer : static_cast<long>(cbData);
  }

 private:
  HKEY m_hKey = nullptr;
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
// The wallpaper of the latest turn ("" for none).
char g_szLatestPaper[MAX_PATH] = "";

// Rounds of setting the latest wallpaper again before a call gives up: each round means
// that yet another update overtook this one, and that update checks for itself.
constexpr int kMaxCatchUps = 4;

// The test surface's pause, taken by the next update.
std::atomic<void (*)()> g_pfnPauseNextUpdate{nullptr};

// Takes a turn for the wallpaper pszPath ("" for none) and writes pszTile as the tiling
// when it is not null. False, with no turn taken, when the tiling cannot be written.
bool TakeDesktopTurn(const char* pszPath, const char* pszTile) {
  const CSectionLock lock(g_DesktopSection);
  if (pszTile) {
    const CDesktopKey key(KEY_SET_VALUE);
    if (!key.Get()) return false;
    if (RegSetValueExA(key.Get(), kTileValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(pszTile),
                       static_cast<DWORD>(std::strlen(pszTile) + 1)) != ERROR_SUCCESS)
      return false;
    // The tiling is flushed before the wallpaper is set, so that the system finds it
    // when it loads the new file.
    RegFlushKey(key.Get());
  }
  lstrcpynA(g_szLatestPaper, pszPath, MAX_PATH);
  return true;
}

void PauseIfAsked() {
  if (void (*pfn)() = g_pfnPauseNextUpdate.exchange(nullptr)) pfn();
}

// The wallpaper the desktop settings name now is the latest turn's; otherwise its path
// goes into pszPath.
bool LatestPaperInForce(char* pszPath) {
  const CSectionLock lock(g_DesktopSection);
  char szInForce[kWallPaperBytes + 1] = "";
  {
    const CDesktopKey key(KEY_READ);
    const long n = key.Get() ? key.ReadText(kWallPaperValue, szInForce, kWallPaperBytes) : -1;
    if (n >= 0) szInForce[n] = '\0';
  }
  if (lstrcmpiA(szInForce, g_szLatestPaper) == 0) return true;
  lstrcpynA(pszPath, g_szLatestPaper, MAX_PATH);
  return false;
}

// Sets the wallpaper of the turn just taken (pszPath, "" for none) and returns what
// SystemParametersInfo returned for it.
BOOL SetWallPaperOfTurn(const char* pszPath) {
  char szPath[MAX_PATH];
  lstrcpynA(szPath, pszPath, MAX_PATH);
  const BOOL bSet = SystemParametersInfoA(SPI_SETDESKWALLPAPER, 0, szPath, kWinIniFlags);
  for (int i = 0; i < kMaxCatchUps && !LatestPaperInForce(szPath); ++i)
    SystemParametersInfoA(SPI_SETDESKWALLPAPER, 0, szPath, kWinIniFlags);
  return bSet;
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
  // The user-defined image is screen-sized and shown centred, so only tile stores "1".
  if (!TakeDesktopTurn(m_szWallPath, m_nMode == WPMODE_TILE ? "1" : "0")) return 0;
  PauseIfAsked();
  SetWallPaperOfTurn(m_szWallPath);
  return 1;
}

int CWallPaper::ClearDesktopWallPaper() {
  TakeDesktopTurn("", nullptr);
  PauseIfAsked();
  return SetWallPaperOfTurn("");
}

void TestPauseNextDesktopUpdate(void (*pfn)()) { g_pfnPauseNextUpdate.store(pfn); }

int ReadDesktopWallPaper(int* pnTile, char* pszPath, int cbPath) {
  char szTile[kTileBytes];
  char szPaper[kWallPaperBytes];
  long nTile;
  long nPaper;
  {
    const CDesktopKey key(KEY_READ);
    if (!key.Get()) return 0;
    nTile = key.ReadText(kTileValue, szTile, sizeof szTile);
    if (nTile < 0) return 0;
    nPaper = key.ReadText(kWallPaperValue, szPaper, sizeof szPaper);
    if (nPaper < 0) return 0;
  }
  if (pnTile) *pnTile = (nTile == 1 && szTile[0] == '1') ? WPMODE_TILE : WPMODE_CENTER;
  if (pszPath && cbPath > 0) {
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
