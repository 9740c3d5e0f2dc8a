// Image readers: files of every format the file library knows, and the host's object and
// template files reduced to at most 128 pixels a side.
#pragma once
#include <windows.h>

#include "q32base.h"

// Reads the file into a new buffer and a copy of its palette (0 when it has none).
// Returns 0 on failure, with the error record already handed to the host. The caller
// owns both: spyBuf32FreeRel for the buffer, DeleteObject for the palette.
HBUF32 LoadImageFile(const char* pszPath, HPALETTE* phPalette);
