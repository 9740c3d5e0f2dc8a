// The library entry point: the instance handle is all the module keeps.
#include <windows.h>

#include "platform/instance.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID) {
  if (dwReason == DLL_PROCESS_ATTACH) g_hInstance = hInstance;
  return TRUE;
}
