/*
 * Makes one damaged copy of a file's bytes by one to four random steps on the same buffer, so each
 * step works on what the last one left. A step changes, fills, cuts, deletes or copies bytes, or
 * sets a number to an edge value; for that the format's layout is read again from the damaged
 * bytes to find its fields. PNG check sums are mended last, in most runs. Chance comes from the
 * caller's generator alone, so the same input, extension and generator state give the same copy
 * and account.
 */
#include "mutate.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iterator>

namespace fuzz {
namespace {

// A header field: its offset, width in bytes and byte order.
struct Field {
  size_t at;
  int nBytes;
  bool bBigEndian;
};

// Bytes past the end of b count as zero, so an offset taken from a damaged file can be passed in
// unchecked. Bytes 01 02 read as 0x0102 when big is set and as 0x0201 when not.
uint32_t Get(const std::vector<BYTE>& b, size_t at, int n, bool big) {
  uint32_t v = 0;
  for (int k = 0; k < n && at + k < b.size(); ++k) {
    const uint32_t byte = b[at + k];
    v |= big ? byte << (8 * (n - 1 - k)) : byte << (8 * k);
  }
  return v;
}

// Stores the low n bytes of v and stops at the end of b without growing it: 0x100 put into a
// one-byte field leaves 00.
void Put(std::vector<BYTE>& b, size_t at, int n, bool big, uint32_t v) {
  for (int k = 0; k < n && at + k < b.size(); ++k)
    b[at + k] = static_cast<BYTE>(big ? v >> (8 * (n - 1 - k)) : v >> (8 * k));
}

// The fields each format's readers trust first: sizes, depths, counts and offsets.
std::vector<Field> FieldsOf(const std::vector<BYTE>& b, const std::string& ext) {
  std::vector<Field> f;
  const size_t n = b.size();
  if (ext == "bmp") {
    for (size_t at : {2, 10, 14, 18, 22, 30, 34, 46, 50}) f.push_back({at, 4, false});
    for (size_t at : {26, 28}) f.push_back({at, 2, false});
  } else if (ext == "qfo" || ext == "tpl") {
    for (size_t at = 4; at < 128; at += 4) f.push_back({at, 4, false});
  } else if (ext == "png") {
    // Every chunk's length, and the header chunk's fields.
    for (size_t at = 8; at + 8 <= n;) {
      f.push_back({at, 4, true});
      const uint32_t len = Get(b, at, 4, true);
      if (at == 8) {
        f.push_back({16, 4, true});
        f.push_back({20, 4, true});
        for (size_t k = 24; k < 29; ++k) f.push_back({k, 1, false});
      }
      // The step below is 32-bit arithmetic: a length of 0xFFFFFFF4 plus 12 wraps to 0 and the
      // walk would stand still. A length above the file size ends it first.
      if (len > n) break;
      at += 12 + len;
    }
  } else if (ext == "gif") {
    for (size_t at : {6, 8}) f.push_back({at, 2, false});
    f.push_back({10, 1, false});
    // The search starts behind the 13 bytes of signature and screen descriptor and goes byte by
    // byte, so a 0x2C inside a colour table can match first.
    for (size_t at = 13; at + 10 <= n; ++at) {
      if (b[at] != 0x2C) continue;  // an image descriptor, perhaps
      for (size_t k : {1, 3, 5, 7}) f.push_back({at + k, 2, false});
      f.push_back({at + 9, 1, false});
      break;
    }
  } else if (ext == "jpg" || ext == "jpeg") {
    // Segment lengths, and the frame header's size and component count.
    for (size_t at = 2; at + 4 <= n;) {
      if (b[at] != 0xFF) break;
      const BYTE marker = b[at + 1];
      f.push_back({at + 2, 2, true});
      if (marker >= 0xC0 && marker <= 0xC3) {
        f.push_back({at + 5, 2, true});
        f.push_back({at + 7, 2, true});
        f.push_back({at + 9, 1, false});
      }
      // Compressed data follows the scan header, with no segment lengths to walk by.
      if (marker == 0xDA) break;
      // The length counts its own two bytes but not the marker's: a segment at 2 with length 16 is
      // followed by one at 20. A zero length still moves on by 2.
      at += 2 + Get(b, at + 2, 2, true);
    }
  } else if (ext == "tif" || ext == "tiff") {
    const bool big = n >= 2 && b[0] == 'M';
    f.push_back({4, 4, big});
    const uint32_t ifd = Get(b, 4, 4, big);
    if (ifd + 2 <= n) {
      const uint32_t count = Get(b, ifd, 2, big);
      f.push_back({ifd, 2, big});
      // count comes from the file and may be damaged, so the file size bounds the loop too. With
      // the directory at 8, entry 0 starts at 10 and its type lies at 12.
      for (uint32_t i = 0; i < count && ifd + 2 + 12 * (i + 1) <= n; ++i) {
        const size_t e = ifd + 2 + 12 * i;
        f.push_back({e + 2, 2, big});
        f.push_back({e + 4, 4, big});
        f.push_back({e + 8, 4, big});
        // A single 16-bit value sits in the first two bytes of the four-byte slot, so the slot is
        // listed at both widths.
        f.push_back({e + 8, 2, big});
      }
    }
  } else if (ext == "ico") {
    f.push_back({4, 2, false});
    const uint32_t count = Get(b, 4, 2, false);
    for (uint32_t i = 0; i < count && 6 + 16 * (i + 1) <= n; ++i) {
      const size_t e = 6 + 16 * i;
      f.push_back({e, 1, false});
      f.push_back({e + 1, 1, false});
      f.push_back({e + 6, 2, false});
      f.push_back({e + 8, 4, false});
      f.push_back({e + 12, 4, false});
    }
  }
  // The branches above list fields without checking where they end: a 40-byte BMP still gets
  // offsets 46 and 50, which are dropped here.
  f.erase(std::remove_if(f.begin(), f.end(), [n](const Field& x) { return x.at + x.nBytes > n; }),
          f.end());
  return f;
}

// A quarter of the draws step the current value up, a quarter down, and half take a table entry
// for the width. Stepping down from 0 gives 0xFFFFFFFF, of which Put keeps as many bytes as the
// field has.
uint32_t EdgeValue(int nBytes, uint32_t current, std::mt19937& rng) {
  static const uint32_t k1[] = {0, 1, 2, 0x7F, 0x80, 0xFE, 0xFF};
  static const uint32_t k2[] = {0, 1, 0xFF, 0x100, 0x7FFF, 0x8000, 0xFFFE, 0xFFFF};
  static const uint32_t k4[] = {0,          1,          0x7F,       0x80,       0xFF,
                                0xFFFF,     0x10000,    0x10001,    0x3FFFFFFF, 0x40000000,
                                0x7FFFFFFF, 0x80000000, 0xFFFFFFFE, 0xFFFFFFFF, 65535 * 4};
  switch (rng() % 4) {
    case 0:
      return current + 1;
    case 1:
      return current - 1;
    default:
      break;
  }
  if (nBytes == 1) return k1[rng() % std::size(k1)];
  if (nBytes == 2) return k2[rng() % std::size(k2)];
  return k4[rng() % std::size(k4)];
}

uint32_t Crc32(const BYTE* p, size_t n) {
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = 0; i < n; ++i) {
    c ^= p[i];
    // The subtraction makes a mask of all ones when the low bit is set and zero otherwise, so the
    // polynomial is applied without a branch.
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
  }
  return ~c;
}

// PNG readers refuse a chunk whose check sum is wrong before they look at it: most of the
// time the sums are made right again, so that the damage reaches the fields.
void FixPngChecksums(std::vector<BYTE>& b) {
  for (size_t at = 8; at + 12 <= b.size();) {
    const uint32_t len = Get(b, at, 4, true);
    // The loop condition keeps this subtraction from going below zero. A chunk that claims more
    // than is left ends the walk, and its sum and those behind it stay as they are.
    if (len > b.size() - at - 12) break;
    // The sum covers the type and the data, not the length. A header chunk at 8 with 13 data bytes
    // is summed over 12 to 28, stored at 29, and the next chunk starts at 33.
    Put(b, at + 8 + len, 4, true, Crc32(b.data() + at + 4, 4 + len));
    at += 12 + len;
  }
}

}  // namespace

std::vector<BYTE> Mutate(const std::vector<BYTE>& in, const std::string& ext, std::mt19937& rng,
                         std::string* pWhat) {
  std::vector<BYTE> b = in;
  std::string what;
  auto pick = [&rng](size_t n) { return n ? static_cast<size_t>(rng() % n) : size_t(0); };
  // Half of the damage lands in the first 256 bytes, where the headers are.
  auto where = [&] { return (rng() & 1) ? pick(std::min<size_t>(b.size(), 256)) : pick(b.size()); };
  const int nSteps = 1 + static_cast<int>(rng() % 4);
  // A cut to length 0 or a long delete can empty the buffer, and the cases below index into it, so
  // the steps end there.
  for (int step = 0; step < nSteps && !b.empty(); ++step) {
    char note[96] = "";
    switch (rng() % 10) {
      case 0: {
        const size_t n = 1 + pick(8);
        for (size_t k = 0; k < n; ++k) b[where()] = static_cast<BYTE>(rng());
        std::snprintf(note, sizeof note, "bytes(%zu)", n);
        break;
      }
      case 1: {
        const size_t at = where();
        b[at] ^= static_cast<BYTE>(1u << pick(8));
        std::snprintf(note, sizeof note, "bit@%zu", at);
        break;
      }
      case 2:
      case 3:
      case 4: {
        // A field of the format's header, else any aligned word near the start.
        const std::vector<Field> fields = FieldsOf(b, ext);
        Field f{};
        if (!fields.empty() && (rng() % 4) != 0) {
          f = fields[pick(fields.size())];
        } else {
          const int nBytes = (rng() & 1) ? 4 : 2;
          if (b.size() < static_cast<size_t>(nBytes)) break;
          // The start is made even, then pulled back so that the whole word fits: with 11 bytes, a
          // four-byte word drawn at 10 moves to 7.
          f = {std::min(where() & ~size_t(1), b.size() - nBytes), nBytes, (rng() & 1) != 0};
        }
        const uint32_t v = EdgeValue(f.nBytes, Get(b, f.at, f.nBytes, f.bBigEndian), rng);
        Put(b, f.at, f.nBytes, f.bBigEndian, v);
        std::snprintf(note, sizeof note, "field@%zu/%d=%08lX", f.at, f.nBytes, static_cast<unsigned long>(v));
        break;
      }
      case 5: {
        // The new length is below the old one, so resize only ever shortens here, possibly to
        // nothing.
        const size_t n = (rng() & 1) ? pick(b.size()) : pick(std::min<size_t>(b.size(), 512));
        b.resize(n);
        std::snprintf(note, sizeof note, "cut@%zu", n);
        break;
      }
      case 6: {
        const size_t at = where();
        const size_t n = 1 + pick((rng() & 1) ? 16 : 4096);
        b.erase(b.begin() + at, b.begin() + std::min(b.size(), at + n));
        std::snprintf(note, sizeof note, "delete@%zu+%zu", at, n);
        break;
      }
      case 7: {
        // A span repeated in place, up to several times.
        const size_t at = where();
        const size_t n = std::min<size_t>(1 + pick(256), b.size() - at);
        const size_t times = 1 + pick(8);
        // The span is copied out first because inserting into b can move its storage and leave
        // iterators into it dangling.
        const std::vector<BYTE> span(b.begin() + at, b.begin() + at + n);
        // The original stays behind the inserted copies, so times = 3 leaves four in a row.
        for (size_t k = 0; k < times; ++k) b.insert(b.begin() + at, span.begin(), span.end());
        std::snprintf(note, sizeof note, "repeat@%zu+%zux%zu", at, n, times);
        break;
      }
      case 8: {
        const size_t from = pick(b.size());
        const size_t n = std::min<size_t>(1 + pick(1024), b.size() - from);
        const std::vector<BYTE> span(b.begin() + from, b.begin() + from + n);
        const size_t to = std::min(where(), b.size());
        b.insert(b.begin() + to, span.begin(), span.end());
        std::snprintf(note, sizeof note, "insert@%zu<-%zu+%zu", to, from, n);
        break;
      }
      default: {
        const size_t at = where();
        const size_t n = std::min<size_t>(1 + pick(64), b.size() - at);
        const BYTE fill = (rng() & 1) ? 0x00 : 0xFF;
        std::fill(b.begin() + at, b.begin() + at + n, fill);
        std::snprintf(note, sizeof note, "fill@%zu+%zu=%02X", at, n, fill);
        break;
      }
    }
    if (!what.empty()) what += ' ';
    what += note;
  }
  // This must follow the last step, since any later change would spoil the sums again. The
  // remaining quarter keeps its wrong sums.
  if (ext == "png" && (rng() % 4) != 0) FixPngChecksums(b);
  if (pWhat) *pWhat = what;
  return b;
}

}  // namespace fuzz
