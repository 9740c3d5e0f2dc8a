// Times q32BufferResampleEx on buffers already in memory, in one process; the run script
// times Pillow and libvips on the very same pixels (written here as PPM files).
//   --part shrink   6000 × 4000 to 1920 × 1080 and to 160 × 93 on each thread count of
//                   --threads, in one set of interleaved rounds with the memory floors
//                   (every read loop on one thread, the fastest on a spinning team of each
//                   thread count) and an empty dispatch on the library's pool; outputs
//                   checked equal across thread counts, the library's own choice and the
//                   SSE2 loops.
//   --part enlarge  1000 × 1000 to 1920 × 1080, beside stb_image_resize's Catmull-Rom (the
//                   filter used before), with the largest difference between the two.
//   --part sweep    sources of 1 to 100 MP to 1920 × 1080: each friendly size (sides that
//                   share large factors with the screen) beside awkward ones of about the
//                   same area (primes, coprime sides, sizes whose totals pass 2^23), each
//                   group in interleaved rounds, on one thread and on the library's; the
//                   time per output pixel and each awkward size's ratio to its neighbour.
//   --part accuracy ours and each NAME of --compare (DIR/NAME_1920x1080.ppm and
//                   DIR/NAME_160x93.ppm) against an exact area average in doubles.
// Prints min, median and max in milliseconds, "FIGURE name median_ms" and "TIMES name
// ms..." lines (every run, so that the script can pool several passes).
//   q32base_bench [--part P] [--reps N] [--threads 1,4,0] [--dir DIR] [--compare NAME]...
//   (0 in --threads: the library's own count; DIR receives source.ppm, small.ppm and our
//   shrinks as ours_WxH.ppm)
#include "common/read_floor.h"
#include "common/timing.h"
#include "q32base.h"
#include "q32base_testing.h"
#include "stb_ref.h"

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// A smooth picture with fine texture, so that no shortcut on flat data could flatter
// the figures: gradients plus a cheap hash noise.
void PaintPhoto(uint8_t* p, int W, int H) {
  for (int y = 0; y < H; ++y) {
    for (int x = 0; x < W; ++x, p += 3) {
      uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u;
      h = (h ^ (h >> 13)) * 1274126177u;
      const int n = static_cast<int>((h >> 24) & 31) - 16;
      p[0] = static_cast<uint8_t>(std::clamp(x * 255 / W + n, 0, 255));
      p[1] = static_cast<uint8_t>(std::clamp(y * 255 / H + n, 0, 255));
      p[2] = static_cast<uint8_t>(std::clamp(((x + y) / 40) % 256 + n, 0, 255));
    }
  }
}

bool WritePpm(const std::string& path, const uint8_t* p, int W, int H) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  std::fprintf(f, "P6\n%d %d\n255\n", W, H);
  const size_t n = static_cast<size_t>(W) * H * 3;
  const bool ok = std::fwrite(p, 1, n, f) == n;
  return std::fclose(f) == 0 && ok;
}

void Report(const std::string& name, const std::string& what, const std::vector<double>& ms) {
  const bench::Figures f = bench::Summarise(ms);
  std::printf("%-58s min %7.2f  median %7.2f  max %7.2f ms  (%zu runs)\n", what.c_str(), f.low, f.median,
              f.high, ms.size());
  bench::PrintFigure(name.c_str(), ms);
}

class Buffer {
 public:
  Buffer(int W, int H) : m_W(W), m_H(H) {
    if (!buf32Alloc(&m_h, 24, W, H, 0, 0) || !m_h) {
      std::fprintf(stderr, "no memory for %d x %d\n", W, H);
      std::exit(1);
    }
    buf32Lock(m_h, BUFLOCK_ADDRESS, &m_p);
    PaintPhoto(m_p, W, H);
  }
  ~Buffer() {
    buf32Unlock(m_h);
    spyBuf32FreeRel(m_h);
  }
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;
  HBUF32 get() const { return m_h; }
  uint8_t* pixels() const { return m_p; }
  size_t bytes() const { return static_cast<size_t>(m_W) * m_H * 3; }
  int W() const { return m_W; }
  int H() const { return m_H; }

 private:
  int m_W, m_H;
  HBUF32 m_h = 0;
  BYTE* m_p = nullptr;
};

// One resample, its output released; false when it fails.
bool ResampleOnce(HBUF32 src, int w, int h) {
  SIZE size = {w, h};
  HBUF32 out = 0;
  const int ok = q32BufferResampleEx(&size, src, &out, 0, nullptr, 2);
  spyBuf32FreeRel(out);
  return ok != 0;
}

// The resampled pixels of one call, as bytes; empty when it fails.
std::vector<uint8_t> ResampledBytes(HBUF32 src, int w, int h) {
  SIZE size = {w, h};
  HBUF32 out = 0;
  std::vector<uint8_t> bytes;
  if (q32BufferResampleEx(&size, src, &out, 0, nullptr, 2) && out) {
    BYTE* p = nullptr;
    buf32Lock(out, BUFLOCK_ADDRESS, &p);
    bytes.assign(p, p + static_cast<size_t>(w) * h * 3);
    buf32Unlock(out);
  }
  spyBuf32FreeRel(out);
  return bytes;
}

std::string Size(int w, int h) { return std::to_string(w) + "x" + std::to_string(h); }

// Interleaved rounds of the tasks (bench::TimeRounds); a failing call ends the program.
void Rounds(int rounds, const std::vector<std::function<bool()>>& tasks, std::vector<std::vector<double>>* times) {
  if (!bench::TimeRounds(rounds, tasks, times)) {
    std::fprintf(stderr, "call failed\n");
    std::exit(1);
  }
}

int Threads(int n) { return n > 0 ? n : q32TestResampleThreads(0); }

// In one set of interleaved rounds: every read loop on one thread (the one-thread floor is
// the fastest of them in this pass), the fastest loop on a spinning team of each thread
// count, an empty dispatch on the library's pool for each, and the two shrinks on each
// thread count.
void PartShrink(int reps, const std::vector<int>& threadCounts, const std::string& dir) {
  const int W = 6000, H = 4000;
  Buffer src(W, H);
  if (!dir.empty() && !WritePpm(dir + "\\source.ppm", src.pixels(), W, H)) std::exit(1);
  std::printf("source: %d x %d, 24 bits (%.0f MB)\n", W, H, static_cast<double>(src.bytes()) / 1e6);
  const struct {
    int w, h;
  } outs[] = {{1920, 1080}, {160, 93}};
  // The same bytes on every thread count and on the SSE2 loops.
  for (const auto& o : outs) {
    q32TestResampleThreads(1);
    const std::vector<uint8_t> single = ResampledBytes(src.get(), o.w, o.h);
    bool same = !single.empty();
    for (int n : threadCounts) {
      q32TestResampleThreads(n);
      same = same && ResampledBytes(src.get(), o.w, o.h) == single;
    }
    q32TestResampleThreads(0);
    same = same && ResampledBytes(src.get(), o.w, o.h) == single;
    const int faster = q32TestResampleSse2Only(1);
    same = same && ResampledBytes(src.get(), o.w, o.h) == single;
    q32TestResampleSse2Only(0);
    std::printf("  to %s: every thread count, the library's own choice%s give the same bytes: %s\n",
                Size(o.w, o.h).c_str(), faster ? " and the SSE2 loops" : "", same ? "yes" : "NO");
    if (!same) std::exit(1);
    if (!dir.empty() && !WritePpm(dir + "\\ours_" + Size(o.w, o.h) + ".ppm", single.data(), o.w, o.h)) std::exit(1);
  }

  const std::vector<bench::ReadLoop> loops = bench::ReadLoops();
  const bench::ReadLoop fastest = bench::FastestReadLoop(loops, src.pixels(), src.bytes());
  std::printf("read loops: ");
  for (const bench::ReadLoop& loop : loops) std::printf("%s%s", &loop == &loops[0] ? "" : "; ", loop.pszLabel);
  std::printf("\n  on more than one thread: %s (the fastest of five rounds on one)\n", fastest.pszLabel);

  volatile uint64_t sink = 0;
  std::vector<bench::Task> tasks;
  std::vector<std::string> names, labels;
  const auto add = [&](const std::string& name, const std::string& label, bench::Task task) {
    names.push_back(name);
    labels.push_back(label);
    tasks.push_back(std::move(task));
  };
  for (const bench::ReadLoop& loop : loops) {
    add(std::string("read_") + loop.pszName + "_t1", std::string("one read of the source, 1 thread: ") + loop.pszLabel,
        {[&] {
           sink = sink + loop.pfn(src.pixels(), src.bytes());
           return true;
         }, {}, {}, {}});
  }
  std::vector<std::unique_ptr<bench::SpinningTeam>> teams;
  for (int n : threadCounts) {
    if (n < 2) continue;
    teams.push_back(std::make_unique<bench::SpinningTeam>(n));
    bench::SpinningTeam& team = *teams.back();
    const std::string tag = "_t" + std::to_string(n);
    add("read_floor" + tag, "memory floor: one read of the source, a spinning team of " + std::to_string(n),
        {[&] {
           sink = sink + bench::ReadOnce(team, fastest.pfn, src.pixels(), src.bytes());
           return true;
         },
         [&] { team.Wake(); }, [&] { team.Rest(); }, {}});
    add("dispatch" + tag, "empty dispatch on the library's pool, " + std::to_string(n) + " threads",
        {[n] { return q32TestPoolDispatch(n) == n; }, {}, {}, {}});
  }
  for (int n : threadCounts) {
    for (const auto& o : outs) {
      const int w = o.w, h = o.h;
      add("resample_" + Size(w, h) + "_t" + std::to_string(n),
          "6000x4000 to " + Size(w, h) + ", " + std::to_string(n) + " thread" + (n > 1 ? "s" : ""),
          {[&src, n, w, h] {
             q32TestResampleThreads(n);
             return ResampleOnce(src.get(), w, h);
           }, {}, {}, {}});
    }
  }
  std::vector<std::vector<double>> t;
  size_t nFailed = 0;
  if (!bench::TimeRounds(reps, tasks, &t, &nFailed)) {
    std::fprintf(stderr, "%s failed\n", labels[nFailed].c_str());
    std::exit(1);
  }
  q32TestResampleThreads(0);
  for (size_t i = 0; i < tasks.size(); ++i) Report(names[i], labels[i], t[i]);
  // The one-thread floor: the fastest loop of this pass.
  size_t best = 0;
  for (size_t i = 1; i < loops.size(); ++i)
    if (bench::Median(t[i]) < bench::Median(t[best])) best = i;
  std::printf("memory floor, 1 thread: %s\n", loops[best].pszLabel);
  bench::PrintFigure("read_floor_t1", t[best]);
  const auto median = [&](const std::string& name) {
    for (size_t i = 0; i < names.size(); ++i)
      if (names[i] == name) return bench::Median(t[i]);
    return bench::Median(t[best]);
  };
  for (int n : threadCounts) {
    const std::string tag = "_t" + std::to_string(n);
    const double floor = median("read_floor" + tag);
    std::printf("  %d thread%s / floor: to 1920x1080 %.2f, to 160x93 %.2f\n", n, n > 1 ? "s" : "",
                median("resample_1920x1080" + tag) / floor, median("resample_160x93" + tag) / floor);
  }
}

// An exact area average in doubles, rounded to nearest: each output pixel's coverage of
// every source pixel under it, weights summing to one, vertical first.
std::vector<uint8_t> FloatAreaAverage(const uint8_t* p, int W, int H, int w, int h) {
  const auto weights = [](int nSrc, int nDst, int j, std::vector<std::pair<int, double>>* pOut) {
    pOut->clear();
    const double scale = static_cast<double>(nSrc) / nDst, lo = j * scale, hi = (j + 1) * scale;
    for (int i = static_cast<int>(lo); i < nSrc && i < hi; ++i) {
      const double cover = std::min<double>(i + 1, hi) - std::max<double>(i, lo);
      if (cover > 0) pOut->push_back({i, cover / scale});
    }
  };
  std::vector<double> rows(static_cast<size_t>(W) * 3);
  std::vector<uint8_t> out(static_cast<size_t>(w) * h * 3);
  std::vector<std::pair<int, double>> wy, wx;
  std::vector<std::vector<std::pair<int, double>>> across(static_cast<size_t>(w));
  for (int x = 0; x < w; ++x) weights(W, w, x, &across[static_cast<size_t>(x)]);
  for (int y = 0; y < h; ++y) {
    weights(H, h, y, &wy);
    std::fill(rows.begin(), rows.end(), 0.0);
    for (const auto& [sy, f] : wy) {
      const uint8_t* row = p + static_cast<size_t>(sy) * W * 3;
      for (size_t i = 0; i < rows.size(); ++i) rows[i] += f * row[i];
    }
    for (int x = 0; x < w; ++x) {
      for (int c = 0; c < 3; ++c) {
        double v = 0;
        for (const auto& [sx, f] : across[static_cast<size_t>(x)]) v += f * rows[static_cast<size_t>(sx) * 3 + c];
        out[(static_cast<size_t>(y) * w + x) * 3 + c] = static_cast<uint8_t>(std::floor(v + 0.5));
      }
    }
  }
  return out;
}

bool ReadPpm(const std::string& path, int w, int h, std::vector<uint8_t>* pBytes) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  int W = 0, H = 0, maxval = 0;
  const bool head = std::fscanf(f, "P6 %d %d %d", &W, &H, &maxval) == 3 && std::fgetc(f) != EOF;
  pBytes->resize(static_cast<size_t>(w) * h * 3);
  const bool ok = head && W == w && H == h && maxval == 255 && std::fread(pBytes->data(), 1, pBytes->size(), f) == pBytes->size();
  std::fclose(f);
  return ok;
}

// Ours and the images in DIR that the run script names against an exact area average in
// doubles of the same source: the largest difference and the share of bytes that differ.
void PartAccuracy(const std::string& dir, const std::vector<std::string>& others) {
  const int W = 6000, H = 4000;
  Buffer src(W, H);
  for (const auto& [w, h] : {std::pair{1920, 1080}, std::pair{160, 93}}) {
    const std::vector<uint8_t> exact = FloatAreaAverage(src.pixels(), W, H, w, h);
    std::vector<std::pair<std::string, std::vector<uint8_t>>> images = {{"q32Base", ResampledBytes(src.get(), w, h)}};
    for (const std::string& name : others) {
      std::vector<uint8_t> bytes;
      if (!ReadPpm(dir + "\\" + name + "_" + Size(w, h) + ".ppm", w, h, &bytes)) {
        std::fprintf(stderr, "cannot read %s's %s\n", name.c_str(), Size(w, h).c_str());
        std::exit(1);
      }
      images.push_back({name, bytes});
    }
    for (const auto& [name, bytes] : images) {
      int largest = 0;
      size_t differ = 0;
      for (size_t i = 0; i < exact.size(); ++i) {
        const int d = std::abs(static_cast<int>(bytes[i]) - exact[i]);
        largest = std::max(largest, d);
        differ += d != 0;
      }
      std::printf("to %s, %s against the exact area average in doubles: largest difference %d, in %.3f %% of bytes\n",
                  Size(w, h).c_str(), name.c_str(), largest, 100.0 * static_cast<double>(differ) / static_cast<double>(exact.size()));
      std::printf("ACCURACY %s_%s %d %.4f\n", name.c_str(), Size(w, h).c_str(), largest, 100.0 * static_cast<double>(differ) / static_cast<double>(exact.size()));
    }
  }
}

void PartEnlarge(int reps, const std::string& dir) {
  const int W = 1000, H = 1000, w = 1920, h = 1080;
  Buffer src(W, H);
  if (!dir.empty() && !WritePpm(dir + "\\small.ppm", src.pixels(), W, H)) std::exit(1);
  std::vector<uint8_t> stb(static_cast<size_t>(w) * h * 3);
  std::vector<std::vector<double>> t;
  Rounds(reps, {[&] { return ResampleOnce(src.get(), w, h); }, [&] { return StbCatmullRom(src.pixels(), W, H, stb.data(), w, h); }}, &t);
  Report("enlarge_" + Size(w, h), "1000x1000 to 1920x1080 (q32BufferResampleEx; growing runs on the caller's thread)", t[0]);
  Report("stb_catmullrom_" + Size(w, h), "1000x1000 to 1920x1080 (stb_image_resize Catmull-Rom)", t[1]);
  const std::vector<uint8_t> ours = ResampledBytes(src.get(), w, h);
  int maxDiff = 0;
  size_t nDiff = 0;
  for (size_t i = 0; i < stb.size() && i < ours.size(); ++i) {
    const int d = std::abs(static_cast<int>(ours[i]) - stb[i]);
    maxDiff = std::max(maxDiff, d);
    nDiff += d != 0;
  }
  std::printf("  largest difference from stb's Catmull-Rom: %d (%zu of %zu bytes differ)\n", maxDiff, nDiff, stb.size());
  if (!dir.empty() && (!WritePpm(dir + "\\enlarged_ours.ppm", ours.data(), w, h) ||
                       !WritePpm(dir + "\\enlarged_stb.ppm", stb.data(), w, h))) {
    std::exit(1);
  }
}

// Groups of about one area: the friendly size first, then awkward ones beside it.
struct SweepSize {
  int W, H;
};
const std::vector<std::vector<SweepSize>> kSweep = {
    {{1200, 800}, {1201, 797}},
    {{1800, 1200}, {1801, 1201}},
    {{2400, 1600}, {2399, 1601}},
    {{3000, 2000}, {3001, 2003}},
    {{3456, 2304}, {3457, 2459}, {3461, 2309}},
    {{4320, 2880}, {4001, 3001}, {4327, 2879}},
    {{4800, 3200}, {4801, 3203}},
    {{6000, 4000}, {6007, 4001}, {5999, 3999}},
    {{6960, 4640}, {6961, 4639}},
    {{8640, 5760}, {8669, 5779}, {8641, 5763}},
    {{9600, 6400}, {9601, 6397}},
    {{10800, 7200}, {10799, 7207}},
    {{12240, 8160}, {12241, 8161}},
};

void PartSweep(int reps) {
  const int w = 1920, h = 1080;
  const double outPixels = static_cast<double>(w) * h;
  std::printf("-- sources to %s, interleaved within each group (%d rounds); ns per output pixel, "
              "and each awkward size / the friendly one beside it\n", Size(w, h).c_str(), reps);
  for (const std::vector<SweepSize>& group : kSweep) {
    std::vector<std::unique_ptr<Buffer>> bufs;
    for (const SweepSize& s : group) bufs.push_back(std::make_unique<Buffer>(s.W, s.H));
    for (int threads : {1, 0}) {
      q32TestResampleThreads(threads);
      std::vector<std::function<bool()>> tasks;
      for (const auto& b : bufs) {
        const HBUF32 hb = b->get();
        tasks.push_back([hb, w, h] { return ResampleOnce(hb, w, h); });
      }
      std::vector<std::vector<double>> t;
      Rounds(reps, tasks, &t);
      const double friendly = bench::Median(t[0]);
      for (size_t i = 0; i < group.size(); ++i) {
        const SweepSize& s = group[i];
        const double med = bench::Median(t[i]);
        const std::string name = "series_" + Size(s.W, s.H) + (threads ? "_1thread" : "");
        std::printf("%-12s %5.1f MP  %-9s median %7.2f ms  %6.2f ns per output pixel", Size(s.W, s.H).c_str(),
                    s.W * static_cast<double>(s.H) / 1e6, threads ? "1 thread" : "threads", med, med * 1e6 / outPixels);
        if (i == 0) {
          std::printf("  friendly%s\n", s.W < w || s.H < h ? ", grows" : "");
        } else {
          std::printf("  %.2f x %s\n", med / friendly, Size(group[0].W, group[0].H).c_str());
          std::printf("CLIFF %s %s %s %.3f\n", Size(s.W, s.H).c_str(), Size(group[0].W, group[0].H).c_str(),
                      threads ? "1thread" : "threads", med / friendly);
        }
        std::printf("FIGURE %s %.3f\n", name.c_str(), med);
      }
    }
    q32TestResampleThreads(0);
  }
}

// Sources of 1 to 72 MB shrunk to a third of each side, in interleaved rounds on 1, 2, 4
// and 8 threads and on the library's own choice by size, so that the choice can be seen
// against what each count gives.
void PartThreads(int reps) {
  const SweepSize sizes[] = {{600, 600}, {1000, 800}, {1400, 1000}, {2000, 1400}, {2800, 2000}, {4000, 2800}, {6000, 4000}};
  std::printf("-- each source to a third of its sides, %d interleaved rounds: ms on 1, 2, 4, 8 threads and the library's own choice\n", reps);
  for (const SweepSize& sz : sizes) {
    Buffer src(sz.W, sz.H);
    const int w = sz.W / 3, h = sz.H / 3;
    std::vector<std::function<bool()>> tasks;
    const int counts[] = {1, 2, 4, 8, 0};
    for (int n : counts) {
      tasks.push_back([&src, n, w, h] {
        q32TestResampleThreads(n);
        return ResampleOnce(src.get(), w, h);
      });
    }
    std::vector<std::vector<double>> t;
    Rounds(reps, tasks, &t);
    q32TestResampleThreads(0);
    std::printf("%-10s %5.1f MB:", Size(sz.W, sz.H).c_str(), static_cast<double>(src.bytes()) / 1e6);
    for (size_t i = 0; i < std::size(counts); ++i) {
      std::printf("  %s %.3f", counts[i] ? (std::to_string(counts[i]) + ":").c_str() : "own:", bench::Median(t[i]));
    }
    std::printf("\n");
    for (size_t i = 0; i < std::size(counts); ++i)
      std::printf("FIGURE threads_%s_%s %.3f\n", Size(sz.W, sz.H).c_str(), counts[i] ? std::to_string(counts[i]).c_str() : "own",
                  bench::Median(t[i]));
  }
}

std::vector<int> ParseList(const char* text) {
  std::vector<int> v;
  for (const char* p = text; *p;) {
    v.push_back(std::atoi(p));
    const char* comma = std::strchr(p, ',');
    if (!comma) break;
    p = comma + 1;
  }
  return v;
}

}  // namespace

int main(int argc, char** argv) {
  int reps = 15;
  std::string dir, part = "all";
  std::vector<int> threadCounts = {1, 4, 0};
  std::vector<std::string> others;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--reps")) reps = std::max(1, std::atoi(argv[i + 1]));
    if (!std::strcmp(argv[i], "--dir")) dir = argv[i + 1];
    if (!std::strcmp(argv[i], "--part")) part = argv[i + 1];
    if (!std::strcmp(argv[i], "--threads")) threadCounts = ParseList(argv[i + 1]);
    if (!std::strcmp(argv[i], "--compare")) others.push_back(argv[i + 1]);
  }
  // Each count once, the library's own resolved.
  for (int& n : threadCounts) n = Threads(n);
  std::sort(threadCounts.begin(), threadCounts.end());
  threadCounts.erase(std::unique(threadCounts.begin(), threadCounts.end()), threadCounts.end());
  const int faster = q32TestResampleSse2Only(0);
  std::printf("library threads: %d; loops: %s\n", q32TestResampleThreads(-1), faster ? "AVX2" : "SSE2");
  std::printf("LIBRARY_THREADS %d\n", q32TestResampleThreads(-1));
  if (part == "all" || part == "shrink") PartShrink(reps, threadCounts, dir);
  if (part == "all" || part == "enlarge") PartEnlarge(reps, dir);
  if (part == "all" || part == "sweep") PartSweep(reps);
  if (part == "all" || part == "threads") PartThreads(reps);
  if (part == "accuracy") PartAccuracy(dir, others);
  return 0;
}
