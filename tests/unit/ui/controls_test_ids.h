// Resource ids of the control helpers' test program.
#pragma once
#define IDD_TEST_CONTROLS 1000
// Placement of the preview placeholder in the template, in dialog units.
#define TEST_PREVIEW_X 10
#define TEST_PREVIEW_Y 12
#define TEST_PREVIEW_W 100
#define TEST_PREVIEW_H 60
// The "Display" frame and the first flip check box, in dialog units.
#define TEST_DISPLAY_X 120
#define TEST_DISPLAY_Y 8
#define TEST_DISPLAY_W 190
#define TEST_DISPLAY_H 170
#define TEST_FLIPHORZ_X 130
#define TEST_FLIPHORZ_Y 62
