// What the user is told of the failures that the layers below report by their cause: the
// module's warning box with the text for each.
#pragma once
#include <windows.h>

#include "wallpaper/wallpaper.h"

// Makes the wallpaper file and, when that fails with something to tell, tells the user
// why. Returns MakeWallPaperFile's result.
int MakeWallPaperFileOrTell(CWallPaper& wall);

// The box for a wallpaper file that could not be made; none for kNone and kUntold.
void TellWallFileFailure(WallFileFailure failure);

// The box for a desktop that did not take the new wallpaper, its removal or the colour.
void TellDesktopNotTaken();

// The box for an attach or name check refused because no narrow path names the per-user
// folder (dwCause ERROR_NO_UNICODE_TRANSLATION, the refusal's last error); none for a
// refusal of another cause.
void TellRefusedAttach(DWORD dwCause);
