/*
 * Works out which wallpaper file a host image and a set of settings must give, down to its pixels
 * where these can be known. Compose picks the path by mode: colour only gives no file, user
 * placement copies the image onto a painted canvas, and centre and tile take the image as it is or
 * fitted, with tile mirroring last. PhysicalScreen and CurrentBackdrop read the screen and
 * backdrop from the system; Compose takes both as arguments, so it can also run on made-up ones.
 * Results whose pixels can't be told still carry their size and a reason.
 */
#include "compose.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "wallpaper_plugin.h"

namespace oracle {
namespace {

// One side of an area average: for each result pixel the source pixels it covers and
// by how much, in units where a source pixel is `to` long and a result pixel `from`.
struct Tap {
  int i;
  double weight;
};
// Works in whole numbers, so no rounding creeps into the weights. From 3 to 2 pixels, result 0
// spans 0 to 3 and takes source 0 with weight 2 and source 1 with weight 1; result 1 takes source
// 1 with 1 and source 2 with 2. The weights of each result pixel add up to `from`.
std::vector<std::vector<Tap>> Taps(int from, int to) {
  std::vector<std::vector<Tap>> taps(to);
  for (int x = 0; x < to; ++x) {
    const long long begin = static_cast<long long>(x) * from, end = begin + from;
    for (long long i = begin / to; i < from && i * to < end; ++i) {
      const long long overlap = std::min(end, (i + 1) * to) - std::max(begin, i * to);
      if (overlap > 0) taps[x].push_back({static_cast<int>(i), static_cast<double>(overlap)});
    }
  }
  return taps;
}

// Each side is judged on its own, against the size before doubling, so a doubled side may exceed
// the screen: 1000 on a 1920 screen becomes 2000.
SIZE MirroredSize(int w, int h, WORD wFlip, const Screen& screen) {
  const bool bAcross = (wFlip & WPFLIP_HORZ) && w < screen.cx;
  const bool bDown = (wFlip & WPFLIP_VERT) && h < screen.cy;
  return {bAcross ? 2 * w : w, bDown ? 2 * h : h};
}

Picture Canvas(const Screen& screen, const Backdrop& backdrop) {
  Picture canvas = Picture::Blank(screen.cx, screen.cy, 3, 256);
  for (int y = 0; y < screen.cy; ++y) {
    for (int x = 0; x < screen.cx; ++x) {
      // The pattern is anchored at the screen's top left corner and repeats every 8 pixels; x = 9
      // tests bit 0x40.
      const bool bInk = backdrop.pattern && ((*backdrop.pattern)[y % 8] & (0x80 >> (x % 8)));
      const Rgb& c = bInk ? backdrop.ink : backdrop.colour;
      uint8_t* p = canvas.At(x, y);
      p[0] = c.r;
      p[1] = c.g;
      p[2] = c.b;
    }
  }
  return canvas;
}

Rgb FromColorRef(COLORREF cr) { return {GetRValue(cr), GetGValue(cr), GetBValue(cr)}; }

Expected UserPlaced(const HostPixels& src, const Settings& s, const Screen& screen, const Backdrop& backdrop) {
  Expected e;
  // The visible part in screen coordinates, right and bottom exclusive. At nX = -10 it starts at
  // column 0, which shows source column 10.
  const long long left = std::max<long long>(s.nX, 0), top = std::max<long long>(s.nY, 0);
  const long long right = std::min<long long>(s.nX + src.width, screen.cx);
  const long long bottom = std::min<long long>(s.nY + src.height, screen.cy);
  // Comes before the palette and pattern checks: an image that is off the screen gives no file,
  // whether or not its pixels could be known.
  if (left >= right || top >= bottom) {
    e.bFile = false;
    e.noFile = "the image lies off the screen";
    return e;
  }
  e.nBits = 24;
  e.width = screen.cx;
  e.height = screen.cy;
  const std::optional<Picture> rgb = RgbChannels(src);
  if (!rgb) {
    e.bPixels = false;
    e.unknown = "an index has no entry in the palette";
    return e;
  }
  if (!backdrop.bPatternKnown) {
    e.bPixels = false;
    e.unknown = "the desktop pattern names fewer than eight rows";
    return e;
  }
  e.pixels = Canvas(screen, backdrop);
  for (long long y = top; y < bottom; ++y)
    for (long long x = left; x < right; ++x)
      std::memcpy(e.pixels.At(static_cast<int>(x), static_cast<int>(y)),
                  rgb->At(static_cast<int>(x - s.nX), static_cast<int>(y - s.nY)), 3);
  return e;
}

}  // namespace

Screen PhysicalScreen() {
  DEVMODEW mode = {};
  // EnumDisplaySettingsW needs the structure's size filled in beforehand.
  mode.dmSize = sizeof mode;
  if (EnumDisplaySettingsW(nullptr, ENUM_CURRENT_SETTINGS, &mode) && mode.dmPelsWidth && mode.dmPelsHeight)
    return {static_cast<int>(mode.dmPelsWidth), static_cast<int>(mode.dmPelsHeight)};
  // Fallback only: for a process that is not DPI aware these metrics can be scaled rather than
  // physical pixels.
  return {GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
}

std::optional<std::array<uint8_t, 8>> PatternOf(const std::string& text, bool* pbWhole) {
  *pbWhole = true;
  const std::string t = text.substr(0, text.find('\0'));
  // Eight numbers of one to three digits with seven blanks make 15 to 31 characters.
  if (t.size() < 15 || t.size() > 31 || std::count(t.begin(), t.end(), ' ') != 7) return std::nullopt;
  std::array<uint8_t, 8> bytes{};
  int n = 0;
  for (size_t i = 0; i < t.size() && n < 8;) {
    if (t[i] == ' ') {
      ++i;
      continue;
    }
    const size_t end = std::min(t.find(' ', i), t.size());
    // The cast keeps the low 8 bits, so 300 becomes 44.
    bytes[n++] = static_cast<uint8_t>(std::atoi(t.substr(i, end - i).c_str()));
    i = end;
  }
  *pbWhole = n == 8;
  return bytes;
}

Backdrop CurrentBackdrop() {
  Backdrop b;
  b.colour = FromColorRef(GetSysColor(COLOR_BACKGROUND));
  b.ink = FromColorRef(GetSysColor(COLOR_WINDOWTEXT));
  char text[128] = "";
  DWORD cb = sizeof text - 1;
  // If the value can't be read, the pattern stays empty and counts as known, which gives a plain
  // colour backdrop.
  if (RegGetValueA(HKEY_CURRENT_USER, "Control Panel\\desktop", "Pattern", RRF_RT_REG_SZ, nullptr, text, &cb) ==
      ERROR_SUCCESS) {
    bool bWhole = true;
    b.pattern = PatternOf(text, &bWhole);
    b.bPatternKnown = bWhole;
  }
  return b;
}

int FitTileSize(int size, int screen) {
  if (size <= 1) return 1;
  if (size >= screen) return screen;
  // The exponents of 2, 3 and 5 in screen bound the loops below, so each product divides screen.
  // 1920 gives 7, 1 and 1.
  int e2 = 0, e3 = 0, e5 = 0;
  for (int s = screen; s % 2 == 0; s /= 2) ++e2;
  for (int s = screen; s % 3 == 0; s /= 3) ++e3;
  for (int s = screen; s % 5 == 0; s /= 5) ++e5;
  std::vector<long long> candidates;
  for (long long a = 1, i = 0; i <= e2; ++i, a *= 2)
    for (long long b = a, j = 0; j <= e3; ++j, b *= 3)
      for (long long c = b, k = 0; k <= e5; ++k, c *= 5) candidates.push_back(c);
  std::sort(candidates.begin(), candidates.end());
  // The largest candidate not above size, and the next larger one.
  const auto above = std::upper_bound(candidates.begin(), candidates.end(), static_cast<long long>(size));
  // There is always an entry before `above`, since 1 is a candidate and size is at least 2 here.
  const long long below = *(above - 1);
  if (above == candidates.end()) return static_cast<int>(below);
  // For screen 1920, size 1000 lies between 960 and 1920 and gives 960; size 1440 is 480 from
  // both, and the strict comparison keeps 960.
  return static_cast<int>(size - below > *above - size ? *above : below);
}

Picture MirrorTile(const Picture& tile, WORD wFlip, const Screen& screen) {
  const SIZE size = MirroredSize(tile.width, tile.height, wFlip, screen);
  Picture out = Picture::Blank(size.cx, size.cy, tile.channels, tile.levels);
  for (int y = 0; y < size.cy; ++y) {
    // The edge row is repeated at the fold: with height 3, rows 3, 4 and 5 take source rows 2, 1
    // and 0. A side that was not doubled never reaches the mirrored half.
    const int sy = y < tile.height ? y : 2 * tile.height - 1 - y;
    for (int x = 0; x < size.cx; ++x) {
      const int sx = x < tile.width ? x : 2 * tile.width - 1 - x;
      std::memcpy(out.At(x, y), tile.At(sx, sy), tile.channels);
    }
  }
  return out;
}

Picture AreaAverage(const Picture& src, int w, int h) {
  Picture out = Picture::Blank(w, h, src.channels, src.levels);
  const auto across = Taps(src.width, w), down = Taps(src.height, h);
  // Across weights add up to src.width and down weights to src.height, so dividing by their
  // product turns the weighted sum into a mean.
  const double area = static_cast<double>(src.width) * src.height;
  const int c = src.channels;
  std::vector<double> row(static_cast<size_t>(w) * c), sum(static_cast<size_t>(w) * c);
  for (int y = 0; y < h; ++y) {
    std::fill(sum.begin(), sum.end(), 0.0);
    for (const Tap& ty : down[y]) {
      // row holds one source row averaged across and must be cleared for each one; sum gathers
      // these rows for the whole result row.
      std::fill(row.begin(), row.end(), 0.0);
      for (int x = 0; x < w; ++x)
        for (const Tap& tx : across[x]) {
          const uint8_t* p = src.At(tx.i, ty.i);
          for (int k = 0; k < c; ++k) row[static_cast<size_t>(x) * c + k] += tx.weight * p[k];
        }
      for (size_t k = 0; k < sum.size(); ++k) sum[k] += ty.weight * row[k];
    }
    for (int x = 0; x < w; ++x)
      for (int k = 0; k < c; ++k)
        out.At(x, y)[k] = static_cast<uint8_t>(std::floor(sum[static_cast<size_t>(x) * c + k] / area + 0.5));
  }
  return out;
}

Expected Compose(const HostPixels& src, const Settings& s, const Screen& screen, const Backdrop& backdrop) {
  const int nMode = s.nMode >= WPMODE_COLORONLY && s.nMode <= WPMODE_USER ? s.nMode : WPMODE_CENTER;
  if (nMode == WPMODE_COLORONLY) {
    Expected e;
    e.bFile = false;
    e.noFile = "colour only";
    return e;
  }
  if (nMode == WPMODE_USER) return UserPlaced(src, s, screen, backdrop);

  Expected e;
  Picture image;
  if (!s.bFit) {
    e.nBits = src.nBits;
    image = NativeChannels(src);
    if (src.nBits <= 8 && src.palette == HostPixels::Palette::kLive) {
      e.table = src.entries;
      // Entries beyond what the depth can index are dropped: a 4-bit image keeps at most 16.
      e.table.resize(std::min<size_t>(e.table.size(), size_t(1) << src.nBits));
    }
  } else {
    const SIZE target = nMode == WPMODE_TILE
                            ? SIZE{FitTileSize(src.width, screen.cx), FitTileSize(src.height, screen.cy)}
                            : SIZE{screen.cx, screen.cy};
    const std::optional<Picture> scaled = ScaledChannels(src, &e.nBits);
    // The size is set before the pixels are tried, so it is reported even when they remain
    // unknown.
    image.width = target.cx;
    image.height = target.cy;
    if (target.cx > src.width || target.cy > src.height) {
      e.bPixels = false;
      e.unknown = "the fit enlarges the image";
    } else if (!scaled) {
      e.bPixels = false;
      e.unknown = "an index has no entry in the palette";
    } else {
      image = AreaAverage(*scaled, target.cx, target.cy);
      e.bAveraged = true;
    }
  }
  if (nMode == WPMODE_TILE) {
    if (e.bPixels) {
      image = MirrorTile(image, s.wFlip, screen);
    } else {
      // Without pixels there is nothing to mirror, but the flips still change the file's size.
      const SIZE size = MirroredSize(image.width, image.height, s.wFlip, screen);
      image.width = size.cx;
      image.height = size.cy;
    }
  }
  e.width = image.width;
  e.height = image.height;
  if (e.bPixels) e.pixels = std::move(image);
  return e;
}

}  // namespace oracle
