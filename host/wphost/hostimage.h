// The host's own copy of an image: a q32Base buffer and a GDI palette, read through q32File.
#pragma once
#include <windows.h>

#include <string>

#include "owned_buffer.h"
#include "owned_handle.h"
#include "q32base.h"

// Copies a block of nWidth x nHeight pixels of nBits each (packed rows back to back, as
// the file library delivers them) to (x, y) of an image held in packed rows of
// nImageWidth x nImageHeight pixels; whatever falls outside the image is cut off.
void StoreBlock(BYTE* pImage, int nBits, int nImageWidth, int nImageHeight, int x, int y,
                int nWidth, int nHeight, const BYTE* pBlock);

// What q32File makes of the file at pszPath: "" when it describes an image there and
// delivers its pixels, else what goes wrong, in words.
std::string FileLibraryProblem(const char* pszPath);

// The size of the image that q32File describes in the file at pszPath; false when it
// describes none.
bool ImageSizeOf(const char* pszPath, SIZE* pSize);

// Owns a buffer and its palette; both are the host's and are released by the destructor,
// never by the module they are lent to.
class HostImage {
 public:

  // Reads the file at pszPath (1, 8, 16 and 24 bits per pixel). Returns "" when read, else
  // what went wrong; on failure nothing is held.
  std::string Read(const char* pszPath);

  // Replaces an image with a palette by a 24-bit copy of its colours, for the panel,
  // whose buffer message carries no palette (an 8-bit buffer without one shows as grey
  // levels). Returns "" when done, else what went wrong; the image is kept then.
  std::string DropPalette();

  HBUF32 Buffer() const { return m_buffer.Get(); }
  HPALETTE Palette() const { return m_palette.Get(); }

 private:
  void Release();

  COwnedBuffer m_buffer;
  COwnedGdi<HPALETTE> m_palette;
};
