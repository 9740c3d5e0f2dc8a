/*
 * Turns the causes of failures into warning boxes, one text for each cause that is told.
 */
#include "ui/failures.h"

#include "resources/resource.h"
#include "ui/warning.h"

int MakeWallPaperFileOrTell(CWallPaper& wall) {
  // Starting from kNone means that a call which leaves the cause untouched brings up no box.
  WallFileFailure failure = WallFileFailure::kNone;
  const int nMade = wall.MakeWallPaperFile(&failure);
  TellWallFileFailure(failure);
  return nMade;
}

void TellWallFileFailure(WallFileFailure failure) {
  // There is no default case: a new cause without a line here would pass without a box.
  switch (failure) {
    case WallFileFailure::kNone:
    case WallFileFailure::kUntold: return;
    case WallFileFailure::kDisk: ShowWarning(IDS_WP_WRITEERROR, 0, 0); return;
    case WallFileFailure::kInUse: ShowWarning(IDS_WP_INUSE, 0, 0); return;
    case WallFileFailure::kNoMemory: ShowWarning(IDS_WP_NOMEMORY, 0, 0); return;
    case WallFileFailure::kTooLarge: ShowWarning(IDS_WP_TOOLARGE, 0, 0); return;
  }
}

void TellDesktopNotTaken() { ShowWarning(IDS_WP_NOTTAKEN, 0, 0); }

void TellRefusedAttach(DWORD dwCause) {
  if (dwCause == ERROR_NO_UNICODE_TRANSLATION) ShowWarning(IDS_WP_NOFOLDER, 0, 0);
}
