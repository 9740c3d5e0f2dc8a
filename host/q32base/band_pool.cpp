// Worker threads kept for the life of the process: starting a thread costs far more than
// waking one. Worker k runs task k + 1 of each batch; the caller runs task 0. The pool is
// never destroyed: at process exit its threads are already gone, and joining them then
// would abort.
#include "band_pool.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace q32 {
namespace {

class BandPool {
 public:
  static BandPool& Get() {
    static BandPool* pool = new BandPool;
    return *pool;
  }

  void Run(int n, const std::function<void(int)>& task) {
    std::unique_lock<std::mutex> batch(m_batch, std::try_to_lock);
    if (!batch.owns_lock() || !Grow(n - 1)) {
      for (int t = 0; t < n; ++t) task(t);
      return;
    }
    {
      std::lock_guard<std::mutex> guard(m_lock);
      m_pTask = &task;
      m_nTasks = n;
      m_nPending = n - 1;
      ++m_nBatch;
    }
    m_wake.notify_all();
    task(0);
    std::unique_lock<std::mutex> guard(m_lock);
    m_done.wait(guard, [this] { return m_nPending == 0; });
    m_pTask = nullptr;
  }

 private:
  bool Grow(int nWorkers) {
    try {
      while (static_cast<int>(m_nWorkers) < nWorkers) {
        // A new worker waits for the batch after the last one begun, however late it
        // gets to run.
        uint64_t begun;
        {
          std::lock_guard<std::mutex> guard(m_lock);
          begun = m_nBatch;
        }
        std::thread(&BandPool::Work, this, static_cast<int>(m_nWorkers), begun).detach();
        ++m_nWorkers;
      }
    } catch (const std::exception&) {
      return false;
    }
    return true;
  }

  void Work(int k, uint64_t seen) {
    std::unique_lock<std::mutex> guard(m_lock);
    for (;;) {
      m_wake.wait(guard, [&] { return m_nBatch != seen; });
      seen = m_nBatch;
      if (k + 1 >= m_nTasks) continue;
      const std::function<void(int)>* task = m_pTask;
      guard.unlock();
      (*task)(k + 1);
      guard.lock();
      if (--m_nPending == 0) m_done.notify_one();
    }
  }

  std::mutex m_batch;   // one batch at a time
  std::mutex m_lock;
  std::condition_variable m_wake, m_done;
  const std::function<void(int)>* m_pTask = nullptr;
  int m_nTasks = 0;
  int m_nPending = 0;
  uint64_t m_nBatch = 0;
  size_t m_nWorkers = 0;
};

std::atomic<int> g_nThreadCap{0};

// The cores the process may run on: its affinity mask, which a host or the user may have
// narrowed, else the machine's count.
int UsableCores() {
  DWORD_PTR process = 0, system = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process) {
    return std::popcount(static_cast<uintptr_t>(process));
  }
  return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

}  // namespace

void RunBands(int n, const std::function<void(int)>& task) { BandPool::Get().Run(n, task); }

int ResampleThreads() {
  const int cap = g_nThreadCap;
  if (cap > 0) return cap;
  // A host process shares the machine with the user's other work, so a resample takes
  // at most this many of its cores.
  static const int cores = UsableCores();
  return std::clamp(cores, 1, kMaxResampleThreads);
}

int SetResampleThreads(int n) {
  if (n >= 0) g_nThreadCap = n;
  return ResampleThreads();
}

}  // namespace q32
