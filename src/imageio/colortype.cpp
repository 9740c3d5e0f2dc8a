#include "imageio/colortype.h"

#include "q32file.h"

namespace {
// Palettes of up to 16 entries are told apart from larger ones for the conversions.
constexpr WORD kSmallPaletteEntries = 16;
}  // namespace

int GetColorType(int nBits, HPALETTE hPalette) {
  switch (nBits) {
    case 1:
      return CT_1BIT;
    case 8: {
      WORD wEntries = 0;
      // For a palette, GetObject with a 2-byte buffer gives its number of entries.
      if (hPalette && GetObjectA(hPalette, sizeof wEntries, &wEntries) != 0)
        return wEntries <= kSmallPaletteEntries ? CT_8BIT_PAL16 : CT_8BIT_PAL256;
      return CT_8BIT_NOPAL;
    }
    case 16:
      return CT_16BIT;
    default:
      return CT_OTHER;
  }
}
