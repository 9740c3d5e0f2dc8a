// Internal to q32Base: the worker threads that share a large resample.
#pragma once
#include <functional>

namespace q32 {

// Runs task(t) on up to n threads at once, each t below n and given once: t = 0 on the
// caller's thread, the others on the pool's threads as they wake. Returns when the
// caller's task and every other task begun have ended. A task that no thread has begun
// by the time the caller's own ends is not run at all, so the tasks must share out the
// work among themselves (each taking what is left), and the caller's must leave nothing.
// While another batch runs, or when no worker can be started, the caller's task runs
// alone. Returns the number of threads invited besides the caller's.
int RunShared(int n, const std::function<void(int)>& task);

// The most threads one resample may use: the cores the process may run on, at most
// kMaxResampleThreads.
constexpr int kMaxResampleThreads = 8;
int ResampleThreads();

// The threads for a shrink that may be shared, from its size: n threads for a source of
// n² quarter-megabytes or more, at most ResampleThreads() and one for each few output
// rows. A number set by SetResampleThreads (1: the caller's thread alone; 0 gives
// the choice back) is used instead, whatever the size; it returns the number in force
// for a large shrink afterwards.
int SharedThreadsFor(unsigned long long cbSource, int nRows);
int SetResampleThreads(int n);

// Waits for n threads of the pool (the caller's among them) to begin one empty task,
// which is what a batch pays before any work is shared; returns the number that took
// part.
int EmptyDispatch(int n);

}  // namespace q32
