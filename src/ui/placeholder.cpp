/*
 * Trades a template's marker control for the client-area rectangle it covered.
 */
#include "ui/placeholder.h"

void TakePlaceholderRect(HWND hDlg, int nId, RECT* pRect) {
  HWND hCtl = GetDlgItem(hDlg, nId);
  if (!hCtl) return;
  RECT rc;
  GetWindowRect(hCtl, &rc);
  // Must follow GetWindowRect: the handle is invalid from here on.
  DestroyWindow(hCtl);
  POINT corners[2] = {{rc.left, rc.top}, {rc.right, rc.bottom}};
  ScreenToClient(hDlg, &corners[0]);
  ScreenToClient(hDlg, &corners[1]);
  *pRect = {corners[0].x, corners[0].y, corners[1].x, corners[1].y};
}
