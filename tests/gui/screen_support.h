// The preview as the screen shows it, and clicks on the dialogs' controls.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "dialog_driver.h"
#include "support/buffers.h"
#include "support/real_input.h"
#include "wallpaper/wallpaper.h"

namespace gui {

// The preview buffer's pixels as 0x00RRGGBB, row by row.
inline std::vector<uint32_t> PreviewPixels(HBUF32 hPreview) {
  const support::Pixels px = support::ReadPixels(hPreview);
  std::vector<uint32_t> out;
  out.reserve(static_cast<size_t>(px.cx) * px.cy);
  for (int y = 0; y < px.cy; ++y)
    for (int x = 0; x < px.cx; ++x) out.push_back(px.Rgb(x, y));
  return out;
}

// The object's screen area as the screen shows it now.
inline std::vector<uint32_t> ShownScreenArea(HWND hDlg, const CWallPaper& wall) {
  return CaptureScreen(ClientToScreenRect(hDlg, wall.m_rcScreen));
}

// Waits until the screen area shows exactly the object's preview buffer.
inline bool ScreenShowsPreview(HWND hDlg, const CWallPaper& wall, DWORD ms = 3000) {
  return Eventually(
      [&] {
        return wall.m_hPreview &&
               ShownScreenArea(hDlg, wall) == PreviewPixels(wall.m_hPreview);
      },
      ms);
}

// A left click at the middle of a control, or a quarter of its height from its top or
// bottom (the arrows of an up-down control).
enum class Where { kMiddle, kUpperHalf, kLowerHalf };
inline void ClickControl(HWND hDlg, int nId, Where where = Where::kMiddle) {
  RECT rc;
  GetWindowRect(GetDlgItem(hDlg, nId), &rc);
  const int h = rc.bottom - rc.top;
  const int y = where == Where::kUpperHalf   ? rc.top + h / 4
                : where == Where::kLowerHalf ? rc.bottom - 1 - h / 4
                                             : (rc.top + rc.bottom) / 2;
  support::ClickAt((rc.left + rc.right) / 2, y);
}

}  // namespace gui
