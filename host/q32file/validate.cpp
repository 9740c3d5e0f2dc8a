// Structural checks of BMP, PNG, JPEG, GIF, TIFF and ICO files.
#include "validate.h"

#include <emmintrin.h>

#include <algorithm>
#include <array>

#include "image.h"

namespace qf {
namespace {

// Walks the headers, chunks, segments and directories of six image formats by offset and returns
// false at the first value that breaks a rule; no pixel is decoded. A read that fails ends the
// check, so a file cut short is refused. Image sizes are held to the limits of SizeAcceptable,
// mostly through Fits, which lets a caller tell a refused size from damage. The PNG chunk walk
// serves both PNG files and PNG images inside icons. CheckIco fills the list from which
// PickIconEntry then chooses.
int32_t Signed(uint32_t v) { return static_cast<int32_t>(v); }

// SizeAcceptable, naming a refused size as such.
bool Fits(int64_t w, int64_t h, Refusal* pWhy) {
  // Writes *pWhy only on a refusal, so the value the caller put there stands for other failures.
  if (SizeAcceptable(w, h)) return true;
  if (pWhy) *pWhy = Refusal::TooLarge;
  return false;
}

// The reflected CRC-32 that PNG uses, one table step per byte; the table is built on the first
// call. The ASCII digits "123456789" give 0xcbf43926.
uint32_t Crc32(const uint8_t* p, size_t n) {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  uint32_t c = 0xffffffffu;
  for (size_t i = 0; i < n; ++i) c = table[(c ^ p[i]) & 0xff] ^ (c >> 8);
  return c ^ 0xffffffffu;
}

// PNG: the header chunk's size, depth and colour type, and the file's bits per pixel.
struct PngHeader {
  uint32_t w = 0, h = 0;
  int nBits = 0;
};

// Accepts a file only by reaching a valid IEND; bytes after it are not looked at. The header may
// be null, and is filled once IHDR passes, so it means something only when the result is true.
bool CheckPngChunks(const Bytes& f, PngHeader* header, Refusal* pWhy = nullptr) {
  static const uint8_t kSig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (!f.Equals(0, kSig, 8)) return false;
  uint64_t off = 8;
  bool first = true, sawData = false, sawPalette = false;
  uint32_t colorType = 0, depth = 0;
  while (true) {
    uint32_t len, crc;
    // A chunk is length, type, data and CRC, 12 bytes around the data. The sum is 64-bit, so a
    // huge length cannot wrap past the bounds check.
    if (!f.U32(off, len, true) || len > 0x7fffffffu || !f.Has(off, 12ull + len)) return false;
    const uint8_t* type = f.data() + off + 4;
    for (int i = 0; i < 4; ++i) {
      const uint8_t c = type[i];
      if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return false;
    }
    // The CRC covers type and data but not the length. For IHDR at offset 8 with 13 data bytes, it
    // runs over 17 bytes from offset 12 and is stored at offset 29.
    if (!f.U32(off + 8 + len, crc, true) || Crc32(type, 4ull + len) != crc) return false;
    const Bytes data = f.Sub(off + 8, len);
    auto is = [type](const char* name) { return type[0] == name[0] && type[1] == name[1] && type[2] == name[2] && type[3] == name[3]; };
    if (first) {
      uint32_t w, h, method, filter, interlace;
      if (!is("IHDR") || len != 13 || !data.U32(0, w, true) || !data.U32(4, h, true) ||
          !data.U8(8, depth) || !data.U8(9, colorType) || !data.U8(10, method) ||
          !data.U8(11, filter) || !data.U8(12, interlace)) {
        return false;
      }
      if (!Fits(w, h, pWhy) || method != 0 || filter != 0 || interlace > 1) return false;
      // Stays 0 when the colour type does not allow the depth, which is refused below.
      int channels = 0;
      switch (colorType) {
        case 0: channels = (depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16) ? 1 : 0; break;
        case 3: channels = (depth == 1 || depth == 2 || depth == 4 || depth == 8) ? 1 : 0; break;
        case 2: channels = (depth == 8 || depth == 16) ? 3 : 0; break;
        case 4: channels = (depth == 8 || depth == 16) ? 2 : 0; break;
        case 6: channels = (depth == 8 || depth == 16) ? 4 : 0; break;
        default: return false;
      }
      if (!channels) return false;
      // Bits per pixel, not per channel: 8-bit RGBA gives 32, a 4-bit palette image 4.
      if (header) *header = PngHeader{w, h, static_cast<int>(depth) * channels};
      first = false;
    } else if (is("IHDR")) {
      return false;
    } else if (is("PLTE")) {
      if (len == 0 || len % 3 || len / 3 > 256 || sawData || sawPalette) return false;
      // No more entries than the indices can name: 2-bit pixels allow 4 entries, 12 bytes.
      if (colorType == 3 && len / 3 > (1u << depth)) return false;
      sawPalette = true;
    } else if (is("IDAT")) {
      sawData = true;
    } else if (is("IEND")) {
      return len == 0 && sawData && (colorType != 3 || sawPalette);
    } else if (!(type[0] & 0x20)) {
      // An unknown critical chunk: a decoder would refuse it.
      return false;
    }
    off += 12ull + len;
  }
}

}  // namespace

// f need only reach the end of the colour table; the pixel data are measured against fileSize. A
// caller can thus check a file from its first bytes.
bool CheckBmpHeader(const Bytes& f, uint64_t fileSize, Refusal* pWhy) {
  uint32_t offBits, hdrSize;
  if (!f.Equals(0, "BM", 2) || !f.U32(10, offBits) || !f.U32(14, hdrSize)) return false;
  int64_t w, h;
  uint32_t planes, bits, compression = 0, clrUsed = 0, sizeImage = 0;
  uint64_t entryBytes = 4;
  // The old 12-byte header has unsigned 16-bit sides and 3-byte palette entries. It has no
  // compression or colour count, so those keep their 0.
  if (hdrSize == 12) {
    uint32_t w16, h16;
    if (!f.U16(18, w16) || !f.U16(20, h16) || !f.U16(22, planes) || !f.U16(24, bits)) return false;
    w = w16;
    h = h16;
    entryBytes = 3;
  } else if (hdrSize == 40 || hdrSize == 52 || hdrSize == 56 || hdrSize == 108 || hdrSize == 124) {
    uint32_t w32, h32;
    if (!f.U32(18, w32) || !f.U32(22, h32) || !f.U16(26, planes) || !f.U16(28, bits) ||
        !f.U32(30, compression) || !f.U32(34, sizeImage) || !f.U32(46, clrUsed)) {
      return false;
    }
    w = Signed(w32);
    h = Signed(h32);
  } else {
    return false;
  }
  // A negative height means the top row comes first. The 64-bit type lets even -2147483648 be
  // negated, and Fits then refuses it; a negative width is refused there too.
  const bool topDown = h < 0;
  if (topDown) h = -h;
  if (planes != 1 || !IsDepth(static_cast<int>(bits)) || !Fits(w, h, pWhy)) return false;
  switch (compression) {
    case BI_RGB: break;
    case BI_RLE8: if (bits != 8 || topDown) return false; break;
    case BI_RLE4: if (bits != 4 || topDown) return false; break;
    case BI_BITFIELDS: if (bits != 16 && bits != 32) return false; break;
    default: return false;
  }
  // Bit masks follow a 40-byte header; larger headers hold them inside.
  const uint64_t masks = (compression == BI_BITFIELDS && hdrSize == 40) ? 12 : 0;
  uint64_t entries = clrUsed;
  if (bits <= 8) {
    // A count of 0 stands for the full table: 16 entries at 4 bits.
    if (entries == 0) entries = 1ull << bits;
    if (entries > (1ull << bits)) return false;
  } else if (entries > 256) {
    return false;
  }
  // With a 40-byte header and 256 entries of 4 bytes, the table ends at 14 + 40 + 1024 = 1078.
  const uint64_t tableEnd = 14ull + hdrSize + masks + entries * entryBytes;
  // Refusing offBits beyond fileSize here keeps the unsigned subtractions below from wrapping.
  if (tableEnd > offBits || offBits > fileSize || !f.Has(0, tableEnd)) return false;
  if (compression == BI_RLE8 || compression == BI_RLE4) {
    // The length of run-length data does not follow from the image size, so the header must state
    // it.
    return sizeImage > 0 && sizeImage <= fileSize - offBits;
  }
  // Ten 24-bit pixels take 240 bits, padded to 8 words or 32 bytes; five such rows need 160 bytes.
  return DibStride(bits, w) * h <= fileSize - offBits;
}

bool CheckBmp(const Bytes& f, Refusal* pWhy) { return CheckBmpHeader(f, f.size(), pWhy); }

bool CheckPng(const Bytes& f, Refusal* pWhy) { return CheckPngChunks(f, nullptr, pWhy); }

namespace {

// The offset of the first 0xFF byte at or after off, or the file's size when there is
// none. Sixteen bytes at a time (SSE2): the scan of a photo's entropy-coded data then
// costs about one read of the file.
uint64_t NextFF(const Bytes& f, uint64_t off) {
  const uint8_t* p = f.data();
  const size_t n = f.size();
  // An offset past the end is clamped, so the result is then the file's size.
  size_t i = static_cast<size_t>(std::min<uint64_t>(off, n));
  const __m128i ff = _mm_set1_epi8(static_cast<char>(0xff));
  for (; i + 16 <= n; i += 16) {
    const int hits = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)), ff));
    // Bit k of hits stands for byte k, so the lowest set bit is the first match: hits of 0x24
    // gives i + 2.
    if (hits) return i + static_cast<unsigned>(__builtin_ctz(static_cast<unsigned>(hits)));
  }
  for (; i < n; ++i) {
    if (p[i] == 0xff) return i;
  }
  return n;
}

}  // namespace

// Follows marker segments to the end marker, which counts only after a frame and a scan. Later
// bytes are not looked at.
bool CheckJpeg(const Bytes& f, Refusal* pWhy) {
  if (!f.Equals(0, "\xff\xd8", 2)) return false;
  uint64_t off = 2;
  bool sawFrame = false, sawScan = false;
  while (true) {
    uint32_t b;
    if (!f.U8(off, b) || b != 0xff) return false;
    // Fill bytes before a marker.
    uint32_t m = 0xff;
    while (m == 0xff) {
      if (!f.U8(++off, m)) return false;
    }
    ++off;
    if (m == 0xd9) return sawFrame && sawScan;
    // These markers carry no length and have no place between segments: a second start of image, a
    // stuffed zero, a restart or 0x01.
    if (m == 0xd8 || m == 0x00 || (m >= 0xd0 && m <= 0xd7) || m == 0x01) return false;
    uint32_t len;
    // The big-endian length counts its own two bytes, so less than 2 is impossible.
    if (!f.U16(off, len, true) || len < 2 || !f.Has(off, len)) return false;
    const Bytes seg = f.Sub(off, len);
    // 0xc4, 0xc8 and 0xcc lie in the frame range but are not frames; 0xc4, for one, defines
    // Huffman tables.
    const bool isFrame = m >= 0xc0 && m <= 0xcf && m != 0xc4 && m != 0xc8 && m != 0xcc;
    if (isFrame) {
      // Baseline, extended and progressive frames, Huffman or arithmetic coded.
      if (sawFrame || !(m == 0xc0 || m == 0xc1 || m == 0xc2 || m == 0xc9 || m == 0xca)) return false;
      uint32_t precision, h, w, nc;
      if (!seg.U8(2, precision) || !seg.U16(3, h, true) || !seg.U16(5, w, true) || !seg.U8(7, nc)) return false;
      // The length must match the component count: three components make 8 + 9 = 17. A height of
      // 0, which JPEG allows to be given later, is refused by Fits.
      if (precision != 8 || !Fits(w, h, pWhy) || nc < 1 || nc > 4 || len != 8 + 3 * nc) return false;
      sawFrame = true;
    }
    off += len;
    if (m == 0xda) {
      if (!sawFrame) return false;
      sawScan = true;
      // Entropy-coded data run to the next marker that is not a stuffed zero or a restart.
      while (true) {
        uint32_t next;
        off = NextFF(f, off);
        // With no 0xFF left, off is the file's size and this read fails: the scan never ended.
        if (!f.U8(off + 1, next)) return false;
        // Leaves off on the 0xFF, where the outer loop expects a marker. A progressive file comes
        // through here once per scan.
        if (next != 0x00 && !(next >= 0xd0 && next <= 0xd7) && next != 0xff) break;
        // After FF FF only one byte is skipped, as the second may begin the marker, as in FF FF
        // D9.
        off += (next == 0xff) ? 1 : 2;
      }
    }
  }
}

bool CheckGif(const Bytes& f, Refusal* pWhy) {
  uint32_t sw, sh, flags;
  if (!(f.Equals(0, "GIF87a", 6) || f.Equals(0, "GIF89a", 6)) || !f.U16(6, sw) || !f.U16(8, sh) ||
      !f.U8(10, flags)) {
    return false;
  }
  uint64_t off = 13;
  // The low three bits give the table size: 7 means 256 colours, 3 << 8 = 768 bytes.
  if (flags & 0x80) off += 3ull << ((flags & 7) + 1);
  // Data come as a count byte followed by that many bytes, until a count of 0. On success the
  // offset is just past that 0.
  auto skipSubBlocks = [&f](uint64_t& at) {
    while (true) {
      uint32_t n;
      if (!f.U8(at, n)) return false;
      ++at;
      if (n == 0) return true;
      if (!f.Has(at, n)) return false;
      at += n;
    }
  };
  int images = 0;
  while (true) {
    uint32_t kind;
    if (!f.U8(off, kind)) return false;
    ++off;
    if (kind == 0x3b) return images > 0;
    if (kind == 0x21) {
      if (!f.Has(off, 1)) return false;
      ++off;
      if (!skipSubBlocks(off)) return false;
    } else if (kind == 0x2c) {
      uint32_t w, h, iflags, codeSize;
      // The offset is past the 0x2c byte, so the first four bytes are the frame's position, which
      // is not checked.
      if (!f.U16(off + 4, w) || !f.U16(off + 6, h) || !f.U8(off + 8, iflags)) return false;
      if (!Fits(w, h, pWhy)) return false;
      off += 9;
      if (iflags & 0x80) off += 3ull << ((iflags & 7) + 1);
      if (!f.U8(off, codeSize) || codeSize < 2 || codeSize > 8) return false;
      ++off;
      if (!skipSubBlocks(off)) return false;
      ++images;
    } else {
      return false;
    }
  }
}

// Checks the first directory only. Strip and tile arrays are noted in the loop and judged after
// it, when the size and the sample count are known.
bool CheckTiff(const Bytes& f, Refusal* pWhy) {
  bool big;
  if (f.Equals(0, "II*\0", 4)) {
    big = false;
  } else if (f.Equals(0, "MM\0*", 4)) {
    big = true;
  } else {
    return false;
  }
  uint32_t ifd, count;
  if (!f.U32(4, ifd, big) || ifd < 8 || !f.U16(ifd, count, big) || count == 0 || count > 1000 ||
      !f.Has(ifd + 2ull, 12ull * count + 4)) {
    return false;
  }
  static const uint32_t kTypeBytes[13] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};
  uint32_t width = 0, height = 0, spp = 1, rowsPerStrip = 0, planar = 1, tileW = 0, tileH = 0;
  // Offsets and byte counts of strips or tiles: (tag entry offset, count, type).
  struct Array { uint32_t count = 0, type = 0; uint64_t at = 0; bool present = false; };
  Array offsets, counts, tileOffsets, tileCounts;
  for (uint32_t i = 0; i < count; ++i) {
    const uint64_t e = ifd + 2ull + 12ull * i;
    uint32_t tag, type, n, value;
    if (!f.U16(e, tag, big) || !f.U16(e + 2, type, big) || !f.U32(e + 4, n, big) || !f.U32(e + 8, value, big)) {
      return false;
    }
    if (type == 0 || type > 12) continue;   // unknown types are skipped by readers too
    const uint64_t total = uint64_t(n) * kTypeBytes[type];
    // Values of up to 4 bytes sit in the entry itself, longer ones at the offset it holds: two
    // 16-bit numbers are inline, three are not.
    const uint64_t at = total <= 4 ? e + 8 : value;
    if (!f.Has(at, total)) return false;
    // Reads at the value's own place instead of using the 32-bit word: a big-endian 16-bit 5 is
    // stored as 00 05 00 00, which as a word would be 0x00050000.
    auto scalar = [&](uint32_t& out) {
      if (n != 1) return false;
      if (type == 3) return f.U16(at, out, big);
      if (type == 4) return f.U32(at, out, big);
      return false;
    };
    switch (tag) {
      case 256: if (!scalar(width)) return false; break;
      case 257: if (!scalar(height)) return false; break;
      case 277: if (!scalar(spp) || spp < 1 || spp > 8) return false; break;
      case 278: if (!scalar(rowsPerStrip)) return false; break;
      case 284: if (!scalar(planar) || planar < 1 || planar > 2) return false; break;
      case 322: if (!scalar(tileW)) return false; break;
      case 323: if (!scalar(tileH)) return false; break;
      case 258:
        for (uint32_t k = 0; k < n; ++k) {
          uint32_t b;
          if (type != 3 || !f.U16(at + 2ull * k, b, big) || b < 1 || b > 16) return false;
        }
        break;
      case 273: offsets = {n, type, at, true}; break;
      case 279: counts = {n, type, at, true}; break;
      case 324: tileOffsets = {n, type, at, true}; break;
      case 325: tileCounts = {n, type, at, true}; break;
      default: break;
    }
  }
  // A missing width or height tag leaves 0, which is refused here, so the divisions below work on
  // real sides.
  if (!Fits(width, height, pWhy)) return false;
  uint64_t expected;
  Array* o;
  Array* c;
  if (tileOffsets.present || tileCounts.present) {
    if (offsets.present || tileW == 0 || tileH == 0 || tileW % 16 || tileH % 16 || tileW > 65536 || tileH > 65536) {
      return false;
    }
    // Edge tiles count whole: 100 x 50 pixels in 32 x 32 tiles need 4 x 2 = 8.
    expected = uint64_t((width + tileW - 1) / tileW) * ((height + tileH - 1) / tileH);
    o = &tileOffsets;
    c = &tileCounts;
  } else {
    // Without a usable value the image is one strip. At 16 rows per strip, a height of 100 gives 7
    // strips.
    if (rowsPerStrip == 0 || rowsPerStrip > height) rowsPerStrip = height;
    expected = (height + uint64_t(rowsPerStrip) - 1) / rowsPerStrip;
    o = &offsets;
    c = &counts;
  }
  // Separate planes store each sample on its own, so 7 strips of three samples become 21.
  if (planar == 2) expected *= spp;
  if (!o->present || !c->present || o->count != expected || c->count != expected) return false;
  for (uint32_t k = 0; k < o->count; ++k) {
    uint32_t so, sc;
    auto read = [&](const Array& a, uint32_t& v) {
      if (a.type == 3) return f.U16(a.at + 2ull * k, v, big);
      if (a.type == 4) return f.U32(a.at + 4ull * k, v, big);
      return false;
    };
    if (!read(*o, so) || !read(*c, sc) || !f.Has(so, sc)) return false;
  }
  return true;
}

// On success entry i of the list is image i of the directory. After a failure the list may hold
// the images that passed before it.
bool CheckIco(const Bytes& f, std::vector<IconEntry>& entries) {
  entries.clear();
  uint32_t reserved, type, count;
  if (!f.U16(0, reserved) || !f.U16(2, type) || !f.U16(4, count) || reserved != 0 || type != 1 ||
      count == 0 || !f.Has(6, 16ull * count)) {
    return false;
  }
  const uint64_t dirEnd = 6 + 16ull * count;
  for (uint32_t i = 0; i < count; ++i) {
    const uint64_t e = 6 + 16ull * i;
    uint32_t bytes, offset;
    if (!f.U32(e + 8, bytes) || !f.U32(e + 12, offset) || offset < dirEnd || !f.Has(offset, bytes)) return false;
    const Bytes image = f.Sub(offset, bytes);
    IconEntry entry;
    static const uint8_t kPngSig[4] = {0x89, 'P', 'N', 'G'};
    if (image.Equals(0, kPngSig, 4)) {
      PngHeader h;
      if (!CheckPngChunks(image, &h)) return false;
      // Size and depth come from the image itself; the directory's own fields for them are not
      // read.
      entry = IconEntry{static_cast<int>(h.w), static_cast<int>(h.h), h.nBits};
    } else {
      uint32_t size, w, h2, planes, bits, compression, clrUsed;
      if (!image.U32(0, size) || !image.U32(4, w) || !image.U32(8, h2) || !image.U16(12, planes) ||
          !image.U16(14, bits) || !image.U32(16, compression) || !image.U32(32, clrUsed)) {
        return false;
      }
      const int64_t sw = Signed(w), sh2 = Signed(h2);
      if (size != 40 || planes > 1 || !IsDepth(static_cast<int>(bits)) || compression != BI_RGB ||
          sh2 <= 0 || sh2 % 2 || !SizeAcceptable(sw, sh2 / 2) || sw > 1024 || sh2 / 2 > 1024) {
        return false;
      }
      // The stored height counts the colour rows and the mask rows together: a 32 x 32 icon says
      // 64.
      const int64_t h = sh2 / 2;
      uint64_t palette = bits <= 8 ? (clrUsed ? clrUsed : (1ull << bits)) : clrUsed;
      if (bits <= 8 && palette > (1ull << bits)) return false;
      if (palette > 256) return false;
      // A 32 x 32 icon at 4 bits needs 40 + 64 + 512 bytes, and 128 more for its 1-bit mask: 744.
      // At 32 bits no mask is demanded.
      uint64_t need = 40 + 4 * palette + DibStride(bits, sw) * h;
      if (bits < 32) need += DibStride(1, sw) * h;
      if (need > bytes) return false;
      entry = IconEntry{static_cast<int>(sw), static_cast<int>(h), static_cast<int>(bits)};
    }
    entries.push_back(entry);
  }
  return true;
}

// A setting of 0 or more is an index, giving -1 when out of range; a negative one asks for the
// largest image. An empty list gives -1.
int PickIconEntry(const std::vector<IconEntry>& entries, int nSetting) {
  if (nSetting >= 0) return nSetting < static_cast<int>(entries.size()) ? nSetting : -1;
  int best = -1;
  for (int i = 0; i < static_cast<int>(entries.size()); ++i) {
    if (best < 0) {
      best = i;
      continue;
    }
    const IconEntry& e = entries[i];
    const IconEntry& b = entries[best];
    const int64_t area = int64_t(e.nWidth) * e.nHeight, bestArea = int64_t(b.nWidth) * b.nHeight;
    // Depth decides only between equal areas, and a full tie keeps the earlier image.
    if (area > bestArea || (area == bestArea && e.nBits > b.nBits)) best = i;
  }
  return best;
}

}  // namespace qf
