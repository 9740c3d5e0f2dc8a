// Helpers that both dialogs use on their controls: the numeric offset fields and the
// groups of controls that are enabled or shown together. Each acts only on ids the window
// has.
#pragma once
#include <windows.h>

// Fills the edit field with nValue, limits its text to what the range needs and sets
// the range and position of its up-down control. Companions (0 = none) are enabled or
// disabled with the field.
void SetupNumericField(HWND hDlg, int nEditId, int nCompanion1, int nCompanion2,
                       int nSpinId, int nValue, int nLow, int nHigh, BOOL bEnable);

// Widens the edit field, and moves its up-down control along, where the field is too
// narrow to show the longest value of the range whole in its font; a field wide enough
// keeps its size. The templates' panel field leaves room for four narrow digits only.
void FitNumericFieldToRange(HWND hDlg, int nEditId, int nSpinId, int nLow, int nHigh);

// TRUE when the field holds an acceptable value, which is stored in *pnResult. Otherwise
// the field is reported (when bShowMessage), focused with its text selected, *pnResult
// keeps its value and the result is FALSE.
BOOL ValidateNumericField(HWND hDlg, int nEditId, int* pnResult, int nLow, int nHigh,
                          BOOL bShowMessage, BOOL bStrict, int nDefault);

void FocusAndSelect(HWND hDlg, int nId);

// Takes the field's number into *pnValue when ValidateNumericField would accept it
// (strict, with *pnValue as the default), without a message or a change of focus; a text
// it would refuse leaves *pnValue as it was. Returns whether the text was accepted.
bool ReadNumericFieldInRange(HWND hDlg, int nEditId, int* pnValue, int nLow, int nHigh);

// Modal dialog: what the display mode allows is enabled.
void EnableFlipControls(HWND hDlg, BOOL bEnable);
void EnableOffsetControls(HWND hDlg, BOOL bEnable);
void EnableDisplayControls(HWND hDlg, BOOL bEnable, BOOL bIsCenter, BOOL bIsUser);

// Panel: only what the display mode needs is visible. nCmdShow is SW_SHOW or SW_HIDE.
void ShowFlipControls(HWND hDlg, int nCmdShow);
void ShowOffsetControls(HWND hDlg, int nCmdShow);
void ShowDisplayControls(HWND hDlg, int nCmdShow, BOOL bIsCenter, BOOL bIsUser);
void ShowImageControls(HWND hDlg, int nCmdShow);

// Invalidates, with erasing, the area of hTarget that lies under the dialog's flip
// controls and Display frame (from the flips' top left to the frame's bottom right).
void InvalidateDisplayArea(HWND hDlg, HWND hTarget);

// Invalidates pRect (all when null) of hTarget with erasing, and the same area of every
// window inside it: a panel that erases no background of its own has its host paint
// what lies behind it, and then draws itself over that again.
void RepaintBehind(HWND hTarget, const RECT* pRect);
