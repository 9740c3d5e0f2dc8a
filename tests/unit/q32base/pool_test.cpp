// The resampler's pool of threads: a dispatch reaches every thread asked for, whether the
// workers are still spinning from the batch before or have gone to sleep, and shrinks made
// from several threads at once (one of them on the pool, the others alone while it is
// busy) each give the bytes of one thread.
#include <memory>
#include <thread>
#include <vector>

#include "q32test.h"

using q32t::BufferTest;
using q32t::Image;
using support::TestBuffer;

namespace {

Image Shrunk(HBUF32 src, int w, int h) {
  SIZE size = {w, h};
  TestBuffer out;
  if (!q32BufferResampleEx(&size, src, out.out(), 0, nullptr, 2) || !out.get()) return Image();
  return q32t::ImageFrom(out.get());
}

}  // namespace

// Back to back (the workers find the next batch while they spin), after a pause longer
// than their spin (they sleep and must be woken), and with fewer threads than the batch
// before (the workers left out must not hold up a later batch). A lost wake-up hangs.
TEST_F(BufferTest, APoolDispatchReachesEveryThreadAskedFor) {
  for (int pauseMs : {0, 2}) {
    for (int n : {8, 2, 5, 1, 8, 3}) {
      SCOPED_TRACE(testing::Message() << n << " threads, " << pauseMs << " ms between");
      for (int i = 0; i < 20; ++i) {
        if (pauseMs) Sleep(pauseMs);
        ASSERT_EQ(q32TestPoolDispatch(n), n);
      }
    }
  }
}

// Four callers at once, each shrinking its own source on four threads again and again:
// whichever has the pool shares it, the others run alone, and none waits on another's
// batch or takes its rows.
TEST_F(BufferTest, ShrinksFromSeveralThreadsAtOnceEachGiveTheOneThreadBytes) {
  struct Case {
    int W, H, w, h;
  } cases[] = {{1531, 1021, 997, 331}, {2003, 1999, 1920, 1080}, {1709, 3001, 1709, 1013}, {2999, 1999, 160, 93}};
  std::vector<Image> sources, singles;
  std::vector<std::unique_ptr<TestBuffer>> buffers;
  q32TestResampleThreads(1);
  for (const Case& c : cases) {
    sources.push_back(q32t::RandomImage(c.W, c.H, 3, c.W + c.H));
    buffers.push_back(std::make_unique<TestBuffer>(q32t::BufferFrom(sources.back(), 24)));
    singles.push_back(Shrunk(buffers.back()->get(), c.w, c.h));
    ASSERT_EQ(singles.back().px.size(), static_cast<size_t>(c.w) * c.h * 3);
  }
  ASSERT_EQ(q32TestResampleThreads(4), 4);
  std::vector<int> mismatches(std::size(cases), 0);
  std::vector<std::thread> callers;
  for (size_t k = 0; k < std::size(cases); ++k) {
    callers.emplace_back([&, k] {
      for (int i = 0; i < 12; ++i)
        mismatches[k] += Shrunk(buffers[k]->get(), cases[k].w, cases[k].h).px != singles[k].px;
    });
  }
  for (std::thread& t : callers) t.join();
  for (size_t k = 0; k < std::size(cases); ++k) EXPECT_EQ(mismatches[k], 0) << "caller " << k;
}
