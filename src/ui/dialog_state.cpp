/*
 * Holds the state that the two dialogs' handlers share, and an atomic claim for each dialog that
 * its Begin function takes and its End function gives back.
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
  return pWall && g_pPanelWallPaper == pWall;
}

namespace {
std::atomic<bool> g_bModalOpen{false};
std::atomic<bool> g_bPanelOpen{false};
// Read only by the thread that holds the modal run.
bool g_bModalStarted = false;
}  // namespace

bool BeginModalDialogRun() {
  // The exchange sets the flag and yields its old value in one step, so of two threads asking at
  // once only one reads false; a refused caller leaves the running dialog's started note alone.
  if (g_bModalOpen.exchange(true)) return false;
  g_bModalStarted = false;
  return true;
}

void EndModalDialogRun() { g_bModalOpen.store(false); }

void NoteModalDialogStarted() { g_bModalStarted = true; }

bool ModalDialogStarted() { return g_bModalStarted; }

bool BeginPanelRun() { return !g_bPanelOpen.exchange(true); }

void EndPanelRun() { g_bPanelOpen.store(false); }
