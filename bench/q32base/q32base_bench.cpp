// Times q32BufferResampleEx, in one process, on buffers already in memory; the run script
// times Pillow and libvips in process on the very same pixels (written here as PPM files).
//   - shrinking 6000 × 4000 to 1920 × 1080 and to 160 × 93, with the library's threads and
//     on one thread (the outputs must be equal byte for byte: checked here);
//   - enlarging 1000 × 1000 to 1920 × 1080, beside stb_image_resize's Catmull-Rom (the
//     filter used before), with the largest difference between the two;
//   - no cliff: 3:2 sources of 1 to 50 MP and awkward sizes beside them, each resampled to
//     1920 × 1080, time per source pixel;
//   - one SSE2 read of the 6000 × 4000 source and a full buf32MergeBuf, for scale.
// Prints min, median and max of each in milliseconds, and "FIGURE name median_ms" lines
// for the run script.
//   q32base_bench [--reps N] [--dir DIR]   (DIR: where source.ppm, small.ppm and the
//                                           enlarged results go)
#include "common/timing.h"
#include "q32base.h"
#include "q32base_testing.h"
#include "stb_ref.h"

#include <emmintrin.h>
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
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

// Sums every byte once (SSE2): the cost of a single pass over the source.
uint64_t ReadOnce(const uint8_t* p, size_t n) {
  __m128i acc = _mm_setzero_si128();
  const __m128i zero = _mm_setzero_si128();
  size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    acc = _mm_add_epi64(acc, _mm_sad_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)), zero));
  }
  uint64_t parts[2];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(parts), acc);
  return parts[0] + parts[1];
}

void Report(const std::string& name, const std::string& what, const std::vector<double>& ms) {
  const bench::Figures f = bench::Summarise(ms);
  std::printf("%-52s min %7.1f  median %7.1f  max %7.1f ms  (%zu runs)\n", what.c_str(), f.low,
              f.median, f.high, ms.size());
  std::printf("FIGURE %s %.3f\n", name.c_str(), f.median);
}

// One warm-up call (page faults and caches), then reps timed calls; a failing call ends
// the program.
std::vector<double> Time(int reps, const std::function<bool()>& fn) {
  std::vector<double> ms;
  if (!bench::TimeRuns(1, reps, fn, &ms)) {
    std::fprintf(stderr, "call failed\n");
    std::exit(1);
  }
  return ms;
}

class Buffer {
 public:
  Buffer(int W, int H) {
    if (!buf32Alloc(&m_h, 24, W, H, 0, 0) || !m_h) {
      std::fprintf(stderr, "no memory for %d x %d\n", W, H);
      std::exit(1);
    }
    buf32Lock(m_h, BUFLOCK_ADDRESS, &m_p);
  }
  ~Buffer() {
    buf32Unlock(m_h);
    spyBuf32FreeRel(m_h);
  }
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;
  HBUF32 get() const { return m_h; }
  uint8_t* pixels() const { return m_p; }

 private:
  HBUF32 m_h = 0;
  BYTE* m_p = nullptr;
};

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

std::vector<double> TimeResample(int reps, HBUF32 src, int w, int h) {
  return Time(reps, [&] {
    SIZE size = {w, h};
    HBUF32 out = 0;
    const int ok = q32BufferResampleEx(&size, src, &out, 0, nullptr, 2);
    spyBuf32FreeRel(out);
    return ok != 0;
  });
}

std::string Size(int w, int h) { return std::to_string(w) + "x" + std::to_string(h); }

// Threaded and one-thread figures of one resample, and whether their outputs agree.
void ShrinkBothWays(int reps, HBUF32 src, int w, int h, const std::string& label) {
  const std::string size = Size(w, h);
  q32TestResampleThreads(0);
  const std::vector<uint8_t> threaded = ResampledBytes(src, w, h);
  Report("resample_" + size, label + " to " + size + ", library threads", TimeResample(reps, src, w, h));
  q32TestResampleThreads(1);
  const std::vector<uint8_t> single = ResampledBytes(src, w, h);
  Report("resample_" + size + "_1thread", label + " to " + size + ", one thread", TimeResample(reps, src, w, h));
  q32TestResampleThreads(0);
  std::printf("  threaded output %s the one-thread output\n", threaded == single ? "equals" : "DIFFERS FROM");
  if (threaded != single) std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  int reps = 15;
  std::string dir;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--reps")) reps = std::max(1, std::atoi(argv[i + 1]));
    if (!std::strcmp(argv[i], "--dir")) dir = argv[i + 1];
  }
  std::printf("library threads: %d\n", q32TestResampleThreads(-1));

  // Shrinking a photo-sized buffer.
  {
    const int W = 6000, H = 4000;
    Buffer src(W, H);
    PaintPhoto(src.pixels(), W, H);
    if (!dir.empty() && !WritePpm(dir + "\\source.ppm", src.pixels(), W, H)) return 1;
    std::printf("source: %d x %d, 24 bits (%.0f MB)\n", W, H, W * 3.0 * H / 1e6);
    volatile uint64_t sink = 0;
    Report("read_once", "one read of the source (SSE2 byte sum)", Time(reps, [&] {
             sink = sink + ReadOnce(src.pixels(), static_cast<size_t>(W) * H * 3);
             return true;
           }));
    ShrinkBothWays(reps, src.get(), 1920, 1080, "6000x4000");
    ShrinkBothWays(reps, src.get(), 160, 93, "6000x4000");
    Buffer copy(W, H);
    Report("mergebuf_full", "buf32MergeBuf of the whole buffer", Time(reps, [&] {
             return buf32MergeBuf(src.get(), 0, 0, W, H, copy.get(), 0, 0) != 0;
           }));
  }

  // Enlarging, beside the Catmull-Rom of stb_image_resize that it replaces.
  {
    const int W = 1000, H = 1000, w = 1920, h = 1080;
    Buffer src(W, H);
    PaintPhoto(src.pixels(), W, H);
    if (!dir.empty() && !WritePpm(dir + "\\small.ppm", src.pixels(), W, H)) return 1;
    Report("enlarge_" + Size(w, h), "1000x1000 to 1920x1080 (q32BufferResampleEx)",
           TimeResample(reps, src.get(), w, h));
    const std::vector<uint8_t> ours = ResampledBytes(src.get(), w, h);
    std::vector<uint8_t> stb(static_cast<size_t>(w) * h * 3);
    Report("stb_catmullrom_" + Size(w, h), "1000x1000 to 1920x1080 (stb_image_resize Catmull-Rom)",
           Time(reps, [&] { return StbCatmullRom(src.pixels(), W, H, stb.data(), w, h); }));
    int maxDiff = 0;
    size_t nDiff = 0;
    for (size_t i = 0; i < stb.size() && i < ours.size(); ++i) {
      const int d = std::abs(static_cast<int>(ours[i]) - stb[i]);
      maxDiff = std::max(maxDiff, d);
      nDiff += d != 0;
    }
    std::printf("  largest difference from stb's Catmull-Rom: %d (%zu of %zu bytes differ)\n", maxDiff,
                nDiff, stb.size());
    if (!dir.empty() && (!WritePpm(dir + "\\enlarged_ours.ppm", ours.data(), w, h) ||
                         !WritePpm(dir + "\\enlarged_stb.ppm", stb.data(), w, h))) {
      return 1;
    }
  }

  // No cliff: 3:2 sources of 1 to 50 MP, and awkward sizes (no common divisor with the
  // screen, or a small one) beside them, all to the screen size.
  {
    const struct {
      int W, H;
    } sizes[] = {{1225, 816},  {1732, 1155}, {2449, 1633}, {3000, 2000}, {3001, 2003},
                 {3464, 2309}, {4243, 2828}, {4899, 3266}, {6000, 4000}, {5999, 3999},
                 {6007, 4001}, {6928, 4619}, {8660, 5773}, {8669, 5779}};
    const int seriesReps = std::max(3, reps / 3);
    std::printf("-- centre + fit resample to 1920x1080 (%d runs each)\n", seriesReps);
    for (const auto& s : sizes) {
      Buffer src(s.W, s.H);
      PaintPhoto(src.pixels(), s.W, s.H);
      const bool shrinking = s.W >= 1920 && s.H >= 1080;
      for (int threads : {0, 1}) {
        q32TestResampleThreads(threads);
        const bench::Figures f = bench::Summarise(TimeResample(seriesReps, src.get(), 1920, 1080));
        const double ns = f.median * 1e6 / (static_cast<double>(s.W) * s.H);
        std::printf("%-12s %5.1f MP  %-10s median %7.2f ms  %6.3f ns per source pixel%s\n",
                    Size(s.W, s.H).c_str(), s.W * static_cast<double>(s.H) / 1e6,
                    threads ? "1 thread" : "threads", f.median, ns, shrinking ? "" : "  (grows)");
        std::printf("FIGURE series_%s%s %.3f\n", Size(s.W, s.H).c_str(), threads ? "_1thread" : "", f.median);
      }
      q32TestResampleThreads(0);
    }
  }
  return 0;
}
