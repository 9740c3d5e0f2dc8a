// The module's own instance handle: dialog templates and strings are loaded from it.
#pragma once
#include <windows.h>

// Set once when the system attaches the module to a process (DllMain).
extern HINSTANCE g_hInstance;
