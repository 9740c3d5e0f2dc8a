// Test surface of q32Base: live-buffer count, allocation failure injection, lock counts and
// the resampler's thread cap. The module never calls these.
#pragma once
#include "q32base.h"

#ifdef __cplusplus
extern "C" {
#endif

// Number of buffers allocated and not yet released.
int q32TestLiveBuffers(void);
// Makes the n-th buffer allocation from now fail (1 = the next one); 0 disarms.
void q32TestFailAlloc(int n);
// Locks held on a buffer (buf32Lock not yet matched by buf32Unlock); -1 for a handle that
// is not live.
int q32TestLockCount(HBUF32 hBuf);
// Caps the threads that one large resample may use at n (1: the caller's thread alone;
// 0: the library's own choice); a negative n changes nothing. Returns the number of
// threads a large resample uses from now on.
int q32TestResampleThreads(int n);

#ifdef __cplusplus
}
#endif
