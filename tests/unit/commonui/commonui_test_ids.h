// Resource ids of the control library's test program.
#pragma once
#define IDD_CU_TEST 1000
#define IDD_CU_SMALL 1001

// Controls of IDD_CU_TEST, laid out as the wallpaper panel lays out its own.
#define IDC_CU_RADIO1 101    // automatic radio, first of its group
#define IDC_CU_RADIO2 102    // automatic radio
#define IDC_CU_RADIO3 103    // automatic radio of the same group, left to the system
#define IDC_CU_FRAME 104     // "QVGBOXCTRL" group frame
#define IDC_CU_FLIPH 105     // automatic check boxes inside the frame
#define IDC_CU_FLIPV 106
#define IDC_CU_MANUAL 108    // check box that does not toggle itself
#define IDC_CU_THREE 109     // automatic three-state check box
#define IDC_CU_FIT 110
#define IDC_CU_GROUPBOX 111  // a button of a kind the library refuses
#define IDC_CU_EDIT 112      // not a button at all
#define IDC_CU_APPLY 113     // push buttons
#define IDC_CU_CLOSE 114
#define IDC_CU_HELP 115
#define IDC_CU_BOXES 120     // the colour boxes made by the tests

// Where the tests put the colour boxes, in dialog units.
#define CU_BOXES_X 16
#define CU_BOXES_Y 21
#define CU_BOXES_W 88
#define CU_BOXES_H 22
// The frame, in dialog units.
#define CU_FRAME_X 10
#define CU_FRAME_Y 60
#define CU_FRAME_W 120
#define CU_FRAME_H 58
