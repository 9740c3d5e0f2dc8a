// The host's configuration library (Q32cfg). Its application-name function is exported
// by ordinal 15 only; the module imports it by that ordinal.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// Fills pszName (at least 440 bytes) with the host application's name. Called with
// (0, buffer, 0, 1).
int cfgGetAppName(int nReserved1, char* pszName, int nReserved2, int nKind);

#ifdef __cplusplus
}
#endif

enum { CFG_APPNAME_BYTES = 440 };
