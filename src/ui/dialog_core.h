// What the modal dialog and the panel do alike: the offset fields and their checks, the
// choice boxes as the object has them, painting and following the system's settings,
// and the guard around each procedure.
//
// Each procedure finds its object in one place, its router, from its module-level state
// (dialog_state.h), and hands it to the handlers; none of them looks it up again.
#pragma once
#include <windows.h>

class CWallPaper;

// Both offset fields take -2000 to 2000 pixels.
constexpr int kOffsetLow = -2000;
constexpr int kOffsetHigh = 2000;

bool IsChecked(HWND hDlg, int nId);

// The offset that the field nId (IDC_WP_XOFFSET or IDC_WP_YOFFSET) edits.
int& OffsetOf(CWallPaper& wall, int nId);

// Brings the object's offsets into the fields' range and sets the fields and their
// up-down controls up with them, wide enough for every value of the range.
void SetupOffsetFields(HWND hDlg, CWallPaper& wall);

// Takes the fields' numbers as they stand into the object, each one the range accepts;
// a field that holds none leaves its offset as it was.
void ReadOffsetsAsTyped(HWND hDlg, CWallPaper& wall);

// Checks both fields before OK or Apply, with a message for a field that holds no
// acceptable number, which is then focused; TRUE when both were taken.
BOOL ValidateOffsets(HWND hDlg, CWallPaper& wall);

// Checks the text just typed into the offset field nId, with a message when it is
// refused. A number it accepts goes to the object, and the preview follows. Returns
// whether the text was accepted.
BOOL TakeTypedOffset(HWND hDlg, CWallPaper& wall, int nId);

// Colour only checked at set-up, with the flips and Fit off in the object as the boxes
// show them.
void StartWithColorOnly(HWND hDlg, CWallPaper& wall);

// The flip and Fit boxes checked as the object has them.
void CheckFlipAndFit(HWND hDlg, const CWallPaper& wall);

// WM_PAINT: the preview of pWall (nothing when it is null) into the update region, which
// is validated either way.
void PaintPreview(HWND hDlg, CWallPaper* pWall);

// WM_ACTIVATE: a window that becomes active is painted again.
void RepaintOnActivation(HWND hDlg, WPARAM wParam);

// WM_SYSCOLORCHANGE and WM_WININICHANGE: the preview follows the new system colours or
// desktop pattern.
void FollowSysColors(CWallPaper& wall);
void FollowPattern(CWallPaper& wall);

using DialogRouter = INT_PTR (*)(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam);

// Runs route for one message. No exception may leave a window procedure: it would end
// the host's process. A message that throws is answered FALSE and the window stays open;
// the busy flag has been put back by its scope.
INT_PTR RouteGuarded(DialogRouter route, HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam);
