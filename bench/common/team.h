// A team of threads kept for a benchmark's whole run, so that a figure taken "on n
// threads" pays no thread start-up, as the library's own pool does not; and the memory
// floor: one read of a buffer, shared by the team.
#pragma once
#include <emmintrin.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace bench {

class Team {
 public:
  explicit Team(int n) : m_n(n < 1 ? 1 : n) {
    for (int k = 1; k < m_n; ++k) m_threads.emplace_back(&Team::Work, this, k);
  }
  ~Team() {
    {
      std::lock_guard<std::mutex> guard(m_lock);
      m_bQuit = true;
      ++m_nBatch;
    }
    m_wake.notify_all();
    for (std::thread& t : m_threads) t.join();
  }
  Team(const Team&) = delete;
  Team& operator=(const Team&) = delete;

  int Size() const { return m_n; }

  // job(k) for k = 0 .. Size() - 1, k = 0 on the caller's thread; returns when all are done.
  void Run(const std::function<void(int)>& job) {
    {
      std::lock_guard<std::mutex> guard(m_lock);
      m_pJob = &job;
      m_nPending = m_n - 1;
      ++m_nBatch;
    }
    m_wake.notify_all();
    job(0);
    std::unique_lock<std::mutex> guard(m_lock);
    m_done.wait(guard, [this] { return m_nPending == 0; });
  }

 private:
  void Work(int k) {
    uint64_t seen = 0;
    std::unique_lock<std::mutex> guard(m_lock);
    for (;;) {
      m_wake.wait(guard, [&] { return m_nBatch != seen; });
      seen = m_nBatch;
      if (m_bQuit) return;
      const std::function<void(int)>* job = m_pJob;
      guard.unlock();
      (*job)(k);
      guard.lock();
      if (--m_nPending == 0) m_done.notify_one();
    }
  }

  int m_n;
  std::vector<std::thread> m_threads;
  std::mutex m_lock;
  std::condition_variable m_wake, m_done;
  const std::function<void(int)>* m_pJob = nullptr;
  int m_nPending = 0;
  uint64_t m_nBatch = 0;
  bool m_bQuit = false;
};

// Sums every byte of p[0, n) once (SSE2): the least work that reads the whole buffer.
inline uint64_t SumBytes(const uint8_t* p, size_t n) {
  __m128i acc = _mm_setzero_si128();
  const __m128i zero = _mm_setzero_si128();
  size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    acc = _mm_add_epi64(acc, _mm_sad_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)), zero));
  }
  uint64_t parts[2];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(parts), acc);
  uint64_t sum = parts[0] + parts[1];
  for (; i < n; ++i) sum += p[i];
  return sum;
}

// The memory floor of a buffer on the team: each thread reads one band of it once.
inline uint64_t ReadOnce(Team& team, const uint8_t* p, size_t n) {
  std::vector<uint64_t> sums(static_cast<size_t>(team.Size()));
  team.Run([&](int k) {
    const size_t from = n * static_cast<size_t>(k) / team.Size() & ~static_cast<size_t>(63);
    const size_t to = k + 1 == team.Size() ? n : n * static_cast<size_t>(k + 1) / team.Size() & ~static_cast<size_t>(63);
    sums[static_cast<size_t>(k)] = SumBytes(p + from, to - from);
  });
  uint64_t total = 0;
  for (uint64_t s : sums) total += s;
  return total;
}

}  // namespace bench
