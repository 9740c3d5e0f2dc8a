// Where the panel's controls go for a size of its client area: its layout table and the
// one function that applies it.
#pragma once
#include <windows.h>

class CWallPaper;

// The monitor picture (and so the preview's place) is this many pixels square.
constexpr int kPanelPreviewSide = 140;

// Lays the panel's controls, colour boxes, bottom buttons and preview out for a client
// area of cx x cy pixels, and has the host paint behind the panel again.
void LayOutPanel(HWND hDlg, CWallPaper& wall, int cx, int cy);
