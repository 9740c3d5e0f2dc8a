// GDI palettes for the tests: made from entries, read back, and checked for being alive.
#pragma once
#include <windows.h>

#include <vector>

namespace support {

// Entry i of a test palette, unless the test gives its own: a colour of its own for each
// of the first 256 indices.
inline PALETTEENTRY TestEntry(int i) {
  return {static_cast<BYTE>(i), static_cast<BYTE>(255 - i), static_cast<BYTE>(i * 3), 0};
}

// A palette holding the entries, or null for none; the caller deletes it.
inline HPALETTE MakePalette(const std::vector<PALETTEENTRY>& entries) {
  if (entries.empty()) return nullptr;
  std::vector<BYTE> mem(sizeof(LOGPALETTE) + entries.size() * sizeof(PALETTEENTRY));
  auto* pLog = reinterpret_cast<LOGPALETTE*>(mem.data());
  pLog->palVersion = 0x300;
  pLog->palNumEntries = static_cast<WORD>(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) pLog->palPalEntry[i] = entries[i];
  return CreatePalette(pLog);
}

// A palette of nEntries entries, entry i being entryOf(i); the caller deletes it.
inline HPALETTE MakePalette(int nEntries, PALETTEENTRY (*entryOf)(int) = TestEntry) {
  std::vector<PALETTEENTRY> entries;
  for (int i = 0; i < nEntries; ++i) entries.push_back(entryOf(i));
  return MakePalette(entries);
}

// A palette of the colours (0x00BBGGRR, as RGB makes them); the caller deletes it.
inline HPALETTE MakePaletteOfColours(const std::vector<COLORREF>& colours) {
  std::vector<PALETTEENTRY> entries;
  for (COLORREF cr : colours) entries.push_back({GetRValue(cr), GetGValue(cr), GetBValue(cr), 0});
  return MakePalette(entries);
}

// Its entries; none for a null or deleted palette.
inline std::vector<PALETTEENTRY> PaletteEntries(HPALETTE hPal) {
  std::vector<PALETTEENTRY> entries;
  WORD n = 0;
  // For a palette, GetObject with a 2-byte buffer gives its number of entries.
  if (!hPal || GetObjectA(hPal, sizeof n, &n) != sizeof n) return entries;
  entries.resize(n);
  GetPaletteEntries(hPal, 0, n, entries.data());
  return entries;
}

inline bool PaletteAlive(HPALETTE hPal) {
  WORD wEntries = 0;
  return GetObjectA(hPal, sizeof wEntries, &wEntries) != 0;
}

}  // namespace support
