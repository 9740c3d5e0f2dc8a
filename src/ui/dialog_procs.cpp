// The embedded panel is built later; until then it refuses to open.
#include "ui/dialogs.h"

INT_PTR CALLBACK WallPaperPanelProc(HWND hDlg, UINT uMsg, WPARAM, LPARAM) {
  if (uMsg == WM_INITDIALOG) DestroyWindow(hDlg);
  return FALSE;
}
