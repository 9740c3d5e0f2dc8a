// BMP rows straight from the file: a file of a photo's size held in memory, as the other
// formats are, and then decoded into a copy of its own by the platform's decoder, would be
// two copies of the image beside the host's buffer. The pixels and the descriptor are
// those the platform's decoder gives for the same file.
#include "bmp_source.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "bytes.h"
#include "deliver.h"
#include "file_io.h"
#include "owned_handle.h"
#include "pixels.h"
#include "validate.h"

namespace qf {
namespace {

// The largest header with its bit masks and a 256-entry colour table fits.
constexpr size_t kHeadBytes = 2048;
// Rows read per call: large enough to make the per-call cost vanish, small enough to stay
// in the cache while they are converted and delivered.
constexpr size_t kStripBytes = 256 * 1024;

class File {
 public:
  explicit File(const char* pszPath)
      : m_file(CreateFileA(pszPath, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr)) {}

  bool Open() const { return static_cast<bool>(m_file); }
  bool Size(uint64_t& n) const {
    LARGE_INTEGER size;
    if (!GetFileSizeEx(m_file.Get(), &size) || size.QuadPart < 0) return false;
    n = static_cast<uint64_t>(size.QuadPart);
    return true;
  }
  // Exactly n bytes from offset on.
  bool ReadAt(uint64_t offset, uint8_t* p, size_t n) const {
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(offset);
    if (!SetFilePointerEx(m_file.Get(), at, nullptr, FILE_BEGIN)) return false;
    size_t got = 0;
    if (!ReadFileChunks(m_file.Get(), p, n, &got)) return false;
    // A file that ends early is cut short.
    if (got != n) SetLastError(ERROR_HANDLE_EOF);
    return got == n;
  }

 private:
  COwnedFile m_file;
};

int32_t Signed(uint32_t v) { return static_cast<int32_t>(v); }

class StreamedBmp : public Source {
 public:
  StreamedBmp(std::string path, uint64_t cbFile) : m_path(std::move(path)), m_cbFile(cbFile) {}

  // Reads the description from the header and the colour table; false for a BMP that
  // this reader leaves to the platform's decoder.
  bool Describe(const Bytes& head);
  bool DeliverMain(Sink& sink) override;

 private:
  std::string m_path;
  uint64_t m_cbFile;   // the file is delivered only while it keeps this size
  uint32_t m_offBits = 0;
  int m_nFileBits = 0;
  bool m_bTopDown = false;
};

bool StreamedBmp::Describe(const Bytes& head) {
  uint32_t offBits, hdrSize, bits, entries = 0;
  int32_t w, h, ppmX = 0, ppmY = 0;
  if (!head.U32(10, offBits) || !head.U32(14, hdrSize)) return false;
  if (hdrSize == 12) {
    uint32_t w16, h16;
    if (!head.U16(18, w16) || !head.U16(20, h16) || !head.U16(24, bits)) return false;
    w = static_cast<int32_t>(w16);
    h = static_cast<int32_t>(h16);
  } else if (hdrSize == 40 || hdrSize == 108 || hdrSize == 124) {
    // The platform's decoder takes these; it refuses the 52- and 56-byte headers.
    uint32_t w32, h32, compression, rx, ry;
    if (!head.U32(18, w32) || !head.U32(22, h32) || !head.U16(28, bits) || !head.U32(30, compression) ||
        !head.U32(38, rx) || !head.U32(42, ry) || !head.U32(46, entries)) {
      return false;
    }
    if (compression != BI_RGB) return false;
    w = Signed(w32);
    h = Signed(h32);
    ppmX = Signed(rx);
    ppmY = Signed(ry);
  } else {
    return false;
  }
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return false;
  m_offBits = offBits;
  m_nFileBits = static_cast<int>(bits);
  m_bTopDown = h < 0;
  main.nBits = bits == 32 ? 24 : static_cast<int>(bits);
  main.nWidth = w;
  main.nHeight = m_bTopDown ? -h : h;
  // What the platform's decoder reports: 96 dots per inch without both values.
  const bool bResolution = ppmX != 0 && ppmY != 0;
  main.nResX = ResolutionFromDpi(bResolution ? ppmX * 0.0254 : 96.0);
  main.nResY = ResolutionFromDpi(bResolution ? ppmY * 0.0254 : 96.0);
  if (bits <= 8) {
    if (entries == 0 || hdrSize == 12) entries = 1u << bits;
    const size_t entryBytes = hdrSize == 12 ? 3 : 4;
    const uint64_t table = 14ull + hdrSize;
    for (uint32_t i = 0; i < entries; ++i) {
      uint32_t b, g, r;
      if (!head.U8(table + i * entryBytes, b) || !head.U8(table + i * entryBytes + 1, g) ||
          !head.U8(table + i * entryBytes + 2, r)) {
        return false;
      }
      main.palette.push_back({static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b)});
    }
  }
  return true;
}

// Places of the reading's records: the library's own rows (2), the file's rows (3).
constexpr int kPlaceRows = 2;
constexpr int kPlaceFile = 3;

bool StreamedBmp::DeliverMain(Sink& sink) {
  File file(m_path.c_str());
  uint64_t cbFile = 0;
  if (!file.Open() || !file.Size(cbFile)) return Fail(FileErrorOf(GetLastError(), kPlaceFile));
  // A file that changed its size since it was described is not the file described.
  if (cbFile != m_cbFile) return Fail(Damaged(kPlaceFile));
  const int w = main.nWidth, h = main.nHeight;
  // The header's check held the rows within the file.
  const size_t inStride = static_cast<size_t>(DibStride(m_nFileBits, w));
  const size_t outStride = main.Stride();
  const size_t rows = std::clamp<size_t>(kStripBytes / inStride, 1, static_cast<size_t>(h));
  std::vector<uint8_t> in;
  DeliveryRows out;
  try {
    in.resize(inStride * rows);
  } catch (const std::bad_alloc&) {
    return Fail(OutOfMemory(kPlaceRows));
  }
  if (!out.Allocate(outStride, rows)) return Fail(OutOfMemory(kPlaceRows));
  for (int y = 0; y < h; y += static_cast<int>(rows)) {
    const int n = std::min(static_cast<int>(rows), h - y);
    // Bottom-up files hold the delivered rows y to y + n - 1 as one block read backwards.
    const uint64_t first = m_bTopDown ? static_cast<uint64_t>(y) : static_cast<uint64_t>(h - y - n);
    if (!file.ReadAt(m_offBits + first * inStride, in.data(), inStride * static_cast<size_t>(n))) {
      return Fail(FileErrorOf(GetLastError(), kPlaceFile));
    }
    for (int k = 0; k < n; ++k) {
      const uint8_t* from = in.data() + inStride * static_cast<size_t>(m_bTopDown ? k : n - 1 - k);
      if (m_nFileBits == 24) {
        SwapRgb24(from, out.Row(k), w);
      } else if (m_nFileBits == 32) {
        ConvertRow(RowConvert::Bgrx32ToRgb, from, out.Row(k), w, outStride);
      } else {
        std::memcpy(out.Row(k), from, outStride);
      }
    }
    for (int k = 0; k < n; ++k) {
      if (!sink.Row(y + k, out.Row(k))) return false;
    }
  }
  return true;
}

}  // namespace

std::unique_ptr<Source> OpenStreamedBmp(const char* pszPath, bool* pbTooLarge) {
  *pbTooLarge = false;
  File file(pszPath);
  uint64_t cbFile = 0;
  if (!file.Open() || !file.Size(cbFile)) return nullptr;
  std::vector<uint8_t> head;
  std::unique_ptr<StreamedBmp> source;
  try {
    head.resize(static_cast<size_t>(std::min<uint64_t>(cbFile, kHeadBytes)));
    if (!file.ReadAt(0, head.data(), head.size())) return nullptr;
    const Bytes bytes(head.data(), head.size());
    Refusal why = Refusal::Damaged;
    if (!bytes.Equals(0, "BM", 2)) return nullptr;
    if (!CheckBmpHeader(bytes, cbFile, &why)) {
      *pbTooLarge = why == Refusal::TooLarge;
      return nullptr;
    }
    source = std::make_unique<StreamedBmp>(pszPath, cbFile);
    if (!source->Describe(bytes)) return nullptr;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  return source;
}

}  // namespace qf
