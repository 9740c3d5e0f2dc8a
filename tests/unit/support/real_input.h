// Real input through the system's queue, as a person's keyboard and mouse give it: for the
// tests of the control library, the dialog and panel tests and the monkey.
//
// Input reaches the target's queue through the Wine server, so after each step the caller
// gives the target time to handle it: a test whose window runs on another thread sleeps
// (the default), one that owns the window's thread pumps its messages meanwhile.
#pragma once
#include <windows.h>

#include <functional>

namespace support {

// Lets the target handle what was sent, for about ms milliseconds.
using Settle = std::function<void(DWORD ms)>;
inline void SleepFor(DWORD ms) { Sleep(ms); }

inline void SendKey(WORD vk, bool bUp) {
  INPUT in = {};
  in.type = INPUT_KEYBOARD;
  in.ki.wVk = vk;
  in.ki.wScan = static_cast<WORD>(MapVirtualKeyA(vk, MAPVK_VK_TO_VSC));
  in.ki.dwFlags = bUp ? KEYEVENTF_KEYUP : 0;
  SendInput(1, &in, sizeof in);
}

// A key pressed and released.
inline void PressKey(WORD vk, const Settle& settle = SleepFor) {
  SendKey(vk, false);
  SendKey(vk, true);
  settle(50);
}

inline void PressWithShift(WORD vk, const Settle& settle = SleepFor) {
  SendKey(VK_SHIFT, false);
  PressKey(vk, settle);
  SendKey(VK_SHIFT, true);
  settle(30);
}

// Types digits and a minus sign.
inline void TypeKeys(const char* pszText, const Settle& settle = SleepFor) {
  for (const char* p = pszText; *p; ++p)
    PressKey(*p == '-' ? VK_OEM_MINUS : static_cast<WORD>(*p), settle);
}

// Moves the pointer to (x, y) of the screen and waits until the system has it there: the
// display's own pointer reports can otherwise overtake an injected move, and a button
// pressed at once would land where the pointer was. False when it never arrived.
inline bool MovePointerTo(int x, int y) {
  INPUT move = {};
  move.type = INPUT_MOUSE;
  move.mi.dx = MulDiv(x, 65536, GetSystemMetrics(SM_CXSCREEN)) + 1;
  move.mi.dy = MulDiv(y, 65536, GetSystemMetrics(SM_CYSCREEN)) + 1;
  move.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
  for (int i = 0; i < 50; ++i) {
    SendInput(1, &move, sizeof move);
    Sleep(20);
    POINT at;
    if (GetCursorPos(&at) && at.x == x && at.y == y) return true;
  }
  return false;
}

inline void SendButton(DWORD dwFlags) {
  INPUT in = {};
  in.type = INPUT_MOUSE;
  in.mi.dwFlags = dwFlags;
  SendInput(1, &in, sizeof in);
}

// The left button clicked nClicks times (2: a double click) at (x, y) of the screen, once
// the pointer is there.
inline void ClickAt(int x, int y, int nClicks = 1, const Settle& settle = SleepFor) {
  MovePointerTo(x, y);
  settle(30);
  for (int i = 0; i < nClicks; ++i) {
    SendButton(MOUSEEVENTF_LEFTDOWN);
    settle(30);
    SendButton(MOUSEEVENTF_LEFTUP);
  }
  settle(80);
}

inline void ClickAt(POINT pt, int nClicks = 1, const Settle& settle = SleepFor) {
  ClickAt(pt.x, pt.y, nClicks, settle);
}

}  // namespace support
