// Resource symbols of the module: dialog templates, control ids and the string table.
// Both dialogs use the same id for the same role. The symbols that the layers below the
// dialogs use too are in platform/resource_ids.h, included here so that the .rc file
// sees every id.
#pragma once
#include "platform/resource_ids.h"

// ---- Dialog templates ---------------------------------------------------------------
#define IDD_WALLPAPER 100       // the modal "Wallpaper" dialog
#define IDD_WALLPAPERPANEL 140  // the panel that the host embeds

// ---- Controls of both dialogs -------------------------------------------------------
// IDC_WP_PREVIEW (4531) and IDC_WP_COLORBOXES (4533): platform/resource_ids.h
#define IDC_WP_COLORONLY 4532   // main choice: desktop background colour only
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

// ---- Strings of the panel (300, 301 and 306 to 313: platform/resource_ids.h) --------
#define IDS_WP_CENTER 302        // panel display list entries 0 to 2
#define IDS_WP_TILE 303
#define IDS_WP_USERDEF 304
#define IDS_WP_NOTAVAILABLE 305
