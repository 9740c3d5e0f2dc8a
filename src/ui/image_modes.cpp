#include "ui/image_modes.h"

#include "compose/preview_geometry.h"
#include "resources/resource.h"
#include "wallpaper_plugin.h"

namespace {

// In the panel's list order: entry i is mode i + 1. Fit has no meaning where the user
// places the image; the flips and the offsets share one place in the panel.
const ImageMode kImageModes[] = {
    {WPMODE_CENTER, IDC_WP_CENTER, 0, false, false, true},
    {WPMODE_TILE, IDC_WP_TILE, 1, true, false, true},
    {WPMODE_USER, IDC_WP_USERDEF, 2, false, true, false},
};

}  // namespace

const ImageMode& ImageModeOf(int nMode) {
  const int nShown = PreviewMode(nMode);
  for (const ImageMode& m : kImageModes)
    if (m.nMode == nShown) return m;
  return kImageModes[0];
}

const ImageMode* ImageModeOfEntry(int nEntry) {
  for (const ImageMode& m : kImageModes)
    if (m.nListEntry == nEntry) return &m;
  return nullptr;
}

const ImageMode* ImageModeOfButton(int nId) {
  for (const ImageMode& m : kImageModes)
    if (m.nRadioId == nId) return &m;
  return nullptr;
}
