// Test surface of the desktop settings store. The module never calls it.
#pragma once
#include <windows.h>

// The system calls through which the desktop settings store changes the desktop. A test
// puts its own in place of one of them to play a system that refuses what it is handed,
// keeps a path only in part, or lets another update overtake this one.
struct DesktopSystemCalls {
  BOOL(WINAPI* pfnSystemParametersInfoW)(UINT uiAction, UINT uiParam, PVOID pvParam,
                                         UINT fWinIni);
  BOOL(WINAPI* pfnSetSysColors)(int cElements, const INT* lpaElements,
                                const COLORREF* lpaRgbValues);
  LSTATUS(WINAPI* pfnRegSetValueExA)(HKEY hKey, LPCSTR lpValueName, DWORD Reserved,
                                     DWORD dwType, const BYTE* lpData, DWORD cbData);
};

// The system's own calls.
DesktopSystemCalls SystemDesktopCalls();

// Puts calls in force for every later update, on any thread, and returns those that were
// in force; a null member stands for the system's own call. Set while no update runs.
DesktopSystemCalls TestReplaceDesktopSystemCalls(const DesktopSystemCalls& calls);
