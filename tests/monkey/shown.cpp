/*
 * Queries a window's controls through messages with a five-second limit each, so a hung window
 * delays the reader instead of blocking it for good. ReadShown gathers mode, fit, flips and the
 * raw offset texts; ReadOffset interprets one such text, and Describe puts the gathered state on
 * one line.
 */
#include "shown.h"

#include <cstdio>
#include <cstdlib>

#include "resources/resource.h"
#include "wallpaper_plugin.h"

namespace monkey {
namespace {

bool Checked(HWND hWnd, int nId) {
  DWORD_PTR dwResult = 0;
  SendMessageTimeoutA(GetDlgItem(hWnd, nId), BM_GETCHECK, 0, 0, SMTO_NORMAL, 5000, &dwResult);
  return dwResult == BST_CHECKED;
}

std::string Text(HWND hWnd, int nId) {
  // Starts out empty, so a field that delivers nothing reads as an empty string.
  char text[128] = "";
  DWORD_PTR dwCopied = 0;
  SendMessageTimeoutA(GetDlgItem(hWnd, nId), WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text), SMTO_NORMAL,
                      5000, &dwCopied);
  return text;
}

}  // namespace

Shown ReadShown(HWND hWnd, bool bPanel) {
  Shown s;
  // Colour only is asked first and overrides whatever display mode is selected beside it.
  if (Checked(hWnd, IDC_WP_COLORONLY)) {
    s.nMode = WPMODE_COLORONLY;
  } else if (bPanel) {
    DWORD_PTR dwIndex = 0;
    SendMessageTimeoutA(GetDlgItem(hWnd, IDC_WP_DISPLAYLIST), CB_GETCURSEL, 0, 0, SMTO_NORMAL, 5000, &dwIndex);
    // Entries 0, 1 and 2: centre, tile, user-defined.
    s.nMode = static_cast<int>(dwIndex) + WPMODE_CENTER;
  } else {
    // With no button checked the mode is -1, which matches none of the modes.
    s.nMode = Checked(hWnd, IDC_WP_TILE)      ? WPMODE_TILE
              : Checked(hWnd, IDC_WP_USERDEF) ? WPMODE_USER
              : Checked(hWnd, IDC_WP_CENTER)  ? WPMODE_CENTER
                                              : -1;
  }
  s.bFit = Checked(hWnd, IDC_WP_FIT);
  s.wFlip = static_cast<WORD>((Checked(hWnd, IDC_WP_FLIPHORZ) ? WPFLIP_HORZ : 0) | (Checked(hWnd, IDC_WP_FLIPVERT) ? WPFLIP_VERT : 0));
  s.textX = Text(hWnd, IDC_WP_XOFFSET);
  s.textY = Text(hWnd, IDC_WP_YOFFSET);
  return s;
}

OffsetReading ReadOffset(const std::string& text) {
  // Blanks, tabs and zeros before the number go; a zero only when something follows it.
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || (text[i] == '0' && i + 1 < text.size()))) ++i;
  // "007" leaves "7" and "00" leaves "0", while "0 " leaves nothing and so keeps the value.
  const std::string rest = text.substr(i);
  if (rest.empty() || rest == "+" || rest == "-") return {OffsetReading::kKeepsValue, 0};
  char* pEnd = nullptr;
  const long v = std::strtol(rest.c_str(), &pEnd, 10);
  // strtol gives 0 for a zero and for text without a number alike, so the exact text "0" decides;
  // "-0" and "abc" are refused.
  if (v == 0) return rest == "0" ? OffsetReading{OffsetReading::kNumber, 0} : OffsetReading{};
  for (; *pEnd; ++pEnd)
    if (*pEnd != ' ' && *pEnd != '\t') return {};
  return {OffsetReading::kNumber, static_cast<int>(v)};
}

std::string Describe(const Shown& s) {
  char text[400];
  std::snprintf(text, sizeof text, "mode %d%s, flips 0x%02X, offsets \"%s\",\"%s\"", s.nMode, s.bFit ? ", fit" : "",
                s.wFlip, s.textX.c_str(), s.textY.c_str());
  return text;
}

}  // namespace monkey
