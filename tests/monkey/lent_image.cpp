/*
 * Turns a one-line description into an image to lend, and reads that image again for the composer.
 * Make fills one of three holders: a path, a HostImage that owns what it read, or a raw buffer
 * with an optional palette; Release empties them all. Independent prefers a buffer over the path.
 */
#include "lent_image.h"

#include <sstream>
#include <vector>

namespace monkey {

bool LentImage::Make(const std::string& description) {
  Release();
  std::istringstream in(description);
  std::string kind;
  in >> kind;
  if (kind == "none") return true;
  // The rest of the line is taken whole, so a path may contain spaces.
  if (kind == "path") return static_cast<bool>(std::getline(in >> std::ws, m_path));
  if (kind == "buffer") {
    std::string file;
    std::getline(in >> std::ws, file);
    m_pRead = std::make_unique<HostImage>();
    return m_pRead->Read(file.c_str()).empty();
  }
  int nBits = 0, w = 0, h = 0;
  unsigned seed = 0;
  if (kind != "synth" || !(in >> nBits >> w >> h >> seed)) return false;
  if (!buf32Alloc(&m_hBuf, nBits, w, h, 0, 0)) return false;
  BYTE* p = nullptr;
  buf32Lock(m_hBuf, BUFLOCK_ADDRESS, &p);
  // Rows are whole bytes without further padding: 10 pixels of 1 bit take (10 + 7) / 8 = 2 bytes.
  const size_t stride = (static_cast<size_t>(nBits) * w + 7) / 8;
  // The bytes follow from the description alone, so a replay gets the same picture: with seed 17,
  // byte 2 of row 1 is (2 * 4) ^ (3 + 17) = 28.
  for (int y = 0; y < h; ++y)
    for (size_t i = 0; i < stride; ++i) p[stride * y + i] = static_cast<BYTE>((i * (seed % 7 + 1)) ^ (y * 3 + seed));
  buf32Unlock(m_hBuf);
  if (nBits == 8 && seed % 2) {
    std::vector<BYTE> mem(sizeof(LOGPALETTE) + 256 * sizeof(PALETTEENTRY));
    auto* lp = reinterpret_cast<LOGPALETTE*>(mem.data());
    lp->palVersion = 0x300;
    lp->palNumEntries = 256;
    for (int i = 0; i < 256; ++i)
      lp->palPalEntry[i] = {static_cast<BYTE>(i), static_cast<BYTE>(255 - i), static_cast<BYTE>(i * 5 + seed), 0};
    m_hPal = CreatePalette(lp);
  }
  return true;
}

void LentImage::Release() {
  m_pRead.reset();
  if (m_hBuf) spyBuf32FreeRel(m_hBuf);
  if (m_hPal) DeleteObject(m_hPal);
  // Make and the destructor both call Release, so a handle kept here would be freed twice.
  m_hBuf = 0;
  m_hPal = nullptr;
  m_path.clear();
}

std::optional<oracle::HostPixels> LentImage::Independent(bool bPalette) const {
  if (Buffer()) return oracle::ReadHost(Buffer(), bPalette ? Palette() : nullptr);
  if (m_path.empty()) return std::nullopt;
  const size_t dot = m_path.rfind('.');
  std::string ext = dot == std::string::npos ? "" : m_path.substr(dot + 1);
  for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  if (ext == "ico" || ext == "qfo" || ext == "tpl") return std::nullopt;
  // The module reads a file with the palette the file holds, in the dialog and the panel alike.
  HostImage read;
  if (!read.Read(m_path.c_str()).empty()) return std::nullopt;
  return oracle::ReadHost(read.Buffer(), read.Palette());
}

}  // namespace monkey
