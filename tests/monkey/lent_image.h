// What the host lends the module in a session: a path, or a buffer with its palette (the
// host's), made from its description; and that image read apart from the module, for the
// independent composer.
#pragma once
#include <windows.h>

#include <memory>
#include <optional>
#include <string>

#include "hostimage.h"
#include "picture.h"
#include "q32base.h"

namespace monkey {

class LentImage {
 public:
  LentImage() = default;
  ~LentImage() { Release(); }
  LentImage(const LentImage&) = delete;
  LentImage& operator=(const LentImage&) = delete;

  // An image's description: "path FILE", "buffer FILE" (the file read into a host buffer), "synth
  // BITS W H SEED" (a buffer of made pixels) or "none". False when it cannot be made.
  bool Make(const std::string& description);
  void Release();
  const char* Path() const { return m_path.empty() ? nullptr : m_path.c_str(); }
  HBUF32 Buffer() const { return m_pRead ? m_pRead->Buffer() : m_hBuf; }
  HPALETTE Palette() const { return m_pRead ? m_pRead->Palette() : m_hPal; }
  bool Any() const { return Path() || Buffer(); }

  // The pixels the module is given, had without the module: a buffer as lent (its palette
  // only where the call hands one, bPalette), a file as the host's reader gives it. Nothing
  // for the files that the module reads otherwise than the host (icons, whose image the
  // module chooses by a setting of its own; object and template files, which it reduces;
  // CMYK data, which the host does not read).
  std::optional<oracle::HostPixels> Independent(bool bPalette) const;

 private:
  std::string m_path;
  std::unique_ptr<HostImage> m_pRead;
  HBUF32 m_hBuf = 0;
  HPALETTE m_hPal = nullptr;
};

}  // namespace monkey
