// The host's common services (q32Comm): error records, common strings, path splitting.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// Hands an error record to the host: (0, code, 0, unit, routine, place).
void c32SetDLLErrInfo(int nReserved1, int nCode, int nReserved2, int nUnit, int nRoutine,
                      int nPlace);
// Forgets the error information gathered so far.
void c32ResetDLLErrInfo(void);
// Copies common string nId, at most nMax characters and a NUL, into pBuffer. Returns the
// length copied, 0 for an unknown id.
int c32GetString(int nId, char* pBuffer, int nMax);
// Leaves the drive and directory of pszPath, ending in a backslash, in pszOut (which may
// be pszPath itself). pszName, when not null, receives the file name.
int qfdSplitPathname(const char* pszPath, char* pszName, char* pszOut);

#ifdef __cplusplus
}
#endif

// Error record codes, units and the common string the module uses.
enum {
  ERR_NOMEMORY = 1001,
  ERR_BADDATA = 3200,
  ERR_UNKNOWNFORMAT = 4019,
  ERR_WRITE = 4021,
  ERR_NOSIZE = 5404,
};
enum { UNIT_COMPOSE = 2600, UNIT_IMAGEIO = 2601, UNIT_PREVIEW = 2602, UNIT_DESKTOP = 2603 };
enum { COMMSTR_NOTANUMBER = 4214 };
