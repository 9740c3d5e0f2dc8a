// What the modal dialog and the panel do alike: the offset fields and their checks, the
// choice boxes as the object has them, painting and following the system's settings,
// and the guard around each procedure.
//
// Each procedure finds its object in one place, its router, from its module-level state
// (dialog_state.h), and hands it to the handlers; none of them looks it up again.
#pragma once
#include <windows.h>

#include "ui/numeric.h"

class CWallPaper;

bool IsChecked(HWND hDlg, int nId);

// The offset that the field nId (IDC_WP_XOFFSET or IDC_WP_YOFFSET) edits.
int& OffsetOf(CWallPaper& wall, int nId);

// The offsets the field nId takes for the object's image and screen: every one at which
// some of the image lies on the screen, and never less than -2000 to 2000 (OffsetRange).
// The same rule holds on every path an offset takes to the file.
NumericRange OffsetFieldRange(const CWallPaper& wall, int nId);

// Sets the fields and their up-down controls up with the object's offsets and the
// ranges of its image, wide enough for every value of the range. An offset inside its
// range stays as it is; one outside shows nothing of the image and is brought to the
// nearest bound, the one value the fields can show for it. Run again for a new image.
void SetupOffsetFields(HWND hDlg, CWallPaper& wall);

// Takes the fields' numbers as they stand into the object, each one the range accepts;
// a field that holds none leaves its offset as it was.
void ReadOffsetsAsTyped(HWND hDlg, CWallPaper& wall);

// Checks both fields before OK or Apply, with a message for a field that holds no
// acceptable number, which is then focused; true when both were taken.
bool ValidateOffsets(HWND hDlg, CWallPaper& wall);

// Checks the text just typed into the offset field nId, with a message when it is
// refused. A number it accepts goes to the object, and the preview follows. Returns
// whether the text was accepted.
bool TakeTypedOffset(HWND hDlg, CWallPaper& wall, int nId);

// Colour only checked at set-up, with the flips and Fit off in the object as the boxes
// show them.
void StartWithColorOnly(HWND hDlg, CWallPaper& wall);

// The main choice as the user makes it: colour only, or the image in nLastMode, the image
// mode last used. The object and its preview follow; the controls are each dialog's.
void ChooseColorOnly(CWallPaper& wall);
void ChooseImage(CWallPaper& wall, int nLastMode);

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
