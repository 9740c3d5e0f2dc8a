// The control library's load and unload: its window classes live as long as it is loaded.
#include "commonui.h"
#include "commonui_internal.h"

namespace commonui {
HINSTANCE g_hInstance = nullptr;
}  // namespace commonui

extern "C" BOOL WINAPI DllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID) {
  if (dwReason == DLL_PROCESS_ATTACH) {
    commonui::g_hInstance = hInstance;
    commonui::RegisterGroupFrame(hInstance);
    commonui::RegisterClrBoxes(hInstance);
  } else if (dwReason == DLL_PROCESS_DETACH) {
    commonui::UnregisterClrBoxes(hInstance);
    commonui::UnregisterGroupFrame(hInstance);
  }
  return TRUE;
}
