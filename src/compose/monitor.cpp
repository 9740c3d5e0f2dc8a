// The monitor picture of the panel's preview, copied out of the host's module.
#include <cstring>

#include "platform/guards.h"
#include "wallpaper/wallpaper.h"
#include "wallpaper_plugin.h"

int CWallPaper::LoadMonitorBitmap() {
  if (m_hMonitorDib) return 1;
  HRSRC hRes = FindResourceA(m_hHostInst, MAKEINTRESOURCEA(WP_MONITOR_BITMAP), RT_BITMAP);
  if (!hRes) return 0;
  const DWORD cb = SizeofResource(m_hHostInst, hRes);
  HGLOBAL hLoaded = LoadResource(m_hHostInst, hRes);
  const void* pBits = hLoaded ? LockResource(hLoaded) : nullptr;
  if (!cb || !pBits) return 0;

  // A copy of our own: RefreshSysColors repaints its colour table, and the resource's
  // memory is read-only.
  COwnedGlobal copy(GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, cb));
  if (!copy) return 0;
  {
    const CGlobalLock<BYTE> dib(copy.Get());
    if (!dib) return 0;
    std::memcpy(dib.Get(), pBits, cb);
  }
  m_hMonitorDib = copy.Detach();  // freed by the destructor
  return 1;
}
