// The built wallpaper.dll, loaded with LoadLibrary and GetProcAddress as a host loads it.
#pragma once
#include <windows.h>

#include "q32base.h"
#include "wallpaper_plugin.h"

namespace support {

using SetWallPaperFn = PFN_SETWALLPAPER;
using SetJX2WallPaperFn = PFN_SETJX2WALLPAPER;

// The module and its two exports; null where they could not be had. The module stays
// loaded until FreeLibrary.
struct WallPaperModule {
  HMODULE hModule = nullptr;
  SetWallPaperFn pSetWallPaper = nullptr;
  SetJX2WallPaperFn pSetJX2WallPaper = nullptr;
};

inline WallPaperModule LoadWallPaperModule() {
  WallPaperModule m;
  m.hModule = LoadLibraryA("wallpaper.dll");
  if (!m.hModule) return m;
  m.pSetWallPaper = reinterpret_cast<SetWallPaperFn>(
      reinterpret_cast<void*>(GetProcAddress(m.hModule, "SetWallPaper")));
  m.pSetJX2WallPaper = reinterpret_cast<SetJX2WallPaperFn>(
      reinterpret_cast<void*>(GetProcAddress(m.hModule, "SetJX2WallPaper")));
  return m;
}

}  // namespace support
