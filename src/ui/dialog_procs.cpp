// The modal dialog and the panel are built later; until then both refuse to open.
#include "ui/dialogs.h"

INT_PTR CALLBACK WallPaperDlgProc(HWND hDlg, UINT uMsg, WPARAM, LPARAM) {
  if (uMsg == WM_INITDIALOG) EndDialog(hDlg, -1);
  return FALSE;
}

INT_PTR CALLBACK WallPaperPanelProc(HWND hDlg, UINT uMsg, WPARAM, LPARAM) {
  if (uMsg == WM_INITDIALOG) DestroyWindow(hDlg);
  return FALSE;
}
