// Test surface of q32Base: live-buffer count, allocation failure injection, lock counts,
// the resampler's threads and its pool's dispatch, and scribbled pixel memory. The module
// never calls these.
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
// Makes every shrink that may be shared use n threads (1: the caller's thread alone),
// whatever its size; 0 gives the library's own choice back (by the source's size, at most
// the cores the process may use, at most 8); a negative n changes nothing. Returns the
// number of threads a large shrink uses from now on.
int q32TestResampleThreads(int n);
// Hands an empty task to n threads of the resampler's pool (the caller's among them) and
// returns when all have begun it: the cost of sharing a call before any work is shared.
// Returns the number of threads that took part (1 when the pool is busy or has no
// workers).
int q32TestPoolDispatch(int n);
// Makes shrinks use their SSE2 loops alone (bOnly nonzero) or the fastest loops the
// processor runs (0), which give the same bytes. Returns 1 when this processor has faster
// loops than SSE2 to compare with.
int q32TestResampleSse2Only(int bOnly);
// From now on, the pixels of every buffer that the library fills itself (resample and
// conversion outputs) hold nByte before it writes them, so that a test can see any byte
// left unwritten; -1 stops it. Buffers for callers still start zeroed.
void q32TestScribble(int nByte);

#ifdef __cplusplus
}
#endif
