#include "compose/preview_geometry.h"

#include <algorithm>

#include "wallpaper_plugin.h"

namespace {

// Truncated toward zero, as a float-to-int conversion does; 0 becomes 1.
int ScaledSide(int n, float fScale) {
  const int nScaled = static_cast<int>(static_cast<float>(n) * fScale);
  return nScaled == 0 ? 1 : nScaled;
}

// The modal dialog's margins around the screen area, in pixels: the place the screen of
// a monitor picture takes in its placeholder.
constexpr int kDialogLeft = 18;
constexpr int kDialogTop = 16;
constexpr int kDialogRight = 19;
constexpr int kDialogBottom = 39;

}  // namespace

PreviewScale ComputeScaleFor(int nAreaWidth, int nAreaHeight, int cxScreen, int cyScreen,
                             int nImageWidth, int nImageHeight) {
  PreviewScale s;
  s.fScaleX = static_cast<float>(nAreaWidth) / static_cast<float>(cxScreen);
  s.fScaleY = static_cast<float>(nAreaHeight) / static_cast<float>(cyScreen);
  s.cxScaled = ScaledSide(nImageWidth, s.fScaleX);
  s.cyScaled = ScaledSide(nImageHeight, s.fScaleY);
  s.cxWork = std::max(s.cxScaled, nAreaWidth);
  s.cyWork = std::max(s.cyScaled, nAreaHeight);
  return s;
}

int ScaledTileSide(int n, float fScale) { return ScaledSide(n, fScale); }

RECT DialogScreenRect(const RECT& rcPreview) {
  return {rcPreview.left + kDialogLeft, rcPreview.top + kDialogTop,
          rcPreview.right - kDialogRight, rcPreview.bottom - kDialogBottom};
}

RECT PanelScreenRect(const RECT& rcPreview) {
  const int w = rcPreview.right - rcPreview.left;
  const int h = rcPreview.bottom - rcPreview.top;
  // These fractions depend on the layout of the monitor picture.
  const int left = rcPreview.left + w / 10;
  const int top = rcPreview.top + h / 10;
  return {left, top, left + (w * 128) / 160, top + (h * 100) / 160};
}

PreviewCopy CenteredCopy(int nAreaWidth, int nAreaHeight, int w, int h) {
  // Signed division truncates toward zero: an odd overhang puts the extra pixel right.
  const int dx = (nAreaWidth - w) / 2;
  const int dy = (nAreaHeight - h) / 2;
  return {std::max(0, -dx), std::max(0, -dy), std::min(w, nAreaWidth), std::min(h, nAreaHeight),
          std::max(0, dx),  std::max(0, dy)};
}

PreviewCopy PlacedCopy(int nAreaWidth, int nAreaHeight, int x0, int y0, int w, int h) {
  // 64-bit, so that offsets near the int limits cannot wrap onto the area.
  const long long left = std::max<long long>(x0, 0);
  const long long top = std::max<long long>(y0, 0);
  const long long right = std::min<long long>(static_cast<long long>(x0) + w, nAreaWidth);
  const long long bottom = std::min<long long>(static_cast<long long>(y0) + h, nAreaHeight);
  if (left >= right || top >= bottom) return {0, 0, 0, 0, 0, 0};
  return {static_cast<int>(left - x0),    static_cast<int>(top - y0),
          static_cast<int>(right - left), static_cast<int>(bottom - top),
          static_cast<int>(left),         static_cast<int>(top)};
}

int PreviewMode(int nMode) {
  switch (nMode) {
    case WPMODE_COLORONLY:
    case WPMODE_CENTER:
    case WPMODE_TILE:
    case WPMODE_USER:
      return nMode;
    default:
      return WPMODE_CENTER;
  }
}
