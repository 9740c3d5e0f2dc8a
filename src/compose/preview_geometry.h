// The arithmetic of the preview, apart from any window or buffer: its scale, where the
// screen area lies in the two dialogs, and which part of a scaled image goes where.
#pragma once
#include <windows.h>

// The preview's scale for a screen area of W x H and a real screen, and an image at that
// scale: never 0 pixels a side. The working buffer is never smaller than the area.
struct PreviewScale {
  float fScaleX;  // W / screen width, single precision as the object keeps it
  float fScaleY;
  int cxScaled;   // image size times the scale, truncated toward zero, at least 1
  int cyScaled;
  int cxWork;     // max(cxScaled, W)
  int cyWork;     // max(cyScaled, H)
};
PreviewScale ComputeScaleFor(int nAreaWidth, int nAreaHeight, int cxScreen, int cyScreen,
                             int nImageWidth, int nImageHeight);

// n times the scale, truncated toward zero, at least 1: a preview tile's side.
int ScaledTileSide(int n, float fScale);

// The screen area inside the preview rectangle. The modal dialog leaves fixed margins (it
// draws no monitor picture, but keeps the place of its screen); the panel's picture has
// its screen a tenth of the way in, 0.8 of the width and 0.625 of the height.
RECT DialogScreenRect(const RECT& rcPreview);
RECT PanelScreenRect(const RECT& rcPreview);

// A copy of an w x h image (at preview scale) into a W x H preview: from (sx, sy) of the
// image, w x h pixels, to (dx, dy). Empty when nothing of the image is on the preview.
struct PreviewCopy {
  int sx, sy;
  int cx, cy;
  int dx, dy;
  bool Empty() const { return cx <= 0 || cy <= 0; }
};
// Centred: an image larger than the area is cut on both sides.
PreviewCopy CenteredCopy(int nAreaWidth, int nAreaHeight, int w, int h);
// At (x0, y0) of the area, cut to the area.
PreviewCopy PlacedCopy(int nAreaWidth, int nAreaHeight, int x0, int y0, int w, int h);

// The mode the preview shows: the written file treats every value other than colour
// only, tile and user-defined as centred, so the preview does too.
int PreviewMode(int nMode);
