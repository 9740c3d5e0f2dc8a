// Resource symbols of the module: the dialog templates, their control ids and the string
// table of wallpaper.rc. One numbering, no id used twice; both dialogs use the same id for
// the same role. The monitor picture that the host's module holds is the protocol's,
// WP_MONITOR_BITMAP (wallpaper_plugin.h).
#pragma once

// ---- Dialog templates ---------------------------------------------------------------
#define IDD_WALLPAPER 100       // the modal "Wallpaper" dialog
#define IDD_WALLPAPERPANEL 140  // the panel that the host embeds

// ---- Controls of both dialogs -------------------------------------------------------
#define IDC_WP_PREVIEW 4531     // placeholder: where the preview is drawn
#define IDC_WP_COLORONLY 4532   // main choice: desktop background colour only
#define IDC_WP_COLORBOXES 4533  // placeholder: where the colour boxes go
#define IDC_WP_USEIMAGE 4534    // main choice: use the image as wallpaper
#define IDC_WP_DISPLAY 4535     // "Display" group frame
#define IDC_WP_FLIPHORZ 4537
#define IDC_WP_FLIPVERT 4538
#define IDC_WP_XLABEL 4539
#define IDC_WP_YLABEL 4540
#define IDC_WP_XOFFSET 4541
#define IDC_WP_YOFFSET 4542
#define IDC_WP_XSPIN 4543       // up-down of the X field, buddy-integer style
#define IDC_WP_YSPIN 4544
#define IDC_WP_FIT 4545         // "Fit in window"

// ---- Controls of the modal dialog only ----------------------------------------------
#define IDC_WP_CENTER 103
#define IDC_WP_TILE 104
#define IDC_WP_USERDEF 105
#define IDC_WP_HELP 121
// IDOK (1) and IDCANCEL (2) are the system's.

// ---- Controls of the panel only -----------------------------------------------------
#define IDC_WP_DISPLAYLIST 4536  // drop-down list of display modes
#define IDC_WP_APPLY 4546
#define IDC_WP_CLOSE 1001
#define IDC_WP_PANELHELP 1002

// ---- Strings ------------------------------------------------------------------------
#define IDS_WP_RANGE 300         // format with the lower and the upper bound
#define IDS_WP_NOIMAGE 301       // drawn in the preview when there is no image
#define IDS_WP_CENTER 302        // panel display list entries 0 to 2
#define IDS_WP_TILE 303
#define IDS_WP_USERDEF 304
#define IDS_WP_NOTAVAILABLE 305
#define IDS_WP_CAPTION 306       // ends in a blank: the application name follows
#define IDS_WP_WRITEERROR 307
#define IDS_WP_NOMEMORY 308
#define IDS_WP_LOWRESOURCE 309
#define IDS_WP_INUSE 310         // the wallpaper file stayed in use by another program
#define IDS_WP_TOOLARGE 311      // the image is larger than the wallpaper file can hold
#define IDS_WP_NOTTAKEN 312      // the desktop did not take the wallpaper or its removal
#define IDS_WP_NOFOLDER 313      // the per-user folder has no path in the code page
