// The preview as the screen shows it, and real input from the keyboard and mouse.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "dialog_driver.h"
#include "support/buffers.h"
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

// Real input through the system's queue, as a person's mouse and keyboard give it.
inline void SendKey(WORD vk, bool bUp) {
  INPUT in = {};
  in.type = INPUT_KEYBOARD;
  in.ki.wVk = vk;
  in.ki.wScan = static_cast<WORD>(MapVirtualKeyA(vk, MAPVK_VK_TO_VSC));
  in.ki.dwFlags = bUp ? KEYEVENTF_KEYUP : 0;
  SendInput(1, &in, sizeof in);
}

inline void PressKey(WORD vk) {
  SendKey(vk, false);
  SendKey(vk, true);
  Sleep(30);
}

inline void PressWithShift(WORD vk) {
  SendKey(VK_SHIFT, false);
  PressKey(vk);
  SendKey(VK_SHIFT, true);
  Sleep(30);
}

// Types digits and a minus sign.
inline void TypeKeys(const char* pszText) {
  for (const char* p = pszText; *p; ++p) PressKey(*p == '-' ? VK_OEM_MINUS : static_cast<WORD>(*p));
}

// A left click at (x, y) of the screen. The pointer is moved first and the button pressed
// only once the system has the pointer there: the display's own pointer reports can
// otherwise overtake an injected move and put the press somewhere else.
inline void ClickAt(int x, int y) {
  INPUT move = {};
  move.type = INPUT_MOUSE;
  move.mi.dx = MulDiv(x, 65536, GetSystemMetrics(SM_CXSCREEN)) + 1;
  move.mi.dy = MulDiv(y, 65536, GetSystemMetrics(SM_CYSCREEN)) + 1;
  move.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
  for (int i = 0; i < 50; ++i) {
    SendInput(1, &move, sizeof move);
    Sleep(20);
    POINT at;
    if (GetCursorPos(&at) && at.x == x && at.y == y) break;
  }
  Sleep(30);
  INPUT press[2] = {};
  for (INPUT& in : press) in.type = INPUT_MOUSE;
  press[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
  press[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
  SendInput(1, &press[0], sizeof press[0]);
  Sleep(30);
  SendInput(1, &press[1], sizeof press[1]);
  Sleep(80);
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
  ClickAt((rc.left + rc.right) / 2, y);
}

}  // namespace gui
