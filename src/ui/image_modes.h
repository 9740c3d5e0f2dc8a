// The three ways the image can cover the desktop, as both dialogs offer them: the modal
// dialog's radio buttons and the panel's display list, with what each mode needs of the
// other controls. One table, read by both dialogs.
#pragma once

struct ImageMode {
  int nMode;       // WPMODE_CENTER, WPMODE_TILE or WPMODE_USER
  int nRadioId;    // the modal dialog's button
  int nListEntry;  // the panel's display-list entry
  bool bFlips;     // the flips apply (enabled in the dialog, shown in the panel)
  bool bOffsets;   // the offsets apply
  bool bFit;       // "Fit in window" applies; the panel clears it in a mode where it does not
};

// The image mode that stands for nMode: its own, the centred one for colour only and
// for modes beyond the four (which are written as a centred image).
const ImageMode& ImageModeOf(int nMode);

// The mode of the panel's list entry nEntry; null for an entry the list does not have.
const ImageMode* ImageModeOfEntry(int nEntry);

// The mode of the modal dialog's button nId; null for another control.
const ImageMode* ImageModeOfButton(int nId);
