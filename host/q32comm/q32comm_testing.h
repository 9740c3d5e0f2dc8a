// Test surface of q32Comm: the log of error records. The module never calls these.
#pragma once

struct C32ERRRECORD {
  int nCode;
  int nUnit;
  int nRoutine;
  int nPlace;
};

#ifdef __cplusplus
extern "C" {
#endif

// Number of records handed over since the last clear (resets do not clear the log).
int c32TestLogCount(void);
// Copies record i (0 = oldest); returns 0 when there is none.
int c32TestLogGet(int i, C32ERRRECORD* pRecord);
void c32TestLogClear(void);
// Number of c32ResetDLLErrInfo calls since the last clear.
int c32TestResetCount(void);

#ifdef __cplusplus
}
#endif
