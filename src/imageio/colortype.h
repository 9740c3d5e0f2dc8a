// Colour type code of an image from its depth and palette.
#pragma once
#include <windows.h>

// CT_1BIT, CT_8BIT_PAL16 / CT_8BIT_PAL256 (by the palette's entry count), CT_8BIT_NOPAL
// (8 bits without a readable palette), CT_16BIT, and CT_OTHER for every other depth.
int GetColorType(int nBits, HPALETTE hPalette);
