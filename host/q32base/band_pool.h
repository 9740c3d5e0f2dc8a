// Internal to q32Base: the worker threads that share a large resample.
#pragma once
#include <functional>

namespace q32 {

// Runs task(t) for t = 0 .. n - 1, the first on the caller's thread and the others on the
// pool's, and returns when all are done. While another batch runs, or when workers cannot
// be started, the caller runs them all.
void RunBands(int n, const std::function<void(int)>& task);

// The most threads one resample may use: the cores the process may run on, at most
// kMaxResampleThreads. SetResampleThreads caps it (1: the caller's thread alone; 0 gives
// the default back) and returns the number in force afterwards.
constexpr int kMaxResampleThreads = 8;
int ResampleThreads();
int SetResampleThreads(int n);

}  // namespace q32
