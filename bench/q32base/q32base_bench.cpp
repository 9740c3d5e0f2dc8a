// Times q32Base on a 6000 × 4000 24-bit buffer: resampling to 1920 × 1080 and to
// 160 × 93, a full-buffer buf32MergeBuf, one plain read of the source and
// stb_image_resize's filter for scale.
// Many repetitions in one process; prints min, median and max of each in milliseconds,
// and a line "FIGURE name median_ms" per figure for the run script.
//   q32base_bench [--reps N] [--ppm PATH]   (PATH: also write the source as binary PPM)
#include "common/timing.h"
#include "q32base.h"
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

constexpr int kW = 6000, kH = 4000;

// A smooth picture with fine texture, so that no shortcut on flat data could flatter
// the figures: gradients plus a cheap hash noise.
void PaintPhoto(uint8_t* p) {
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x, p += 3) {
      uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u;
      h = (h ^ (h >> 13)) * 1274126177u;
      const int n = static_cast<int>((h >> 24) & 31) - 16;
      p[0] = static_cast<uint8_t>(std::clamp(x * 255 / kW + n, 0, 255));
      p[1] = static_cast<uint8_t>(std::clamp(y * 255 / kH + n, 0, 255));
      p[2] = static_cast<uint8_t>(std::clamp(((x + y) / 40) % 256 + n, 0, 255));
    }
  }
}

bool WritePpm(const char* path, const uint8_t* p) {
  FILE* f = std::fopen(path, "wb");
  if (!f) return false;
  std::fprintf(f, "P6\n%d %d\n255\n", kW, kH);
  const size_t n = static_cast<size_t>(kW) * kH * 3;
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

void Report(const char* name, const char* what, const std::vector<double>& ms) {
  const bench::Figures f = bench::Summarise(ms);
  std::printf("%-44s min %7.1f  median %7.1f  max %7.1f ms  (%zu runs)\n", what, f.low, f.median,
              f.high, ms.size());
  std::printf("FIGURE %s %.2f\n", name, f.median);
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

}  // namespace

int main(int argc, char** argv) {
  int reps = 15;
  const char* ppm = nullptr;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--reps")) reps = std::max(1, std::atoi(argv[i + 1]));
    if (!std::strcmp(argv[i], "--ppm")) ppm = argv[i + 1];
  }

  HBUF32 src = 0, copy = 0;
  if (!buf32Alloc(&src, 24, kW, kH, 0, 0) || !buf32Alloc(&copy, 24, kW, kH, 0, 0)) {
    std::fprintf(stderr, "no memory for the buffers\n");
    return 1;
  }
  BYTE* pixels = nullptr;
  buf32Lock(src, 2, &pixels);
  PaintPhoto(pixels);
  if (ppm && !WritePpm(ppm, pixels)) {
    std::fprintf(stderr, "cannot write %s\n", ppm);
    return 1;
  }
  std::printf("source: %d x %d, 24 bits (%.0f MB)\n", kW, kH, kW * 3.0 * kH / 1e6);

  volatile uint64_t sink = 0;
  Report("read_once", "one read of the source (SSE2 byte sum)", Time(reps, [&] {
           sink = sink + ReadOnce(pixels, static_cast<size_t>(kW) * kH * 3);
           return true;
         }));
  for (SIZE size : {SIZE{1920, 1080}, SIZE{160, 93}}) {
    const std::string name = "resample_" + std::to_string(size.cx) + "x" + std::to_string(size.cy);
    const std::string what = "q32BufferResampleEx to " + std::to_string(size.cx) + " x " +
                             std::to_string(size.cy);
    Report(name.c_str(), what.c_str(), Time(reps, [&] {
             HBUF32 out = 0;
             const int ok = q32BufferResampleEx(&size, src, &out, 0, nullptr, 2);
             spyBuf32FreeRel(out);
             return ok != 0;
           }));
  }
  // The same work through stb_image_resize's filter, fewer runs: it is much slower.
  {
    std::vector<uint8_t> out(1920 * 1080 * 3);
    Report("stb_1920x1080", "stb_image_resize (default filter) to 1920 x 1080",
           Time(std::max(3, reps / 3), [&] { return StbResize(pixels, kW, kH, out.data(), 1920, 1080); }));
  }
  Report("mergebuf_full", "buf32MergeBuf of the whole buffer", Time(reps, [&] {
           return buf32MergeBuf(src, 0, 0, kW, kH, copy, 0, 0) != 0;
         }));
  buf32Unlock(src);
  spyBuf32FreeRel(src);
  spyBuf32FreeRel(copy);
  return 0;
}
