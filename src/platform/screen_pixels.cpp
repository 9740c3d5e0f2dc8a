#include "platform/screen_pixels.h"

#include <atomic>

#include "platform/screen_pixels_testing.h"

namespace {

// user32 exports these from Windows 10 1607 on; the project's headers declare them only
// for Windows 10 targets, so they are looked up.
using SetContextFn = DPI_AWARENESS_CONTEXT(WINAPI*)(DPI_AWARENESS_CONTEXT);
using GetContextFn = DPI_AWARENESS_CONTEXT(WINAPI*)();
using AwarenessFn = DPI_AWARENESS(WINAPI*)(DPI_AWARENESS_CONTEXT);

// Per-monitor V2 first; a system that knows only V1 (Wine 8 among them) refuses V2 with
// ERROR_INVALID_PARAMETER. Both give a thread the physical metrics.
const DPI_AWARENESS_CONTEXT kPerMonitorContexts[] = {
    reinterpret_cast<DPI_AWARENESS_CONTEXT>(-4),  // DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2
    reinterpret_cast<DPI_AWARENESS_CONTEXT>(-3),  // DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE
};

template <typename Fn>
Fn User32Function(const char* pszName) {
  const HMODULE hUser32 = GetModuleHandleW(L"user32.dll");
  return hUser32 ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(hUser32, pszName)))
                 : nullptr;
}

// The test surface's scaled display, used while g_bScaled is set.
std::atomic<bool> g_bScaled{false};
SIZE g_sizeLogical = {};
SIZE g_sizePhysical = {};

bool ThreadIsPerMonitorAware() {
  static const auto pfnGet = User32Function<GetContextFn>("GetThreadDpiAwarenessContext");
  static const auto pfnAwareness =
      User32Function<AwarenessFn>("GetAwarenessFromDpiAwarenessContext");
  return pfnGet && pfnAwareness && pfnAwareness(pfnGet()) == DPI_AWARENESS_PER_MONITOR_AWARE;
}

SIZE ScreenMetrics() {
  if (g_bScaled.load()) return ThreadIsPerMonitorAware() ? g_sizePhysical : g_sizeLogical;
  return {GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
}

bool CurrentDisplayMode(SIZE* pSize) {
  if (g_bScaled.load()) {
    *pSize = g_sizePhysical;
    return true;
  }
  DEVMODEW mode = {};
  mode.dmSize = sizeof mode;
  if (!EnumDisplaySettingsW(nullptr, ENUM_CURRENT_SETTINGS, &mode)) return false;
  if (!(mode.dmFields & DM_PELSWIDTH) || !(mode.dmFields & DM_PELSHEIGHT) ||
      mode.dmPelsWidth == 0 || mode.dmPelsHeight == 0)
    return false;
  *pSize = {static_cast<LONG>(mode.dmPelsWidth), static_cast<LONG>(mode.dmPelsHeight)};
  return true;
}

}  // namespace

void TestScaledPrimaryScreen(const SIZE* pLogical, const SIZE* pPhysical) {
  g_bScaled.store(false);
  if (!pLogical || !pPhysical) return;
  g_sizeLogical = *pLogical;
  g_sizePhysical = *pPhysical;
  g_bScaled.store(true);
}

SIZE PrimaryScreenPixels() {
  static const auto pfnSet = User32Function<SetContextFn>("SetThreadDpiAwarenessContext");
  if (pfnSet) {
    for (const DPI_AWARENESS_CONTEXT context : kPerMonitorContexts) {
      // Null: the system refused this context and the thread is as it was.
      const DPI_AWARENESS_CONTEXT previous = pfnSet(context);
      if (!previous) continue;
      const SIZE size = ScreenMetrics();
      pfnSet(previous);
      if (size.cx > 0 && size.cy > 0) return size;
      break;
    }
  }
  SIZE size;
  if (CurrentDisplayMode(&size)) return size;
  return ScreenMetrics();
}
