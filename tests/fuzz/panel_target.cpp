#include "panel_target.h"

#include <memory>

namespace fuzz {
namespace {

constexpr char kPanelName[] = "wp-fuzz-panel.bmp";

void Pump() { hostcall::PumpMessages(); }

}  // namespace

bool PanelTarget::Open(const support::WallPaperModule& module) {
  if (!module.pSetJX2WallPaper) return false;
  m_host = std::make_unique<hostcall::PanelHostWindow>("fuzz panel host",
                                                       WS_OVERLAPPEDWINDOW | WS_VISIBLE, 420, 620);
  // The panel asks before an Apply; nothing here presses it, but the answer is no.
  m_host->Log().bAllowApply = false;
  m_hHost = m_host->Get();
  if (!m_hHost) return false;
  m_params = {0, m_szPrev, sizeof m_szPrev, 0, WPMODE_CENTER, FALSE, nullptr};
  WALLPAPERPANELINFO info = {nullptr, GetModuleHandleA(nullptr)};
  if (module.pSetJX2WallPaper(m_hHost, nullptr, 0, kPanelName, &m_params, &info) != 1) return false;
  m_hPanel = info.hWndPanel;
  m_host->Log().hPanel = m_hPanel;
  Pump();
  return Alive();
}

void PanelTarget::Close() {
  m_host.reset();
  Pump();
  m_hHost = m_hPanel = nullptr;
}

bool PanelTarget::SetImage(bool bBuffer, LPARAM lParam) {
  if (!Alive()) return false;
  // Sending and RDW_UPDATENOW both finish before they return, so the image is taken and painted
  // within this call and the closing Alive() speaks for this image.
  SendMessageA(m_hPanel, WPM_SETIMAGE, bBuffer ? 1 : 0, lParam);
  RedrawWindow(m_hHost, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  Pump();
  return Alive();
}

}  // namespace fuzz
