// The desktop settings store's system calls, replaced while a scope lives, and the
// systems the tests play there: one that refuses what it is handed.
#pragma once
#include <windows.h>

#include "wallpaper/desktop_testing.h"

namespace support {

// Puts calls in place of the store's for the scope's life (null members: the system's).
class ReplacedDesktopCalls {
 public:
  explicit ReplacedDesktopCalls(const DesktopSystemCalls& calls)
      : m_before(TestReplaceDesktopSystemCalls(calls)) {}
  ~ReplacedDesktopCalls() { TestReplaceDesktopSystemCalls(m_before); }
  ReplacedDesktopCalls(const ReplacedDesktopCalls&) = delete;
  ReplacedDesktopCalls& operator=(const ReplacedDesktopCalls&) = delete;

 private:
  DesktopSystemCalls m_before;
};

// A system that takes no wallpaper and stores nothing.
inline BOOL WINAPI RefusingSystemParametersInfo(UINT, UINT, PVOID, UINT) {
  SetLastError(ERROR_ACCESS_DENIED);
  return FALSE;
}

// A system that takes no colour.
inline BOOL WINAPI RefusingSetSysColors(int, const INT*, const COLORREF*) {
  SetLastError(ERROR_ACCESS_DENIED);
  return FALSE;
}

}  // namespace support
