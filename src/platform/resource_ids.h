// Resource symbols that the layers below the dialogs use: the placeholders whose places
// the preview takes and the strings that the warning box and the painting load from the
// module (the monitor picture of the host's module is the protocol's, WP_MONITOR_BITMAP).
// ui/resource.h adds the dialogs' own symbols; the two headers share one numbering, no id
// used twice.
#pragma once

// ---- Placeholders of both dialogs ---------------------------------------------------
#define IDC_WP_PREVIEW 4531     // where the preview is drawn
#define IDC_WP_COLORBOXES 4533  // where the colour boxes go

// ---- Strings (the panel's own, 302 to 305, are in ui/resource.h) --------------------
#define IDS_WP_RANGE 300         // format with the lower and the upper bound
#define IDS_WP_NOIMAGE 301
#define IDS_WP_CAPTION 306       // ends in a blank: the application name follows
#define IDS_WP_WRITEERROR 307
#define IDS_WP_NOMEMORY 308
#define IDS_WP_LOWRESOURCE 309
#define IDS_WP_INUSE 310         // the wallpaper file stayed in use by another program
#define IDS_WP_TOOLARGE 311      // the image is larger than the wallpaper file can hold
#define IDS_WP_NOTTAKEN 312      // the desktop did not take the wallpaper or its removal
#define IDS_WP_NOFOLDER 313      // the per-user folder has no path in the code page
