// Shared helpers of the q32Base tests: images of channels, a PPM reader, the exact
// area-average reference and a fixture that checks for leaks.
#pragma once
#include <gtest/gtest.h>

#include "q32base.h"
#include "q32base_testing.h"
#include "support/buffer_leaks.h"
#include "support/buffers.h"
#include "support/palette.h"
#include "testenv.h"

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace q32t {

inline void FillRandom(uint8_t* p, size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  for (size_t i = 0; i < n; ++i) p[i] = static_cast<uint8_t>(rng());
}

// An image of interleaved 8-bit channels.
struct Image {
  int w = 0;
  int h = 0;
  int c = 3;
  std::vector<uint8_t> px;
  uint8_t* Row(int y) { return px.data() + static_cast<size_t>(y) * w * c; }
  const uint8_t* Row(int y) const { return px.data() + static_cast<size_t>(y) * w * c; }
};

// An image of w × h pixels of c random channels.
inline Image RandomImage(int w, int h, int c, unsigned seed) {
  Image img;
  img.w = w;
  img.h = h;
  img.c = c;
  img.px.resize(static_cast<size_t>(w) * h * c);
  FillRandom(img.px.data(), img.px.size(), seed);
  return img;
}

inline std::string RefPath(const std::string& name) {
  return testenv::BinaryDir() + "\\tests\\unit\\q32base\\refs\\" + name;
}

// Binary PPM (P6, maxval 255), as ImageMagick writes it.
inline bool ReadPpm(const std::string& path, Image* img) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  std::string magic;
  int maxval = 0;
  f >> magic >> img->w >> img->h >> maxval;
  f.get();
  if (magic != "P6" || maxval != 255 || img->w <= 0 || img->h <= 0) return false;
  img->c = 3;
  img->px.resize(static_cast<size_t>(img->w) * img->h * 3);
  f.read(reinterpret_cast<char*>(img->px.data()), static_cast<std::streamsize>(img->px.size()));
  return static_cast<size_t>(f.gcount()) == img->px.size();
}

// A new buffer of 8, 24 or 32 bits holding the image's channels as they are.
inline HBUF32 BufferFrom(const Image& img, int bits) {
  HBUF32 h = 0;
  if (!buf32Alloc(&h, bits, img.w, img.h, 0, 0)) return 0;
  BYTE* p = nullptr;
  buf32Lock(h, 2, &p);
  const int b = bits / 8;
  for (int y = 0; y < img.h; ++y) {
    for (int x = 0; x < img.w; ++x) {
      for (int k = 0; k < b; ++k) {
        p[(static_cast<size_t>(y) * img.w + x) * b + k] = img.Row(y)[x * img.c + (k % img.c)];
      }
    }
  }
  buf32Unlock(h);
  return h;
}

// The buffer's pixels as an image of bytes per pixel channels (8, 24 or 32 bits).
inline Image ImageFrom(HBUF32 h) {
  Image img;
  int b = 0;
  buf32GetWHU(h, &img.w, &img.h, &b);
  img.c = b;
  BYTE* p = nullptr;
  buf32Lock(h, 2, &p);
  img.px.assign(p, p + static_cast<size_t>(img.w) * img.h * b);
  buf32Unlock(h);
  return img;
}

// Exact area average, written independently of the library: output pixel j of an axis
// from S to d pixels covers [j·S, (j+1)·S) in units where a source pixel is d wide, and
// each source pixel weighs its overlap. Exact integers, rounded half up.
inline Image AreaReference(const Image& src, int w, int h) {
  struct Part {
    int i;
    uint64_t weight;
  };
  auto covers = [](int S, int d) {
    std::vector<std::vector<Part>> all(static_cast<size_t>(d));
    for (int j = 0; j < d; ++j) {
      const uint64_t lo = static_cast<uint64_t>(j) * S, hi = lo + S;
      for (uint64_t i = lo / d; i * d < hi; ++i) {
        const uint64_t a = std::max<uint64_t>(lo, i * d), b = std::min<uint64_t>(hi, (i + 1) * d);
        if (b > a) all[static_cast<size_t>(j)].push_back({static_cast<int>(i), b - a});
      }
    }
    return all;
  };
  const auto cx = covers(src.w, w);
  const auto cy = covers(src.h, h);
  const uint64_t area = static_cast<uint64_t>(src.w) * src.h;
  Image out;
  out.w = w;
  out.h = h;
  out.c = src.c;
  out.px.resize(static_cast<size_t>(w) * h * src.c);
  std::vector<uint64_t> t(static_cast<size_t>(src.c));
  for (int r = 0; r < h; ++r) {
    for (int j = 0; j < w; ++j) {
      std::fill(t.begin(), t.end(), 0);
      for (const Part& py : cy[static_cast<size_t>(r)]) {
        const uint8_t* row = src.Row(py.i);
        for (const Part& px : cx[static_cast<size_t>(j)]) {
          for (int c = 0; c < src.c; ++c) t[c] += row[px.i * src.c + c] * px.weight * py.weight;
        }
      }
      for (int c = 0; c < src.c; ++c) {
        out.Row(r)[j * src.c + c] = static_cast<uint8_t>((2 * t[c] + area) / (2 * area));
      }
    }
  }
  return out;
}

inline int MaxAbsDiff(const Image& a, const Image& b) {
  int m = 0;
  for (size_t i = 0; i < a.px.size() && i < b.px.size(); ++i) {
    m = std::max(m, std::abs(static_cast<int>(a.px[i]) - static_cast<int>(b.px[i])));
  }
  return m;
}

inline double Psnr(const Image& a, const Image& b) {
  double se = 0;
  for (size_t i = 0; i < a.px.size(); ++i) {
    const double d = static_cast<double>(a.px[i]) - b.px[i];
    se += d * d;
  }
  if (se == 0) return 99.0;
  const double mse = se / static_cast<double>(a.px.size());
  return 10.0 * std::log10(255.0 * 255.0 / mse);
}

// Every test ends with the buffers it began with, and with failure injection, scribbled
// memory and the resampler's choices back to their defaults.
class BufferTest : public support::BufferLeakTest {
 protected:
  void TearDown() override {
    q32TestFailAlloc(0);
    q32TestScribble(-1);
    q32TestResampleSse2Only(0);
    q32TestResampleThreads(0);
    BufferLeakTest::TearDown();
  }
};

}  // namespace q32t
