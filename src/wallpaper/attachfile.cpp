// CWallPaper::AttachFile, apart from the rest because it pulls in the image readers.
#include <cstring>

#include "imageio/readers.h"
#include "wallpaper/wallpaper.h"

int CWallPaper::AttachFile(const char* pszName, const char* pszPath) {
  if (!pszPath) return 1;
  // The name is checked before the file is read, so a refused name reads nothing.
  char szWallPath[MAX_PATH];
  if (!BuildWallPaperPath(szWallPath, pszName)) {
    m_hSource = 0;
    m_hPalette = nullptr;
    return 0;
  }
  // The buffer read and its palette belong to the object.
  m_hSource = LoadImageFile(pszPath, &m_hPalette);
  if (!m_hSource) {
    m_hPalette = nullptr;
    // The reader has made its record; the name's causes are not this one's.
    SetLastError(ERROR_INVALID_DATA);
    return 0;
  }
  std::memcpy(m_szWallPath, szWallPath, sizeof m_szWallPath);
  m_bOwnSource = 1;
  AdoptSource();
  return 1;
}
