/*
 * Sets what an apply left behind against an Expected and reports disagreement as text, empty when
 * there is none. CheckFile works in stages (presence, readability, shape, colour table, channel
 * values) and stops at the first that fails, so the pixel loops only run on a file whose size and
 * depth already agree. CheckDesktop reads the settings back as text and, when a file is expected,
 * gathers the mismatches into one message.
 */
#include "file_check.h"

#include <cstdlib>

#include "support/bmpfile.h"
#include "support/desktop_state.h"
#include "wallpaper_plugin.h"

namespace oracle {
namespace {

// The file's pixels in the form NativeChannels gives for its depth.
Picture ChannelsOf(const support::BmpImage& bmp) {
  const bool bIndexed = bmp.bits <= 8;
  Picture p = Picture::Blank(bmp.width, bmp.height, bIndexed ? 1 : 3, bmp.bits == 16 ? 32 : 256);
  for (int y = 0; y < bmp.height; ++y) {
    const uint8_t* row = bmp.rows.data() + static_cast<size_t>(y) * bmp.stride;
    for (int x = 0; x < bmp.width; ++x) {
      uint8_t* to = p.At(x, y);
      if (bIndexed) {
        to[0] = static_cast<uint8_t>(bmp.Index(x, y));
      } else if (bmp.bits == 16) {
        // The two bytes are little-endian with five bits a channel and red on top: bytes E0 03
        // give w = 0x03E0, so red 0, green 31, blue 0.
        const unsigned w = row[2 * x] | (row[2 * x + 1] << 8);
        to[0] = static_cast<uint8_t>((w >> 10) & 31);
        to[1] = static_cast<uint8_t>((w >> 5) & 31);
        to[2] = static_cast<uint8_t>(w & 31);
      } else {
        // Steps 3 or 4 bytes a pixel. The file stores blue first, so the copy swaps the order to
        // red, green, blue and drops a fourth byte.
        const uint8_t* px = row + static_cast<size_t>(x) * (bmp.bits / 8);
        to[0] = px[2];
        to[1] = px[1];
        to[2] = px[0];
      }
    }
  }
  return p;
}

std::string Text(const char* pszName, bool* pbThere) {
  const auto raw = desktop::ReadRaw(pszName);
  *pbThere = raw.has_value();
  if (!raw) return "";
  std::string text(raw->data.begin(), raw->data.end());
  // The text ends at the first NUL; without one, find gives npos and substr keeps it all.
  return text.substr(0, text.find('\0'));
}

std::string LongForm(const std::string& path) {
  char sz[MAX_PATH * 2] = "";
  // The call returns 0 on failure and the size it needs when the buffer is too small; either way
  // the path is kept as given.
  const DWORD n = GetLongPathNameA(path.c_str(), sz, sizeof sz);
  return n && n < sizeof sz ? sz : path;
}

std::string Channel(const uint8_t* p, int n) {
  std::string s;
  for (int k = 0; k < n; ++k) {
    if (k) s += ',';
    s += std::to_string(p[k]);
  }
  return s;
}

}  // namespace

FileVerdict CheckFile(const Expected& e, const std::string& path) {
  FileVerdict v;
  const bool bThere = GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
  if (!e.bFile) {
    if (bThere) v.problem = "a file was written where the settings write none (" + e.noFile + ")";
    return v;
  }
  if (!bThere) {
    v.problem = "no file was written";
    return v;
  }
  support::BmpImage bmp;
  const std::string unreadable = support::ReadBmp(path, &bmp);
  if (!unreadable.empty()) {
    v.problem = "the file is no bitmap the tests read: " + unreadable;
    return v;
  }
  const std::string shape = std::to_string(bmp.width) + " x " + std::to_string(bmp.height) + ", " +
                            std::to_string(bmp.bits) + " bits";
  const std::string want = std::to_string(e.width) + " x " + std::to_string(e.height) + ", " +
                           std::to_string(e.nBits) + " bits";
  // Must come before the pixel loops: they run over e's size and index the file's picture with it.
  if (bmp.width != e.width || bmp.height != e.height || bmp.bits != e.nBits) {
    v.problem = "the file is " + shape + ", the rules give " + want;
    return v;
  }
  // Only the entries e lists are compared, so extra ones in the file pass, while a shorter table
  // fails at its first missing entry.
  for (size_t i = 0; i < e.table.size(); ++i) {
    const RGBQUAD q = i < bmp.palette.size() ? bmp.palette[i] : RGBQUAD{};
    if (i >= bmp.palette.size() || q.rgbRed != e.table[i].r || q.rgbGreen != e.table[i].g || q.rgbBlue != e.table[i].b) {
      v.problem = "colour " + std::to_string(i) + " of the file's table is not the palette's";
      return v;
    }
  }
  if (!e.bPixels) return v;
  const Picture got = ChannelsOf(bmp);
  const int c = e.pixels.channels;
  size_t nOff = 0, nFar = 0;
  int firstX = -1, firstY = -1;
  for (int y = 0; y < e.height; ++y) {
    for (int x = 0; x < e.width; ++x) {
      const uint8_t* a = got.At(x, y);
      const uint8_t* b = e.pixels.At(x, y);
      for (int k = 0; k < c; ++k) {
        const int d = std::abs(a[k] - b[k]);
        if (d == 0) continue;
        // Values 100 and 101 count in nOff for an averaged file, but in nFar for any other, where
        // pixels must match exactly.
        ++(d == 1 && e.bAveraged ? nOff : nFar);
        // Remembers only a difference that also went into nFar, so the position is set whenever
        // the message below uses it.
        if (firstX < 0 && (d > 1 || !e.bAveraged)) {
          firstX = x;
          firstY = y;
        }
      }
    }
  }
  v.nValues = static_cast<size_t>(e.width) * e.height * c;
  v.nOneOff = nOff;
  if (nFar) {
    v.problem = std::to_string(nFar) + " of " + std::to_string(v.nValues) + " values differ" +
                (e.bAveraged ? " by more than a level" : "") + " (" + shape + "), the first at " +
                std::to_string(firstX) + "," + std::to_string(firstY) + ": " + Channel(got.At(firstX, firstY), c) +
                " for " + Channel(e.pixels.At(firstX, firstY), c);
  } else if (static_cast<double>(nOff) > kOneOffShare * static_cast<double>(v.nValues)) {
    // With 30000 values, 30 may be a level off and 31 fail; with fewer than 1000, a single one
    // fails.
    v.problem = std::to_string(nOff) + " of " + std::to_string(v.nValues) +
                " values a level off the area average (" + shape + "), more than one in a thousand";
  }
  return v;
}

std::string CheckDesktop(const Expected& e, int nMode, const std::string& wallPath) {
  bool bWallPaper = false, bTile = false, bStyle = false;
  const std::string wallpaper = Text("WallPaper", &bWallPaper);
  const std::string tile = Text("TileWallPaper", &bTile);
  const std::string style = Text("WallpaperStyle", &bStyle);
  if (!e.bFile) {
    // A missing value and an empty one both pass here, and the tiling and style are not looked at.
    if (!wallpaper.empty()) return "the desktop names \"" + wallpaper + "\" where no wallpaper stays (" + e.noFile + ")";
    return "";
  }
  std::string wrong;
  // Either path may be in 8.3 form or differ in case, so both are lengthened and compared without
  // regard to case.
  if (!bWallPaper || _stricmp(LongForm(wallpaper).c_str(), LongForm(wallPath).c_str()) != 0)
    wrong += "the wallpaper \"" + wallpaper + "\", not the file; ";
  const char* pszTile = nMode == WPMODE_TILE ? "1" : "0";
  // A missing value reads as "" and therefore fails against "0" as well as "1".
  if (tile != pszTile) wrong += "TileWallPaper \"" + tile + "\" for " + pszTile + "; ";
  if (style != "0") wrong += "WallpaperStyle \"" + style + "\"" + (bStyle ? "" : " (missing)") + "; ";
  // Each part ends in "; ", so the last two characters are cut off.
  return wrong.empty() ? "" : "the desktop holds " + wrong.substr(0, wrong.size() - 2);
}

}  // namespace oracle
