// The placeholders of a dialog template: static controls that only mark where the
// module draws or creates something of its own.
#pragma once
#include <windows.h>

// Stores the control's rectangle in the window's client coordinates, then destroys the
// control. Leaves *pRect as it was when the window has no such control.
void TakePlaceholderRect(HWND hDlg, int nId, RECT* pRect);
