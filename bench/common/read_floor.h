// The memory floor of the benchmarks: the fastest read of a buffer that this machine does
// in the benchmarks' build, on one thread and on a team of threads that spins before the
// read, so that a floor on n threads measures memory, not wake-ups. A read finds the
// buffer as the task before it left it, as every task of interleaved rounds does: read
// again at once by the same threads, the part that stayed in their caches comes back
// much faster (a 72 MB buffer on 4 threads: 0.2 ms against 0.5), so no read is made
// just before the timed one.
//
// The read loops, each over the whole buffer once, unaligned, tried on a 72 MB buffer:
// one running SSE2 sum of bytes (the floor before); four running AVX2 sums, unrolled; four
// running ORs of AVX2 loads, unrolled; four running ORs of AVX-512 loads, unrolled. An OR
// is the least work that uses every byte, and four running values keep four loads in
// flight without waiting on one another. Software prefetching, aligned loads and eight
// running values were tried too and were no faster than these (the AVX2 ORs with a
// prefetch 1 KB ahead were slower), so they are not kept.
#pragma once
#include <windows.h>

#include <immintrin.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "common/timing.h"

namespace bench {

// A value that depends on every byte of p[0, n).
using ReadFn = uint64_t (*)(const uint8_t* p, size_t n);

namespace read_loops {

inline uint64_t Tail(const uint8_t* p, size_t i, size_t n, uint64_t v) {
  for (; i < n; ++i) v += p[i];
  return v;
}

inline uint64_t Sse2Sum(const uint8_t* p, size_t n) {
  __m128i acc = _mm_setzero_si128();
  const __m128i zero = _mm_setzero_si128();
  size_t i = 0;
  for (; i + 16 <= n; i += 16)
    acc = _mm_add_epi64(acc, _mm_sad_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)), zero));
  uint64_t parts[2];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(parts), acc);
  return Tail(p, i, n, parts[0] + parts[1]);
}

[[gnu::target("avx2")]] inline uint64_t Avx2FourSums(const uint8_t* p, size_t n) {
  const __m256i zero = _mm256_setzero_si256();
  __m256i a = zero, b = zero, c = zero, d = zero;
  size_t i = 0;
  for (; i + 128 <= n; i += 128) {
    const __m256i* q = reinterpret_cast<const __m256i*>(p + i);
    a = _mm256_add_epi64(a, _mm256_sad_epu8(_mm256_loadu_si256(q), zero));
    b = _mm256_add_epi64(b, _mm256_sad_epu8(_mm256_loadu_si256(q + 1), zero));
    c = _mm256_add_epi64(c, _mm256_sad_epu8(_mm256_loadu_si256(q + 2), zero));
    d = _mm256_add_epi64(d, _mm256_sad_epu8(_mm256_loadu_si256(q + 3), zero));
  }
  uint64_t parts[4];
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(parts), _mm256_add_epi64(_mm256_add_epi64(a, b), _mm256_add_epi64(c, d)));
  return Tail(p, i, n, parts[0] + parts[1] + parts[2] + parts[3]);
}

[[gnu::target("avx2")]] inline uint64_t Avx2FourOrs(const uint8_t* p, size_t n) {
  __m256i a = _mm256_setzero_si256(), b = a, c = a, d = a;
  size_t i = 0;
  for (; i + 128 <= n; i += 128) {
    const __m256i* q = reinterpret_cast<const __m256i*>(p + i);
    a = _mm256_or_si256(a, _mm256_loadu_si256(q));
    b = _mm256_or_si256(b, _mm256_loadu_si256(q + 1));
    c = _mm256_or_si256(c, _mm256_loadu_si256(q + 2));
    d = _mm256_or_si256(d, _mm256_loadu_si256(q + 3));
  }
  uint64_t parts[4];
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(parts), _mm256_or_si256(_mm256_or_si256(a, b), _mm256_or_si256(c, d)));
  return Tail(p, i, n, parts[0] | parts[1] | parts[2] | parts[3]);
}

[[gnu::target("avx512f,avx512bw")]] inline uint64_t Avx512FourOrs(const uint8_t* p, size_t n) {
  __m512i a = _mm512_setzero_si512(), b = a, c = a, d = a;
  size_t i = 0;
  for (; i + 256 <= n; i += 256) {
    a = _mm512_or_si512(a, _mm512_loadu_si512(p + i));
    b = _mm512_or_si512(b, _mm512_loadu_si512(p + i + 64));
    c = _mm512_or_si512(c, _mm512_loadu_si512(p + i + 128));
    d = _mm512_or_si512(d, _mm512_loadu_si512(p + i + 192));
  }
  uint64_t parts[8];
  _mm512_storeu_si512(parts, _mm512_or_si512(_mm512_or_si512(a, b), _mm512_or_si512(c, d)));
  uint64_t v = 0;
  for (uint64_t part : parts) v |= part;
  return Tail(p, i, n, v);
}

}  // namespace read_loops

struct ReadLoop {
  const char* pszName;  // a word, for figure names
  const char* pszLabel;
  ReadFn pfn;
};

// Every loop this processor and its system run (the checks include the system's saving
// of the wide registers), the floor before first.
inline std::vector<ReadLoop> ReadLoops() {
  __builtin_cpu_init();
  std::vector<ReadLoop> loops = {{"sse2_sum", "SSE2, one running sum (the floor before)", read_loops::Sse2Sum}};
  if (__builtin_cpu_supports("avx2")) {
    loops.push_back({"avx2_sums", "AVX2, four running sums, unrolled", read_loops::Avx2FourSums});
    loops.push_back({"avx2_ors", "AVX2, four running ORs, unrolled", read_loops::Avx2FourOrs});
  }
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw"))
    loops.push_back({"avx512_ors", "AVX-512, four running ORs, unrolled", read_loops::Avx512FourOrs});
  return loops;
}

// The fastest loop of five interleaved rounds of every loop over p[0, n) on one thread,
// after one untimed: the loop for the floors on more than one thread.
inline ReadLoop FastestReadLoop(const std::vector<ReadLoop>& loops, const uint8_t* p, size_t n) {
  std::vector<std::function<bool()>> tasks;
  volatile uint64_t sink = 0;
  for (const ReadLoop& loop : loops) {
    tasks.push_back([&sink, &loop, p, n] {
      sink = sink + loop.pfn(p, n);
      return true;
    });
  }
  std::vector<std::vector<double>> t;
  TimeRounds(5, tasks, &t);
  size_t best = 0;
  for (size_t i = 1; i < loops.size(); ++i)
    if (Median(t[i]) < Median(t[best])) best = i;
  return loops[best];
}

// Threads kept for a benchmark's run. Between Wake and Rest they spin on the next round
// (with a pause), so that a timed Run pays no wake-up; at rest they sleep, so that they
// take no processor from whatever is timed between their rounds.
class SpinningTeam {
 public:
  explicit SpinningTeam(int n) : m_n(n < 1 ? 1 : n) {
    for (int k = 1; k < m_n; ++k) m_threads.emplace_back(&SpinningTeam::Work, this, k);
  }
  ~SpinningTeam() {
    m_bQuit.store(true);
    m_bAwake.store(true);
    WakeAll();
    for (std::thread& t : m_threads) t.join();
  }
  SpinningTeam(const SpinningTeam&) = delete;
  SpinningTeam& operator=(const SpinningTeam&) = delete;

  int Size() const { return m_n; }

  // Returns when every thread has spun for a millisecond, which gives the system the
  // time to move threads it woke onto one processor to processors of their own.
  void Wake() {
    m_bAwake.store(true);
    WakeAll();
    while (m_nSpinning.load() < m_n - 1) _mm_pause();
    for (const double t0 = NowMs(); NowMs() - t0 < 1;) _mm_pause();
  }

  // The threads sleep from their next look on.
  void Rest() { m_bAwake.store(false); }

  // job(k) for k = 0 .. Size() - 1, k = 0 on the caller's thread; returns when all are
  // done, or with finished given, as soon as finished() holds after the caller's part:
  // the threads still in job then end it later, so the job keeps what it needs alive
  // itself (it is kept until the next Run, which waits for them). Wake first, or the
  // wake-up is part of it.
  void Run(std::function<void(int)> job, const std::function<bool()>& finished = {}) {
    if (!m_bAwake.load()) Wake();
    while (m_nSpinning.load() < m_n - 1) _mm_pause();
    m_job = std::move(job);
    m_nDone.store(0);
    m_nRound.fetch_add(1);
    m_job(0);
    while (finished ? !finished() : m_nDone.load() < m_n - 1) _mm_pause();
  }

 private:
  void WakeAll() {
    AcquireSRWLockExclusive(&m_lock);
    ReleaseSRWLockExclusive(&m_lock);
    WakeAllConditionVariable(&m_cv);
  }

  void Work(int k) {
    uint32_t seen = m_nRound.load();
    for (;;) {
      if (!m_bAwake.load()) {
        AcquireSRWLockExclusive(&m_lock);
        while (!m_bAwake.load()) SleepConditionVariableSRW(&m_cv, &m_lock, INFINITE, 0);
        ReleaseSRWLockExclusive(&m_lock);
      }
      if (m_bQuit.load()) return;
      m_nSpinning.fetch_add(1);
      while (m_nRound.load() == seen && m_bAwake.load() && !m_bQuit.load()) _mm_pause();
      m_nSpinning.fetch_sub(1);
      if (m_bQuit.load()) return;
      if (m_nRound.load() == seen) continue;
      seen = m_nRound.load();
      m_job(k);
      m_nDone.fetch_add(1);
    }
  }

  int m_n;
  std::vector<std::thread> m_threads;
  SRWLOCK m_lock = SRWLOCK_INIT;
  CONDITION_VARIABLE m_cv = CONDITION_VARIABLE_INIT;
  std::atomic<bool> m_bAwake{false}, m_bQuit{false};
  std::atomic<int> m_nSpinning{0};
  std::function<void(int)> m_job;
  alignas(64) std::atomic<uint32_t> m_nRound{0};
  alignas(64) std::atomic<int> m_nDone{0};
};

// One read of p[0, n) shared by the team, in pieces of kReadPiece bytes that the threads
// take in turn. The system may take a thread's processor away from it for a time slice
// (3 ms here) in the middle of a piece, which would hold up the read for that long: a
// thread that finds no piece left reads again a piece that is taken and not yet done, and
// the read ends when every piece is done by one thread or another. The value is the same
// whoever read each piece.
constexpr size_t kReadPiece = 1 << 20;

inline uint64_t ReadOnce(SpinningTeam& team, ReadFn read, const uint8_t* p, size_t n) {
  struct Read {
    std::atomic<size_t> next{0}, left;
    std::vector<std::atomic<bool>> done;  // a piece's value is in
    std::vector<uint64_t> values;
    explicit Read(size_t pieces) : left(pieces), done(pieces), values(pieces) {}
  };
  const size_t pieces = (n + kReadPiece - 1) / kReadPiece;
  auto state = std::make_shared<Read>(pieces);
  team.Run(
      [state, read, p, n, pieces](int) {
        Read& r = *state;
        const auto readPiece = [&](size_t i) {
          const size_t from = i * kReadPiece;
          const uint64_t v = read(p + from, std::min(kReadPiece, n - from));
          // Every reader of a piece finds the same value; the first to finish gives it.
          bool none = false;
          if (r.done[i].compare_exchange_strong(none, true)) {
            r.values[i] = v;
            r.left.fetch_sub(1);
          }
        };
        for (size_t i; (i = r.next.fetch_add(1)) < pieces;) readPiece(i);
        for (size_t i = 0; i < pieces && r.left.load() > 0; ++i)
          if (!r.done[i].load()) readPiece(i);
      },
      [&] { return state->left.load() == 0; });
  uint64_t total = 0;
  for (uint64_t v : state->values) total += v;
  return total;
}

}  // namespace bench
