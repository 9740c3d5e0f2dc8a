/*
 * Defines the global instance handle, which is null until other code sets it.
 */
#include "entry/instance.h"

HINSTANCE g_hInstance = nullptr;
