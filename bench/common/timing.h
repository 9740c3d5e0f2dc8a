// Timing for the benchmark programs: a millisecond clock, medians and the spread of a
// set of runs, repeated timed calls after untimed warm-up calls, interleaved rounds of
// several tasks, and the lines that the run scripts read.
#pragma once
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace bench {

// Milliseconds from the performance counter.
inline double NowMs() {
  static const LARGE_INTEGER freq = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f;
  }();
  LARGE_INTEGER t;
  QueryPerformanceCounter(&t);
  return 1000.0 * static_cast<double>(t.QuadPart) / static_cast<double>(freq.QuadPart);
}

// The middle value; for an even count the mean of the two middle ones. 0 for none.
inline double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

struct Figures {
  double median, low, high;
};

inline Figures Summarise(const std::vector<double>& v) {
  if (v.empty()) return {0, 0, 0};
  const auto [low, high] = std::minmax_element(v.begin(), v.end());
  return {Median(v), *low, *high};
}

// Calls run nWarmUp times untimed (first file writes, page faults, code loaded on first
// use), then nRepeats times, appending each call's milliseconds to *pTimes; prepare, when
// given, runs untimed before every call. False as soon as a call returns false.
template <typename Run, typename Prepare>
bool TimeRuns(int nWarmUp, int nRepeats, Run run, Prepare prepare, std::vector<double>* pTimes) {
  for (int i = -nWarmUp; i < nRepeats; ++i) {
    prepare();
    const double t0 = NowMs();
    if (!run()) return false;
    const double t1 = NowMs();
    if (i >= 0) pTimes->push_back(t1 - t0);
  }
  return true;
}

template <typename Run>
bool TimeRuns(int nWarmUp, int nRepeats, Run run, std::vector<double>* pTimes) {
  return TimeRuns(nWarmUp, nRepeats, run, [] {}, pTimes);
}

// One task of interleaved rounds: run is timed; before and after, when given, run untimed
// around it (a team woken before its read and sent to rest after it). A task that times
// itself gives timed instead of run: it returns its milliseconds, negative when it fails.
struct Task {
  std::function<bool()> run;
  std::function<void()> before, after;
  std::function<double()> timed;
};

// Runs every task once per round, in turn, after one untimed round; (*pTimes)[i] receives
// task i's milliseconds. Interleaving puts the machine's changing load on all alike.
// False as soon as a task returns false, with its index in *pnFailed when given.
inline bool TimeRounds(int nRounds, const std::vector<Task>& tasks, std::vector<std::vector<double>>* pTimes,
                       size_t* pnFailed = nullptr) {
  pTimes->assign(tasks.size(), {});
  for (int r = -1; r < nRounds; ++r) {
    for (size_t i = 0; i < tasks.size(); ++i) {
      const Task& task = tasks[i];
      if (task.before) task.before();
      double ms = -1;
      if (task.timed) {
        ms = task.timed();
      } else {
        const double t0 = NowMs();
        const bool ok = task.run();
        if (ok) ms = NowMs() - t0;
      }
      if (task.after) task.after();
      if (ms < 0) {
        if (pnFailed) *pnFailed = i;
        return false;
      }
      if (r >= 0) (*pTimes)[i].push_back(ms);
    }
  }
  return true;
}

inline bool TimeRounds(int nRounds, const std::vector<std::function<bool()>>& runs,
                       std::vector<std::vector<double>>* pTimes, size_t* pnFailed = nullptr) {
  std::vector<Task> tasks;
  for (const std::function<bool()>& run : runs) tasks.push_back({run, {}, {}, {}});
  return TimeRounds(nRounds, tasks, pTimes, pnFailed);
}

// "FIGURE name median_ms" and "TIMES name ms..." (every run, so that a script can pool
// several passes of a program).
inline void PrintFigure(const char* pszName, const std::vector<double>& ms) {
  std::printf("FIGURE %s %.3f\nTIMES %s", pszName, Median(ms), pszName);
  for (double v : ms) std::printf(" %.3f", v);
  std::printf("\n");
}

}  // namespace bench
