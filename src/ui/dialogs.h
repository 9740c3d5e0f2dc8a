// Dialog procedures of the modal "Wallpaper" dialog (template 100) and the embedded panel
// (template 140). The creation parameter is the CWallPaper the dialog edits.
#pragma once
#include <windows.h>

INT_PTR CALLBACK WallPaperDlgProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK WallPaperPanelProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam);

class CWallPaper;

// The panel as one without an image: the monitor picture with the no-image text, Help and
// Close; the host paints behind it again.
void ShowPanelWithoutImage(HWND hPanel, CWallPaper& wall);
