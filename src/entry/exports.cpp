// SetWallPaper and SetJX2WallPaper: the host's two ways into the module.
#include "entry/exports.h"

#include <commctrl.h>

#include <new>

#include "entry/apply.h"
#include "platform/instance.h"
#include "ui/controls.h"
#include "ui/dialog_state.h"
#include "ui/dialogs.h"
#include "ui/failures.h"
#include "resources/resource.h"
#include "wallpaper/wallpaper.h"

namespace {

// What the object of one call still holds is released before it goes: the source
// when it is the object's, the pattern buffer, and preview buffers that a dialog left.
void ReleaseHeld(CWallPaper& wall) {
  wall.ReleaseBuffer(&wall.m_hPreview);
  wall.ReleaseBuffer(&wall.m_hWork);
  wall.Reset();
}

// The object of SetWallPaper, reset on every return.
class CCallObject {
 public:
  CCallObject() = default;
  ~CCallObject() { ReleaseHeld(m_wall); }
  CCallObject(const CCallObject&) = delete;
  CCallObject& operator=(const CCallObject&) = delete;

  CWallPaper& Get() { return m_wall; }

 private:
  CWallPaper m_wall;
};

// A heap object that is destroyed unless it was handed to the panel.
class CPanelObject {
 public:
  CPanelObject() : m_pWall(new (std::nothrow) CWallPaper) {}
  ~CPanelObject() {
    if (!m_pWall) return;
    ReleaseHeld(*m_pWall);
    delete m_pWall;
  }
  CPanelObject(const CPanelObject&) = delete;
  CPanelObject& operator=(const CPanelObject&) = delete;

  CWallPaper* Get() const { return m_pWall; }
  // The panel window exists: from now on it destroys the object.
  void HandToPanel() { m_pWall = nullptr; }

 private:
  CWallPaper* m_pWall;
};

void TakeSettings(CWallPaper& wall, const WALLPAPERPARAMS& params, HWND hWndParent) {
  wall.m_nMode = params.nMode;
  wall.m_bFit = params.bFit;
  wall.SetLayout(params.hLayout);
  wall.m_hWndParent = hWndParent;
}

// Holds one of the module-wide claims (the modal dialog, the panel) from its start until
// it goes, unless the claim is handed over to what ends it then.
template <bool (*pfnBegin)(), void (*pfnEnd)()>
class CRunClaim {
 public:
  CRunClaim() : m_bHeld(pfnBegin()) {}
  ~CRunClaim() {
    if (m_bHeld) pfnEnd();
  }
  CRunClaim(const CRunClaim&) = delete;
  CRunClaim& operator=(const CRunClaim&) = delete;

  bool Held() const { return m_bHeld; }
  void HandOver() { m_bHeld = false; }

 private:
  bool m_bHeld;
};

// The one modal dialog of the module, for the length of a run.
using CModalDialogRun = CRunClaim<BeginModalDialogRun, EndModalDialogRun>;
// The module's one panel, from its creation until its window takes the claim over
// (WM_DESTROY ends it then), or until the creation fails.
using CPanelRun = CRunClaim<BeginPanelRun, EndPanelRun>;

// The common controls the templates name (up-down) and that the panel's controls use
// (tooltips). Windows does not load them on its own for a dialog.
void InitDialogControls() {
  INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_UPDOWN_CLASS | ICC_WIN95_CLASSES};
  InitCommonControlsEx(&icc);
}

// 1 after OK, 0 after Cancel, -1 when the dialog could not be shown or set up. After OK
// the settings go back into the host's record.
int RunModalDialog(CWallPaper& wall, WALLPAPERPARAMS& params, HWND hWndParent) {
  // Its state is module-wide: a second dialog while one is open is refused.
  const CModalDialogRun run;
  if (!run.Held()) return -1;
  InitDialogControls();
  const INT_PTR r = DialogBoxParamA(g_hInstance, MAKEINTRESOURCEA(IDD_WALLPAPER), hWndParent,
                                    WallPaperDlgProc, reinterpret_cast<LPARAM>(&wall));
  // The system ends a dialog it could not show (an owner that is no window, say) with 0,
  // which is no Cancel.
  if (!ModalDialogStarted()) return -1;
  if (r != 1) return r == 0 ? 0 : -1;
  params.nMode = wall.m_nMode;
  params.bFit = wall.m_bFit;
  // When no block can be had the layout is not reported and the call goes on.
  wall.GetLayout(&params.hLayout);
  return 1;
}

int ServeRequest(HWND hWndParent, const char* pszFile, HBUF32 hBuf, HPALETTE hPal, int nOp,
                 const char* pszName, WALLPAPERPARAMS* pParams) {
  CCallObject object;
  CWallPaper& wall = object.Get();

  if (!pszFile && !hBuf) {
    // Left as they were when the desktop settings cannot be read.
    if (pParams)
      ReadDesktopWallPaper(&pParams->nPrevTile, pParams->pszPrevPaper, pParams->cbPrevPaper);
    // A removal that the desktop did not take is no success.
    return wall.ClearDesktopWallPaper() ? 1 : -1;
  }

  // With an image the record is required.
  if (!pParams) return -1;
  const int bAttached = pszFile ? wall.AttachFile(pszName, pszFile)
                                : wall.AttachBuffer(pszName, hBuf, hPal);
  if (!bAttached) {
    TellRefusedAttach(GetLastError());
    return -1;
  }
  TakeSettings(wall, *pParams, hWndParent);

  switch (nOp) {
    case WPOP_DIALOG:
      return RunModalDialog(wall, *pParams, hWndParent);
    case WPOP_APPLY:
      return RunApplySequence(wall, *pParams);
    case WPOP_DIALOGAPPLY: {
      const int r = RunModalDialog(wall, *pParams, hWndParent);
      return r == 1 ? RunApplySequence(wall, *pParams) : r;
    }
    default:
      return 0;
  }
}

int CreatePanel(HWND hWndParent, const char* pszFile, HBUF32 hBuf, const char* pszName,
                const WALLPAPERPARAMS* pParams, WALLPAPERPANELINFO* pInfo) {
  if (!hWndParent || !pszName || !pParams || !pInfo) return -1;
  // The panel's state is module-wide: a second panel would take over the first one's.
  CPanelRun run;
  if (!run.Held()) return -1;
  CPanelObject object;
  CWallPaper* pWall = object.Get();
  if (!pWall) return -1;

  // Later images sent to the panel are attached under this name, so it must pass the
  // attach's checks (it fits, stays in the wallpaper's folder, replaces no file that is
  // not a bitmap) also when this call brings no image.
  char szCheck[MAX_PATH];
  if (!BuildWallPaperPath(szCheck, pszName)) {
    TellRefusedAttach(GetLastError());
    return -1;
  }

  pWall->m_hHostInst = pInfo->hHostInst;
  // Without the picture the panel simply shows none.
  pWall->LoadMonitorBitmap();
  const int bAttached = hBuf ? pWall->AttachBuffer(pszName, hBuf, nullptr)
                             : pWall->AttachFile(pszName, pszFile);
  if (!bAttached) return -1;
  TakeSettings(*pWall, *pParams, hWndParent);
  lstrcpynA(pWall->m_szName, pszName, MAX_PATH);

  InitDialogControls();
  HWND hPanel = CreateDialogParamA(g_hInstance, MAKEINTRESOURCEA(IDD_WALLPAPERPANEL), hWndParent,
                                   WallPaperPanelProc, reinterpret_cast<LPARAM>(pWall));
  if (!hPanel) return -1;
  if (!PanelHoldsObject(pWall)) {
    // The panel could not set itself up and forgot the object: a hidden, empty panel is
    // no use to the host. The window goes now; the object stays ours and goes with us.
    DestroyWindow(hPanel);
    return -1;
  }
  object.HandToPanel();
  run.HandOver();

  // Only the monitor picture with its no-image text, Help and Close remain.
  if (!pszFile && !hBuf) ShowPanelWithoutImage(hPanel, *pWall);
  pInfo->hWndPanel = hPanel;
  return 1;
}

}  // namespace

extern "C" int __cdecl SetWallPaper(HWND hWndParent, const char* pszFile, HBUF32 hBuf,
                                    HPALETTE hPal, int nOp, const char* pszName,
                                    WALLPAPERPARAMS* pParams) {
  // Nothing is thrown across the boundary.
  try {
    return ServeRequest(hWndParent, pszFile, hBuf, hPal, nOp, pszName, pParams);
  } catch (...) {
    return -1;
  }
}

extern "C" int __cdecl SetJX2WallPaper(HWND hWndParent, const char* pszFile, HBUF32 hBuf,
                                       const char* pszName, WALLPAPERPARAMS* pParams,
                                       WALLPAPERPANELINFO* pInfo) {
  try {
    return CreatePanel(hWndParent, pszFile, hBuf, pszName, pParams, pInfo);
  } catch (...) {
    return -1;
  }
}
