// Functions of a library loaded at run time.
#pragma once
#include <windows.h>

// The export pszName of hModule as a pointer of type F, or null. GetProcAddress returns
// one fixed pointer type; the real type is the caller's to know.
template <typename F>
F ProcAddress(HMODULE hModule, const char* pszName) {
  return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(hModule, pszName)));
}
