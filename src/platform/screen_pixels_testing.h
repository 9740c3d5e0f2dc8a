// Test surface of the screen size. The module never calls it.
#pragma once
#include <windows.h>

// Makes the primary screen read as a display scaled for processes that are not DPI-aware
// (Wine gives every process the physical size): the system metrics give *pPhysical to a
// thread that is per-monitor aware and *pLogical to any other, and the current display
// mode gives *pPhysical. Null restores the system's own answers. Wine makes threads
// per-monitor aware unless they say otherwise, so a test of a host that is not DPI-aware
// makes its thread unaware first.
void TestScaledPrimaryScreen(const SIZE* pLogical, const SIZE* pPhysical);
