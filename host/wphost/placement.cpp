#include "placement.h"

#include <cstdio>

namespace {

using SetContextFn = DPI_AWARENESS_CONTEXT(WINAPI*)(DPI_AWARENESS_CONTEXT);

// Per-monitor V2, then V1, which is all that Wine 8 knows.
const DPI_AWARENESS_CONTEXT kPerMonitorContexts[] = {
    reinterpret_cast<DPI_AWARENESS_CONTEXT>(-4),  // DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2
    reinterpret_cast<DPI_AWARENESS_CONTEXT>(-3),  // DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE
};

bool PerMonitorMetrics(SIZE* pSize) {
  // From Windows 10 1607 on; the project's headers declare it only for Windows 10 targets.
  const HMODULE hUser32 = GetModuleHandleW(L"user32.dll");
  const auto pfnSet = hUser32 ? reinterpret_cast<SetContextFn>(reinterpret_cast<void*>(
                                    GetProcAddress(hUser32, "SetThreadDpiAwarenessContext")))
                              : nullptr;
  if (!pfnSet) return false;
  for (const DPI_AWARENESS_CONTEXT context : kPerMonitorContexts) {
    const DPI_AWARENESS_CONTEXT previous = pfnSet(context);
    if (!previous) continue;  // refused: the thread is as it was
    *pSize = {GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    pfnSet(previous);
    if (pSize->cx > 0 && pSize->cy > 0) return true;
  }
  return false;
}

bool DisplayMode(SIZE* pSize) {
  DEVMODEW mode = {};
  mode.dmSize = sizeof mode;
  if (!EnumDisplaySettingsW(nullptr, ENUM_CURRENT_SETTINGS, &mode) ||
      !(mode.dmFields & DM_PELSWIDTH) || !(mode.dmFields & DM_PELSHEIGHT) ||
      mode.dmPelsWidth == 0 || mode.dmPelsHeight == 0)
    return false;
  *pSize = {static_cast<LONG>(mode.dmPelsWidth), static_cast<LONG>(mode.dmPelsHeight)};
  return true;
}

}  // namespace

SIZE PhysicalScreenSize() {
  SIZE size = {};
  if (PerMonitorMetrics(&size) || DisplayMode(&size)) return size;
  return {GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
}

std::string OffScreenReason(int cx, int cy, int x, int y, SIZE screen) {
  // 64-bit, so that an offset near the int limits cannot wrap round onto the screen.
  const long long left = x, top = y;
  const long long right = left + cx, bottom = top + cy;
  const char* pszWhere = nullptr;
  if (left >= screen.cx) {
    pszWhere = "past the right edge of";
  } else if (right <= 0) {
    pszWhere = "past the left edge of";
  } else if (top >= screen.cy) {
    pszWhere = "below";
  } else if (bottom <= 0) {
    pszWhere = "above";
  }
  if (!pszWhere) return "";
  char text[256];
  std::snprintf(text, sizeof text,
                "the image (%d x %d) at offset %d,%d lies wholly %s the %ld x %ld screen", cx, cy,
                x, y, pszWhere, screen.cx, screen.cy);
  return text;
}
