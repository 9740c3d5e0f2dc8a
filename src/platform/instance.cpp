/*
 * Defines the module handle, null until DllMain stores the real one.
 */
#include "platform/instance.h"

HINSTANCE g_hInstance = nullptr;
