// The module's embedded panel in the minimal host window of hostcall/, handed images by
// WPM_SETIMAGE as a host hands them: damaged files by path, host buffers by handle.
#pragma once
#include <windows.h>

#include <memory>

#include "panel_host.h"
#include "support/module.h"

namespace fuzz {

class PanelTarget {
 public:
  PanelTarget() = default;
  ~PanelTarget() { Close(); }
  PanelTarget(const PanelTarget&) = delete;
  PanelTarget& operator=(const PanelTarget&) = delete;

  // Makes the host window on this thread and the panel in it; false when the module
  // refuses. This executable carries the host's monitor picture.
  bool Open(const support::WallPaperModule& module);
  void Close();
  bool Alive() const { return m_hPanel && IsWindow(m_hPanel); }

  // Hands the panel a file path (bBuffer false) or a buffer handle, or no image (0), and
  // lets it paint; false when the panel is gone afterwards.
  bool SetImage(bool bBuffer, LPARAM lParam);

 private:
  std::unique_ptr<hostcall::PanelHostWindow> m_host;
  HWND m_hHost = nullptr;
  HWND m_hPanel = nullptr;
  WALLPAPERPARAMS m_params{};
  char m_szPrev[MAX_PATH] = "";
};

}  // namespace fuzz
