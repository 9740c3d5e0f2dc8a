// What a hostile host hands the module besides files: image buffers of every depth and
// size the buffer library takes, with palettes or without, handles that are stale or
// made up, and parameter records with every display setting and layout block.
#pragma once
#include <windows.h>

#include <random>
#include <string>

#include "wallpaper_plugin.h"

namespace fuzz {

// A host buffer and its palette, owned by the host (this object) and released when it
// goes, unless it was never the host's (a stale or made-up handle).
class HostImage {
 public:
  HostImage() = default;
  ~HostImage() { Release(); }
  HostImage(const HostImage&) = delete;
  HostImage& operator=(const HostImage&) = delete;

  // Draws a buffer from rng; *pWhat receives an account of it.
  void Make(std::mt19937& rng, std::string* pWhat);
  // Releases the buffer and deletes the palette now (the host taking them back).
  void Release();

  HBUF32 Handle() const { return m_hBuf; }
  // A live buffer of the host's (not a stale or made-up handle).
  bool Live() const { return m_bOwned; }
  HPALETTE Palette() const { return m_hPal; }

 private:
  HBUF32 m_hBuf = 0;
  HPALETTE m_hPal = nullptr;
  bool m_bOwned = false;        // the buffer is live and the host's
  bool m_bPaletteOwned = false;
};

// The record of one call: a display mode (now and then one outside 0 to 3), fit, flips
// and offsets drawn from rng, with a layout block, none, or one too small.
struct HostCall {
  enum Layout { kNoBlock, kShortBlock, kBlock };
  WALLPAPERPARAMS params{};
  HGLOBAL hLayout = nullptr;
  Layout layout = kBlock;
  WORD wFlip = 0;  // what the block holds, when it is whole
  int nX = 0, nY = 0;
  char szPrev[MAX_PATH] = "";
  std::string what;

  explicit HostCall(std::mt19937& rng);
  ~HostCall();
  HostCall(const HostCall&) = delete;
  HostCall& operator=(const HostCall&) = delete;
};

}  // namespace fuzz
