// The host window of the panel tests: one for the program (top-level windows are kept
// few), the minimal panel host of hostcall/ in front.
#pragma once
#include <windows.h>

#include "panel_host.h"  // hostcall/

namespace gui {

inline hostcall::PanelHostWindow& TestHost() {
  static hostcall::PanelHostWindow host("panel host", WS_POPUP | WS_VISIBLE, 400, 600);
  static const bool bInFront = SetForegroundWindow(host.Get()) != FALSE;
  (void)bInFront;
  return host;
}

inline HWND TestHostWindow() { return TestHost().Get(); }

// What the host was told, and its answer before an Apply.
inline hostcall::PanelHostLog& HostLog() { return TestHost().Log(); }

inline void Pump(DWORD ms = 0) { hostcall::PumpMessages(ms); }

}  // namespace gui
