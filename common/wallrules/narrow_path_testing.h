// Test surface of the narrow path spellings. Neither the module nor the reference host
// calls it.
#pragma once
#include <windows.h>

namespace wallrules {

// Makes every later short-form lookup call pfn instead of GetShortPathNameW (null: the
// system's again), so that a test can play a volume that keeps no 8.3 names, which Wine
// makes for every long name.
void TestReplaceShortPathLookup(DWORD(WINAPI* pfn)(LPCWSTR, LPWSTR, DWORD));

}  // namespace wallrules
