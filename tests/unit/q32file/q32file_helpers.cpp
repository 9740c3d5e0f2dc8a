// Helpers of the file library's tests.
#include "q32file_helpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>

namespace qft {

// The leftmost pixel sits in the highest bits: at 4 bits, x = 3 reads the low half of row[1].
// Above 8 bits the bytes are joined first byte highest, so a 16-bit result is not the
// low-byte-first word that Color decodes.
unsigned Image::Index(int x, int y) const {
  const uint8_t* row = Row(y);
  switch (nBits) {
    case 1: return (row[x >> 3] >> (7 - (x & 7))) & 1;
    case 4: return (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 15;
    case 8: return row[x];
    default: {
      const int n = nBits / 8;
      unsigned v = 0;
      for (int k = 0; k < n; ++k) v = v << 8 | row[x * n + k];
      return v;
    }
  }
}

Rgb Image::Color(int x, int y) const {
  const uint8_t* row = Row(y);
  if (nBits <= 8) {
    const unsigned i = Index(x, y);
    if (!palette.empty()) {
      // An index past the palette gives -1 in each channel, which no real colour equals, so a
      // comparison fails instead of reading beyond the entries.
      if (i >= palette.size()) return {-1, -1, -1};
      return {palette[i].peRed, palette[i].peGreen, palette[i].peBlue};
    }
    // Without a palette the index is a grey level stretched to 0..255: at 4 bits, 15 * 17 = 255.
    const int v = nBits == 1 ? (i ? 255 : 0) : nBits == 4 ? static_cast<int>(i * 17) : static_cast<int>(i);
    return {v, v, v};
  }
  if (nBits == 16) {
    const unsigned v = row[2 * x] | row[2 * x + 1] << 8;
    // Scales 0..31 to 0..255, rounded to nearest: 31 gives 255, and 16 gives (4080 + 15) / 31 =
    // 132.
    auto expand = [](unsigned c) { return static_cast<int>((c * 255 + 15) / 31); };
    return {expand((v >> 10) & 31), expand((v >> 5) & 31), expand(v & 31)};
  }
  if (nBits == 24) return {row[3 * x], row[3 * x + 1], row[3 * x + 2]};
  // Delivered CMYK: each byte is 255 minus the ink.
  const uint8_t* p = row + 4 * x;
  auto mul = [](int a, int b) { return (a * b + 127) / 255; };
  return {mul(p[0], p[3]), mul(p[1], p[3]), mul(p[2], p[3])};
}

// The same seed gives the same bytes on every run. Each byte comes from bits 16 to 23 of the
// generator's state, because the low bits of such a generator repeat after a short period.
Image Pattern(int bits, int w, int h, unsigned seed) {
  Image img(bits, w, h);
  uint32_t s = seed * 2654435761u + 12345;
  for (size_t i = 0; i < img.px.size(); ++i) {
    s = s * 1103515245u + 12345;
    img.px[i] = static_cast<uint8_t>(s >> 16);
  }
  // Keep 16-bit pixels' unused top bit clear, as 5-5-5 words have it.
  if (bits == 16) {
    for (size_t i = 1; i < img.px.size(); i += 2) img.px[i] &= 0x7f;
  }
  return img;
}

// The casts wrap at 256: entry 7 has red 7 * 37 + 11 = 270, stored as 14. As 37 is odd, no two of
// the first 256 entries share a red value.
std::vector<PALETTEENTRY> TestPalette(int n) {
  std::vector<PALETTEENTRY> p;
  for (int i = 0; i < n; ++i) {
    p.push_back(PALETTEENTRY{static_cast<BYTE>(i * 37 + 11), static_cast<BYTE>(255 - i * 13),
                             static_cast<BYTE>(i * 101 + 3), 0});
  }
  return p;
}

// The palette size n counts only at 8 bits, where 16 entries still give CT_8BIT_PAL16 and 17 give
// CT_8BIT_PAL256. A depth of 4 falls to CT_OTHER with 24 and 32.
int ColorTypeFor(int bits, size_t n) {
  switch (bits) {
    case 1: return CT_1BIT;
    case 8: return n == 0 ? CT_8BIT_NOPAL : n <= 16 ? CT_8BIT_PAL16 : CT_8BIT_PAL256;
    case 16: return CT_16BIT;
    default: return CT_OTHER;
  }
}

int FormatId(const char* ext) { return q32FileGetFormatID(ext, 0); }

namespace {

// ReadProc gets no context argument, so it finds these through g_read. Both pointers are to
// objects of the ReadImageFile call in progress and hold only while it runs.
struct ReadContext {
  ReadOutcome* out;
  const ReadOptions* options;
};
// Per thread, so that threads can read at once.
thread_local ReadContext* g_read = nullptr;

// Copies a delivered rectangle into the image, pixel by pixel for sub-byte depths.
void Store(Image& img, int x, int y, int w, int rows, const BYTE* data) {
  // An image that was never sized has width 0, so a delivery to it is reported here too. The
  // failure is recorded and the rectangle dropped, but the read goes on.
  if (img.nWidth == 0 || x < 0 || y < 0 || w <= 0 || rows <= 0 || x + w > img.nWidth ||
      y + rows > img.nHeight) {
    ADD_FAILURE() << "delivery outside the image: " << x << "," << y << " " << w << "x" << rows
                  << " into " << img.nWidth << "x" << img.nHeight;
    return;
  }
  // Delivered rows are packed to whole bytes with no further padding: 10 pixels of 1 bit take 2
  // bytes.
  const size_t cbRow = (static_cast<size_t>(img.nBits) * w + 7) / 8;
  for (int j = 0; j < rows; ++j) {
    const BYTE* src = data + cbRow * j;
    uint8_t* dst = img.Row(y + j);
    if (img.nBits >= 8) {
      std::memcpy(dst + static_cast<size_t>(x) * img.nBits / 8, src, cbRow);
      continue;
    }
    // The source starts at bit 0 but the target may start inside a byte, so a one-row image lets
    // Index unpack each pixel before it is merged.
    Image one(img.nBits, w, 1);
    std::memcpy(one.px.data(), src, cbRow);
    for (int i = 0; i < w; ++i) {
      const unsigned v = one.Index(i, 0);
      const int px = x + i;
      if (img.nBits == 1) {
        const uint8_t m = static_cast<uint8_t>(0x80 >> (px & 7));
        dst[px >> 3] = v ? (dst[px >> 3] | m) : (dst[px >> 3] & ~m);
      } else {
        const int shift = (px & 1) ? 0 : 4;
        // Clears only this pixel's four bits before setting them, so the other pixel in the byte
        // keeps its value.
        dst[px >> 1] = static_cast<uint8_t>((dst[px >> 1] & ~(15 << shift)) | v << shift);
      }
    }
  }
}

int ReadProc(int, int x, int y, int w, int rows, BYTE** ppData, int flags, int, int) {
  ReadOutcome& out = *g_read->out;
  const Delivery d{x, y, w, rows, flags};
  if (!ppData || !*ppData) {
    ADD_FAILURE() << "delivery without data";
    return 0;
  }
  // Keep a copy first: the procedure may overwrite what it was given.
  Image& target = (flags & FDF_MAIN) ? out.main : out.thumb;
  Store(target, x, y, w, rows, *ppData);
  out.calls.push_back(d);
  // The callback gets ppData itself, so it can change the bytes or the pointer, and its result
  // becomes the procedure's.
  if (g_read->options->onDelivery) return g_read->options->onDelivery(d, ppData);
  return 1;
}

// Bounds the sizes before they are used to allocate an image, since a damaged file can claim
// anything. When this fails the image stays empty and Store reports whatever is delivered to it.
bool Plausible(const IMAGEINFO32& info) {
  return info.nBits >= 1 && info.nBits <= 32 && info.nWidth > 0 && info.nHeight > 0 &&
         info.nWidth <= 16384 && info.nHeight <= 16384;
}

}  // namespace

// If no block can be had, the outcome comes back with bBlock not set by this call. Otherwise the
// images are sized from the block first, because ReadProc stores into them during qfFileRead.
ReadOutcome ReadImageFile(const std::string& path, const ReadOptions& options) {
  ReadOutcome out;
  HGLOBAL h = qfFileGetFileData(path.c_str(), 0);
  if (!h) return out;
  out.bBlock = true;
  FILEPARAMS32 params{};
  {
    auto* fd = static_cast<FILEDATA32*>(GlobalLock(h));
    // Runs before the block is copied, so the outcome, the palettes and the image sizes all follow
    // the adjusted values.
    if (options.adjust) options.adjust(*fd);
    out.fd = *fd;
    out.mainPalette = PaletteEntries(fd->main.hPalette);
    out.thumbPalette = PaletteEntries(fd->thumb.hPalette);
    GlobalUnlock(h);
  }
  if (Plausible(out.fd.main)) {
    out.main = Image(out.fd.main.nBits, out.fd.main.nWidth, out.fd.main.nHeight);
    out.main.palette = out.mainPalette;
  }
  const int tbits = out.fd.thumb.nBits;
  // A size asked for replaces the file's own, axis by axis; zero or less keeps the file's.
  const int tw = options.cxThumb > 0 ? options.cxThumb : out.fd.thumb.nWidth;
  const int th = options.cyThumb > 0 ? options.cyThumb : out.fd.thumb.nHeight;
  if (out.fd.bThumbnail && tbits >= 1 && tbits <= 32 && tw > 0 && th > 0 && tw <= 16384 && th <= 16384) {
    out.thumb = Image(tbits, tw, th);
    out.thumb.palette = out.thumbPalette;
  }
  params.bMain = options.bMain;
  params.nMainFlags = options.nMainFlags;
  params.bThumb = options.bThumb;
  params.cxThumb = options.cxThumb;
  params.cyThumb = options.cyThumb;
  params.nThumbFlags = options.nThumbFlags;
  ReadContext ctx{&out, &options};
  g_read = &ctx;
  out.nResult = qfFileRead(h, &params, ReadProc);
  g_read = nullptr;
  q32FileFreeFileData(h);
  return out;
}

namespace {

// WriteProc returns a pointer into rows, so the array lives here, beyond that call, and stays
// valid until the next request refills it.
struct WriteContext {
  const WriteSpec* spec;
  std::vector<WriteRequest>* log;
  std::vector<BYTE*> rows;
  int nRequests = 0;
};
thread_local WriteContext* g_write = nullptr;

BYTE** WriteProc(void* pParams, int x, int y, int w, int rows, int flags, int, int) {
  WriteContext& ctx = *g_write;
  const WriteSpec& spec = *ctx.spec;
  if (ctx.log) ctx.log->push_back({x, y, w, rows, flags});
  // Counted before serve can refuse, so serve sees request numbers 0, 1, 2 and so on, refused ones
  // included.
  const int n = ctx.nRequests++;
  if (!pParams) ADD_FAILURE() << "write procedure called without the parameter block";
  if (spec.serve && !spec.serve(n)) return nullptr;
  const Image* img = (flags & FDF_MAIN) ? spec.pImage : spec.pThumb;
  if (!img) {
    ADD_FAILURE() << "thumbnail rows asked for, but none were offered";
    return nullptr;
  }
  // Only full-width requests are accepted, as the row pointers handed back start at each row's
  // first pixel.
  if (x != 0 || w != img->nWidth || y < 0 || rows <= 0 || y + rows > img->nHeight) {
    ADD_FAILURE() << "request outside the image: " << x << "," << y << " " << w << "x" << rows;
    return nullptr;
  }
  ctx.rows.assign(rows, nullptr);
  for (int k = 0; k < rows; ++k) ctx.rows[k] = const_cast<BYTE*>(img->Row(y + k));
  // Returns a valid array whose last row is missing, a different failure from refusing the whole
  // request.
  if (spec.bNullRow) ctx.rows[rows - 1] = nullptr;
  return ctx.rows.data();
}

}  // namespace

// spec.pImage must be set, even when only the thumbnail matters. The block is filled, written
// through WriteProc, then freed; the result is that of qfFileWrite, or 0 if no block could be had.
int WriteImageFile(const WriteSpec& spec, std::vector<WriteRequest>* pLog) {
  HGLOBAL h = qfFileGetFileData(nullptr, 0);
  if (!h) return 0;
  const Image& img = *spec.pImage;
  HPALETTE hPal = MakePalette(img.palette);
  {
    auto* fd = static_cast<FILEDATA32*>(GlobalLock(h));
    fd->nFormatId = spec.nFormat;
    lstrcpynA(fd->szPath, spec.path.c_str(), 260);
    // A negative nColorType means the type is worked out from the depth and palette; any other
    // value is passed on as it is, even one that does not fit the image.
    fd->main = IMAGEINFO32{img.nBits, img.nWidth, img.nHeight, spec.nResolution, spec.nResolution,
                           spec.nColorType >= 0 ? spec.nColorType : ColorTypeFor(img.nBits, img.palette.size()), hPal};
    fd->nLayout = spec.bTiled ? LAYOUT_TILED : 0;
    fd->anReserved1[0] = spec.nTileWidth;
    fd->anReserved1[1] = spec.nTileHeight;
    if (spec.pThumb) {
      fd->bThumbnail = 1;
      // Copies the palette handle along with the rest, so both records hold the same one.
      fd->thumb = fd->main;
      fd->thumb.nWidth = spec.pThumb->nWidth;
      fd->thumb.nHeight = spec.pThumb->nHeight;
    } else if (spec.bAnySizeThumb) {
      fd->bThumbnail = 1;
      fd->thumb = fd->main;
      fd->thumb.nWidth = fd->thumb.nHeight = -1;
    }
    GlobalUnlock(h);
  }
  FILEPARAMS32 params{};
  params.bMain = 1;
  params.nMainFlags = FDF_STANDARD;
  params.bThumb = spec.bAskThumb;
  if (spec.pThumb) {
    params.cxThumb = spec.pThumb->nWidth;
    params.cyThumb = spec.pThumb->nHeight;
    params.nThumbFlags = FDF_STANDARD;
  }
  WriteContext ctx{&spec, pLog, {}, 0};
  g_write = &ctx;
  const int r = qfFileWrite(h, &params, WriteProc);
  // Read straight after the write, before the calls below can replace the thread's last error.
  if (spec.pLastError) *spec.pLastError = GetLastError();
  g_write = nullptr;
  {
    // The palette is the caller's: clear the words so that freeing the block keeps it.
    auto* fd = static_cast<FILEDATA32*>(GlobalLock(h));
    fd->main.hPalette = fd->thumb.hPalette = nullptr;
    GlobalUnlock(h);
  }
  q32FileFreeFileData(h);
  if (hPal) DeleteObject(hPal);
  return r;
}

// The picture goes to q32FileWriteMetafile whole, so no write procedure or WriteContext is
// involved. pic is not deleted here.
int WritePicture(const std::string& path, HENHMETAFILE pic, int w, int h, bool bAnySizeThumb) {
  HGLOBAL hBlock = qfFileGetFileData(nullptr, 0);
  auto* fd = static_cast<FILEDATA32*>(GlobalLock(hBlock));
  fd->nFormatId = FormatId("qfo");
  lstrcpyA(fd->szPath, path.c_str());
  fd->main.nWidth = w;
  fd->main.nHeight = h;
  if (bAnySizeThumb) {
    fd->bThumbnail = 1;
    fd->thumb.nWidth = fd->thumb.nHeight = -1;
  }
  GlobalUnlock(hBlock);
  const int r = q32FileWriteMetafile(hBlock, pic);
  q32FileFreeFileData(hBlock);
  return r;
}

ScratchDir::ScratchDir() {
  static std::atomic<int> counter{0};
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  // The process id keeps test programs running at once apart, and the atomic counter separates
  // directories within one process. GetTempPathA already ends its path with a backslash.
  m_dir = std::string(temp) + "q32file-" + std::to_string(GetCurrentProcessId()) + "-" +
          std::to_string(counter++);
  CreateDirectoryA(m_dir.c_str(), nullptr);
}

namespace {

// Works depth first, because RemoveDirectoryA removes only empty directories.
void RemoveTree(const std::string& dir) {
  WIN32_FIND_DATAA fd;
  HANDLE f = FindFirstFileA((dir + "\\*").c_str(), &fd);
  if (f != INVALID_HANDLE_VALUE) {
    do {
      const std::string name = fd.cFileName;
      // Following these two entries would recurse without end or climb out of the tree.
      if (name == "." || name == "..") continue;
      const std::string full = dir + "\\" + name;
      if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveTree(full);
      } else {
        // DeleteFileA refuses read-only files, which would then keep the directory in place.
        SetFileAttributesA(full.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(full.c_str());
      }
    } while (FindNextFileA(f, &fd));
    // Must come before RemoveDirectoryA: an open search handle keeps the directory from going
    // away.
    FindClose(f);
  }
  RemoveDirectoryA(dir.c_str());
}

}  // namespace

ScratchDir::~ScratchDir() { RemoveTree(m_dir); }

// Lists one level, subdirectories included, and sorts the names because the search order depends
// on the file system.
std::vector<std::string> ScratchDir::Files() const {
  std::vector<std::string> names;
  WIN32_FIND_DATAA fd;
  HANDLE f = FindFirstFileA((m_dir + "\\*").c_str(), &fd);
  if (f == INVALID_HANDLE_VALUE) return names;
  do {
    const std::string name = fd.cFileName;
    if (name != "." && name != "..") names.push_back(name);
  } while (FindNextFileA(f, &fd));
  FindClose(f);
  std::sort(names.begin(), names.end());
  return names;
}

std::string FixtureDir() { return testenv::BinaryDir() + "\\tests\\unit\\q32file\\fixtures"; }

}  // namespace qft
