// The module-level state of the two dialogs: one modal dialog and one panel at a time.
#pragma once
#include <windows.h>

class CWallPaper;

// The modal dialog: its object while the dialog window exists, and the image mode that
// "Use image as wallpaper" returns to.
extern CWallPaper* g_pDlgWallPaper;
extern int g_nDlgLastMode;

// The panel: its object from WM_INITDIALOG until its window is destroyed, the image mode
// that leaving colour only returns to, the main choice that is checked (4532 or 4534: the
// owner-drawn buttons are not asked) and the display-list entry last acted on.
extern CWallPaper* g_pPanelWallPaper;
extern int g_nPanelLastMode;
extern int g_nPanelRadio;
extern int g_nPanelListIndex;

// Whether the panel holds pWall: it took the object at WM_INITDIALOG and has not let it
// go, as it does when it cannot set itself up or when its window is destroyed.
bool PanelHoldsObject(const CWallPaper* pWall);

// TRUE while a dialog sets itself up or validates an offset field: the edit notifications
// that its own changes of field text produce are ignored. Shared by both dialogs.
extern BOOL g_bDlgBusy;

// Sets g_bDlgBusy for a scope and puts the previous value back on every path out, a
// thrown integer included: a flag left set would silently stop the offset fields from
// working. Restoring (rather than clearing) keeps an outer scope busy when a warning
// box's message loop runs the other dialog's handlers meanwhile.
class CDlgBusy {
 public:
  CDlgBusy() : m_bPrevious(g_bDlgBusy) { g_bDlgBusy = TRUE; }
  ~CDlgBusy() { g_bDlgBusy = m_bPrevious; }
  CDlgBusy(const CDlgBusy&) = delete;
  CDlgBusy& operator=(const CDlgBusy&) = delete;

 private:
  BOOL m_bPrevious;
};

// One modal dialog at a time, whatever thread asks: true when the caller may open it, and
// then must call EndModalDialogRun when it has ended.
bool BeginModalDialogRun();
void EndModalDialogRun();
// Whether the dialog of the current run reached WM_INITDIALOG: a dialog that was never
// shown ends with 0 from the system, which must not read as Cancel.
void NoteModalDialogStarted();
bool ModalDialogStarted();

// One panel at a time, whatever thread asks: TRUE when the caller may create it. The
// claim ends when the panel's window is destroyed, or with EndPanelRun when no panel
// came of it.
bool BeginPanelRun();
void EndPanelRun();
