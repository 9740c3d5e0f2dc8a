/*
 * Plain globals carry dialog state between messages; two independent atomic flags admit runs, so
 * one modal dialog and one panel can coexist.
 */
#include "ui/dialog_state.h"

#include <atomic>

CWallPaper* g_pDlgWallPaper = nullptr;
int g_nDlgLastMode = 0;
BOOL g_bDlgBusy = FALSE;

CWallPaper* g_pPanelWallPaper = nullptr;
int g_nPanelLastMode = 0;
int g_nPanelRadio = 0;
int g_nPanelListIndex = 0;

bool PanelHoldsObject(const CWallPaper* pWall) {
  // Without the null test, a null pWall would match an empty panel.
  return pWall && g_pPanelWallPaper == pWall;
}

namespace {
std::atomic<bool> g_bModalOpen{false};
std::atomic<bool> g_bPanelOpen{false};
// Read only by the thread that holds the modal run.
BOOL g_bModalStarted = FALSE;
}  // namespace

BOOL BeginModalDialogRun() {
  // Test and claim are one atomic step; a refused caller leaves the current run's started flag
  // alone.
  if (g_bModalOpen.exchange(true)) return FALSE;
  g_bModalStarted = FALSE;
  return TRUE;
}

void EndModalDialogRun() { g_bModalOpen.store(false); }

void NoteModalDialogStarted() { g_bModalStarted = TRUE; }

BOOL ModalDialogStarted() { return g_bModalStarted; }

BOOL BeginPanelRun() { return g_bPanelOpen.exchange(true) ? FALSE : TRUE; }

void EndPanelRun() { g_bPanelOpen.store(false); }
