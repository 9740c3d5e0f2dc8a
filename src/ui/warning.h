// The module's warning box, shown by the dialogs and by the composition.
#pragma once
#include <windows.h>

// The string nId (IDS_WP_RANGE formatted with n1 and n2, or the host's common string
// 4214), owned by the foreground window, with the caption "Quorvin " and the host
// application's name. Resets the host's error information after the box closes. Returns
// the box's result.
int ShowWarning(UINT nId, int n1, int n2);
