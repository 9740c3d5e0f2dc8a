// Worker threads kept for the life of the process: starting a thread costs far more than
// waking one, and waking a sleeping one costs tens of microseconds under Wine (more when
// its processor has gone idle), so a worker that has just finished spins a little while,
// with a pause instruction, before it sleeps: a batch that follows soon after finds it
// awake. The caller takes part from the start, and a batch ends when the work is done,
// not when every worker has turned up: one that wakes after the caller's own task has
// ended finds the batch closed and runs nothing. The pool is never destroyed: at process
// exit its threads are already gone, and joining them then would abort.
#include "band_pool.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdint>
#include <immintrin.h>
#include <thread>

namespace q32 {
namespace {

// How long a worker keeps looking for the next batch before it sleeps. The caller, whose
// task has ended, waits for pieces that others are still making, which take well under a
// millisecond, so it spins longer before it sleeps: being woken costs it more than that.
constexpr double kWorkerSpinMicroseconds = 50;
constexpr double kCallerSpinMicroseconds = 2000;
// The clock is read once every so many pauses (a pause is some tens of cycles), and the
// processor offered to another thread every so many reads (some microseconds): the system
// may have put a thread of the same batch on this processor, which a spin must not hold
// off.
constexpr unsigned kPausesPerClockRead = 32;
constexpr unsigned kClockReadsPerYield = 8;

double NowMicroseconds() {
  static const double perTick = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return 1e6 / static_cast<double>(f.QuadPart);
  }();
  LARGE_INTEGER t;
  QueryPerformanceCounter(&t);
  return static_cast<double>(t.QuadPart) * perTick;
}

// Spins until done() holds or the microseconds have passed; true when done() holds.
template <typename Done>
bool SpinUntil(double microseconds, Done done) {
  const double start = NowMicroseconds();
  for (unsigned n = 1;; ++n) {
    if (done()) return true;
    _mm_pause();
    if (n % kPausesPerClockRead) continue;
    if (NowMicroseconds() - start > microseconds) return done();
    if (n % (kPausesPerClockRead * kClockReadsPerYield) == 0) SwitchToThread();
  }
}

// A place to sleep until a value changes: a condition variable under its lock, and a flag
// that spares the waker the lock and the system call while nobody sleeps.
class Bell {
 public:
  // Sleeps while changed() is false; changed() must read a value that Ring's caller has
  // set before it rings.
  template <typename Changed>
  void Wait(Changed changed) {
    AcquireSRWLockExclusive(&m_lock);
    m_bAsleep.store(true);
    while (!changed()) SleepConditionVariableSRW(&m_cv, &m_lock, INFINITE, 0);
    m_bAsleep.store(false);
    ReleaseSRWLockExclusive(&m_lock);
  }
  // Wakes the sleeper, if there is one, after the value it waits on has changed.
  void Ring() {
    if (!m_bAsleep.load()) return;
    // Taking the lock waits for a sleeper that has checked the value and not yet slept.
    AcquireSRWLockExclusive(&m_lock);
    ReleaseSRWLockExclusive(&m_lock);
    WakeConditionVariable(&m_cv);
  }

 private:
  SRWLOCK m_lock = SRWLOCK_INIT;
  CONDITION_VARIABLE m_cv = CONDITION_VARIABLE_INIT;
  std::atomic<bool> m_bAsleep{false};
};

// The batch's state in one word, so that a worker enters a batch only while it is the
// current one and still open: the batch number above bit 9, the closed bit, and the
// number of workers that have entered in the low 8 bits.
constexpr uint32_t kEnteredMask = 0xFF;
constexpr uint32_t kClosed = 0x100;
constexpr int kBatchShift = 9;

class BandPool {
 public:
  static BandPool& Get() {
    static BandPool* pool = new BandPool;
    return *pool;
  }

  int Run(int n, const std::function<void(int)>& task) {
    const int nInvited = Open(n, task);
    task(0);
    Close(nInvited);
    return nInvited;
  }

  // The wait for n threads (the caller's among them) to begin an empty task.
  int EmptyDispatch(int n) {
    std::atomic<int> begun{0};
    const std::function<void(int)> task = [&](int) { begun.fetch_add(1); };
    const int nInvited = Open(n, task);
    while (begun.load() < nInvited) _mm_pause();
    Close(nInvited);
    return begun.load() + 1;
  }

 private:
  // Starts a batch of task on up to n threads and invites the workers; returns how many
  // were invited (0 when the caller's thread is to run alone).
  int Open(int n, const std::function<void(int)>& task) {
    n = std::clamp(n, 1, kMaxResampleThreads);
    bool expected = false;
    if (n == 1 || !m_bBusy.compare_exchange_strong(expected, true)) return 0;
    const int nInvited = Grow(n - 1);
    if (nInvited == 0) {
      m_bBusy.store(false);
      return 0;
    }
    const uint32_t batch = ++m_nBatch & ((1u << (32 - kBatchShift)) - 1);
    m_pTask = &task;
    m_nFinished.store(0, std::memory_order_relaxed);
    m_state.store(batch << kBatchShift, std::memory_order_release);
    m_nInvited = nInvited;
    // Each wake-up is a system call that can take the caller some microseconds: the caller
    // wakes the first two workers and each worker the next two, so that the caller is
    // soon at work and the wake-ups go on side by side. The invitations are stored last
    // worker first: a worker that sees its own then sees those of the workers it wakes,
    // which is what keeps a wake-up from going unheard.
    for (int k = nInvited - 1; k >= 0; --k) m_workers[k].invitation.store(batch);
    RingFrom(-1);
    return nInvited;
  }

  // Closes the batch after the caller's task: no worker enters from now on, and those
  // that did are waited for.
  void Close(int nInvited) {
    if (nInvited == 0) return;
    const uint32_t entered = m_state.fetch_or(kClosed) & kEnteredMask;
    const auto finished = [&] { return m_nFinished.load() == entered; };
    if (!SpinUntil(kCallerSpinMicroseconds, finished)) {
      m_bCallerWaits.store(true);
      m_done.Wait(finished);
      m_bCallerWaits.store(false);
    }
    m_pTask = nullptr;
    m_bBusy.store(false);
  }

  struct alignas(64) Worker {
    std::atomic<uint32_t> invitation{0};  // the last batch this worker was asked to join
    Bell bell;
  };

  // Starts workers until there are nWanted of them; returns how many there are, at most
  // nWanted.
  int Grow(int nWanted) {
    try {
      while (m_nWorkers < nWanted) {
        // A new worker answers the invitation after the last one made before it began,
        // however late it gets to run.
        const uint32_t seen = m_workers[m_nWorkers].invitation.load();
        std::thread(&BandPool::Work, this, m_nWorkers, seen).detach();
        ++m_nWorkers;
      }
    } catch (const std::exception&) {
    }
    return std::min(m_nWorkers, nWanted);
  }

  void Work(int k, uint32_t seen) {
    Worker& self = m_workers[k];
    for (;;) {
      const auto invited = [&] { return self.invitation.load() != seen; };
      if (!SpinUntil(kWorkerSpinMicroseconds, invited)) self.bell.Wait(invited);
      seen = self.invitation.load();
      Join(k, seen);
    }
  }

  // Rings the two workers below worker k in the tree of wake-ups (k = -1: the caller).
  void RingFrom(int k) {
    for (int child = 2 * k + 2; child <= 2 * k + 3 && child < m_nInvited; ++child) m_workers[child].bell.Ring();
  }

  // Enters the batch if it is still the current one and open, and runs its task; wakes
  // this worker's two in the tree first.
  void Join(int k, uint32_t batch) {
    uint32_t state = m_state.load(std::memory_order_acquire);
    do {
      if (state >> kBatchShift != batch || (state & kClosed)) return;
    } while (!m_state.compare_exchange_weak(state, state + 1, std::memory_order_acq_rel));
    RingFrom(k);
    (*m_pTask)(static_cast<int>(state & kEnteredMask) + 1);
    // Both sides in one order with the caller's flag, so that one of them sees the other.
    m_nFinished.fetch_add(1);
    if (m_bCallerWaits.load()) m_done.Ring();
  }

  Worker m_workers[kMaxResampleThreads - 1];
  int m_nWorkers = 0;  // changed by the caller of a batch only
  int m_nInvited = 0;  // of the batch open now
  std::atomic<bool> m_bBusy{false};
  uint32_t m_nBatch = 0;
  const std::function<void(int)>* m_pTask = nullptr;
  alignas(64) std::atomic<uint32_t> m_state{0};
  alignas(64) std::atomic<uint32_t> m_nFinished{0};
  std::atomic<bool> m_bCallerWaits{false};
  Bell m_done;
};

// Each thread of a shared shrink must bring more than it costs. A batch costs more the
// more threads it has: every wake-up is a system call, the later ones in the tree come
// later, and the more threads, the more often the system puts two on one processor. So a
// thread's share of the source must grow with their number: n threads take a source of n
// times n quarter-megabytes or more (2 from 1 MB, 4 from 4 MB, 8 from 16 MB), which is
// where, measured on shrinks of 1 to 72 MB to a third of their sides, each count began to
// beat the one below it. Each thread also takes at least a few output rows.
constexpr unsigned long long kQuarterMegabyte = 1ull << 18;
constexpr int kRowsPerThread = 8;

std::atomic<int> g_nThreadsSet{0};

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

int RunShared(int n, const std::function<void(int)>& task) { return BandPool::Get().Run(n, task); }

int ResampleThreads() {
  // A host process shares the machine with the user's other work, so a resample takes
  // at most this many of its cores.
  static const int cores = UsableCores();
  return std::clamp(cores, 1, kMaxResampleThreads);
}

int SharedThreadsFor(unsigned long long cbSource, int nRows) {
  const int set = g_nThreadsSet;
  const int byRows = std::max(1, nRows / kRowsPerThread);
  if (set > 0) return std::min(set, byRows);
  int bySize = 1;
  while (bySize < kMaxResampleThreads &&
         cbSource >= kQuarterMegabyte * static_cast<unsigned long long>((bySize + 1) * (bySize + 1)))
    ++bySize;
  return std::min({ResampleThreads(), bySize, byRows});
}

int SetResampleThreads(int n) {
  if (n >= 0) g_nThreadsSet = std::min(n, kMaxResampleThreads);
  const int set = g_nThreadsSet;
  return set > 0 ? set : ResampleThreads();
}

int EmptyDispatch(int n) { return BandPool::Get().EmptyDispatch(n); }

}  // namespace q32
