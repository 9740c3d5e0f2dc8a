#include "hostimage.h"

#include <cstring>
#include <optional>
#include <vector>

#include "errrecords.h"
#include "loader.h"
#include "lock_guards.h"
#include "q32file.h"
#include "reasons.h"

void StoreBlock(BYTE* pImage, int nBits, int nImageWidth, int nImageHeight, int x, int y,
                int nWidth, int nHeight, const BYTE* pBlock) {
  // Rows are padded to whole bytes, no further: 10 pixels of 1 bit take (10 + 7) / 8 = 2 bytes.
  const size_t imageStride = (static_cast<size_t>(nBits) * nImageWidth + 7) / 8;
  const size_t blockStride = (static_cast<size_t>(nBits) * nWidth + 7) / 8;
  // x0 and x1 bound the block's columns that land inside the image. With x = -3, nWidth = 10 and
  // nImageWidth = 5 they are 3 and 8, so block columns 3 to 7 go to image columns 0 to 4.
  const int x0 = x < 0 ? -x : 0;
  const int x1 = x + nWidth > nImageWidth ? nImageWidth - x : nWidth;
  for (int row = 0; row < nHeight; ++row) {
    const int iy = y + row;
    // Tested before any pointer is formed from iy. A block wholly left or right of the image gives
    // x0 >= x1 and stores nothing.
    if (iy < 0 || iy >= nImageHeight || x0 >= x1) continue;
    BYTE* pTo = pImage + iy * imageStride;
    const BYTE* pFrom = pBlock + row * blockStride;
    if (nBits % 8 == 0) {
      const int bytes = nBits / 8;
      std::memcpy(pTo + static_cast<size_t>(x + x0) * bytes, pFrom + static_cast<size_t>(x0) * bytes,
                  static_cast<size_t>(x1 - x0) * bytes);
      continue;
    }
    // Sub-byte pixels, leftmost in the high bits; a block need not start on a byte.
    const int mask = (1 << nBits) - 1;
    // One pixel at a time, replacing its own bits and keeping its neighbours'. For 1 bit at image
    // column 3, toBit is 3 and shift is 8 - 1 - 3 = 4, so bit 4 of the first byte changes.
    for (int i = x0; i < x1; ++i) {
      const int fromBit = i * nBits;
      const int toBit = (x + i) * nBits;
      const int value = (pFrom[fromBit / 8] >> (8 - nBits - fromBit % 8)) & mask;
      const int shift = 8 - nBits - toBit % 8;
      BYTE& to = pTo[toBit / 8];
      to = static_cast<BYTE>((to & ~(mask << shift)) | (value << shift));
    }
  }
}

namespace {

// q32File is loaded the way the module is, by name at run time.
class FileLibrary {
 public:
  // When the library does not load, the three pointers keep their null initial values and Usable()
  // is false; callers test that before calling through them.
  FileLibrary() : m_module(LoadLibraryA("q32File.dll")) {
    if (!m_module) return;
    GetFileData = ProcAddress<decltype(GetFileData)>(m_module.Get(), "qfFileGetFileData");
    FreeFileData = ProcAddress<decltype(FreeFileData)>(m_module.Get(), "q32FileFreeFileData");
    Read = ProcAddress<decltype(Read)>(m_module.Get(), "qfFileRead");
  }
  bool Usable() const { return GetFileData && FreeFileData && Read; }

  decltype(&qfFileGetFileData) GetFileData = nullptr;
  decltype(&q32FileFreeFileData) FreeFileData = nullptr;
  decltype(&qfFileRead) Read = nullptr;

 private:
  COwnedLibrary m_module;
};

// The file library's per-file block, freed through the library.
class FileData {
 public:
  // Holds a reference to the library object, which must outlive this one because the destructor
  // calls through it. Callers therefore declare the FileLibrary first.
  FileData(const FileLibrary& lib, HGLOBAL h) : m_lib(lib), m_h(h) {}
  ~FileData() {
    if (m_h) m_lib.FreeFileData(m_h);
  }
  FileData(const FileData&) = delete;
  FileData& operator=(const FileData&) = delete;
  HGLOBAL get() const { return m_h; }

 private:
  const FileLibrary& m_lib;
  HGLOBAL m_h;
};

// A copy of a palette that the caller deletes; 0 for none.
HPALETTE DuplicatePalette(HPALETTE hPal) {
  if (!hPal) return nullptr;
  WORD count = 0;
  // For a palette, GetObject yields its number of entries as a WORD.
  if (!GetObjectA(hPal, sizeof count, &count) || count == 0) return nullptr;
  // LOGPALETTE already contains one entry, so the block has room for one more than count.
  std::vector<BYTE> block(sizeof(LOGPALETTE) + count * sizeof(PALETTEENTRY));
  LOGPALETTE* pLog = reinterpret_cast<LOGPALETTE*>(block.data());
  pLog->palVersion = 0x300;
  pLog->palNumEntries = count;
  GetPaletteEntries(hPal, 0, count, pLog->palPalEntry);
  return CreatePalette(pLog);
}

// The read procedure gets no context of its own: the one read in progress is here.
struct ReadTarget {
  BYTE* pImage;
  int nBits;
  int nWidth;
  int nHeight;
};
// Set by ReadPixels just for the duration of the library's read, and null otherwise.
ReadTarget* g_pTarget = nullptr;

// Answers 1 whether or not it stores anything. With no target set, a read thus runs through the
// file and discards its pixels.
int ReadProc(int, int x, int y, int nWidth, int nRows, BYTE** ppData, int nFlags, int, int) {
  ReadTarget* t = g_pTarget;
  if (!t || !(nFlags & FDF_MAIN) || !ppData || !*ppData) return 1;
  // A row is a block one pixel high: rows and blocks are stored alike.
  StoreBlock(t->pImage, t->nBits, t->nWidth, t->nHeight, x, y, nWidth, nRows, *ppData);
  return 1;
}

}  // namespace

void HostImage::Release() {
  m_buffer.Release();
  m_palette.Release();
}

namespace {

// Why q32File failed, from the record it left since record nFirst, or "".
std::string FileLibrarySays(int nFirst) {
  const std::vector<C32ERRRECORD> records = ErrorRecordsSince(nFirst);
  const C32ERRRECORD* pRecord = FileLibraryRecord(records);
  return pRecord ? FileLibraryReason(*pRecord) : "";
}

// The image that q32File describes in the file, or why it describes none.
std::string Describe(const FileData& data, int nFirstRecord, IMAGEINFO32* pInfo, bool* pbThumbnail) {
  if (!data.get()) {
    const std::string says = FileLibrarySays(nFirstRecord);
    if (!says.empty()) return says;
    return "q32File makes out no image in the file: it is damaged, cut short, or of a kind "
           "q32File does not read";
  }
  const CGlobalLock<const FILEDATA32> fd(data.get());
  if (!fd) return "the file's description cannot be locked";
  if (!fd->bRecognised) return "q32File does not recognise the file's format";
  *pInfo = fd->main;
  *pbThumbnail = fd->bThumbnail != 0;
  if (pInfo->nWidth <= 0 || pInfo->nHeight <= 0) return "the image has no size";
  return "";
}

// A file that q32File has opened and described: where the check and the read both start.
class OpenedImage {
 public:
  // "" when q32File describes an image with a size in the file at pszPath, else why not.
  // q32File is loaded only for a file that is there to read.
  std::string Open(const char* pszPath) {
    const std::string problem = FileProblem(pszPath);
    if (!problem.empty()) return problem;
    m_lib.emplace();
    if (!m_lib->Usable()) return "q32File.dll cannot be loaded";
    const int nFirstRecord = c32TestLogCount();
    m_data.emplace(*m_lib, m_lib->GetFileData(pszPath, 0));
    return Describe(*m_data, nFirstRecord, &m_info, &m_bThumbnail);
  }

  // After a successful Open: "" when a buffer of the image's size can be had now (the
  // module reads CMYK into 24 bits), else that the image is too large for memory.
  std::string CheckBufferFits() const {
    const int nBits = m_info.nBits == 32 ? 24 : m_info.nBits;
    // A depth that q32Base keeps no buffers of is no question of memory.
    if (nBits != 1 && nBits != 8 && nBits != 16 && nBits != 24)
      return "the image has " + std::to_string(m_info.nBits) +
             " bits per pixel, a depth of which q32Base holds no buffers";
    HBUF32 hBuf = 0;
    if (buf32Alloc(&hBuf, nBits, m_info.nWidth, m_info.nHeight, 0, 0) && hBuf) {
      spyBuf32FreeRel(hBuf);
      return "";
    }
    const unsigned long long cb =
        (static_cast<unsigned long long>(nBits) * m_info.nWidth + 7) / 8 * m_info.nHeight;
    return "the image is too large for memory: " + std::to_string(m_info.nWidth) + " x " +
           std::to_string(m_info.nHeight) + " pixels at " + std::to_string(nBits) + " bits take " +
           std::to_string((cb + (1 << 20) - 1) >> 20) + " MB in one buffer of q32Base" +
           (cb > BUF32_MAX_BYTES ? ", more than it holds" : ", which cannot be had now");
  }

  // After a successful Open: the main image into pTarget's pixels, or only through the
  // file when it is null.
  std::string ReadPixels(ReadTarget* pTarget) const {
    FILEPARAMS32 params = {};
    params.bMain = 1;
    params.nMainFlags = FDF_STANDARD;
    if (m_bThumbnail) {
      params.cxThumb = m_info.nWidth;
      params.cyThumb = m_info.nHeight;
    }
    g_pTarget = pTarget;
    const int nFirstRecord = c32TestLogCount();
    const int result = m_lib->Read(m_data->get(), &params, ReadProc);
    g_pTarget = nullptr;
    if (result > 0) return "";
    const std::string says = FileLibrarySays(nFirstRecord);
    if (!says.empty()) return says;
    return "q32File could not deliver the image's pixels (" + std::to_string(result) +
           "): the file is damaged or cut short";
  }

  const IMAGEINFO32& Info() const { return m_info; }

 private:
  std::optional<FileLibrary> m_lib;
  std::optional<FileData> m_data;  // after m_lib: the block is freed through the library
  IMAGEINFO32 m_info = {};
  bool m_bThumbnail = false;
};

}  // namespace

std::string FileLibraryProblem(const char* pszPath) {
  OpenedImage image;
  std::string why = image.Open(pszPath);
  if (why.empty()) why = image.CheckBufferFits();
  return why.empty() ? image.ReadPixels(nullptr) : why;
}

bool ImageSizeOf(const char* pszPath, SIZE* pSize) {
  OpenedImage image;
  if (!image.Open(pszPath).empty()) return false;
  *pSize = {image.Info().nWidth, image.Info().nHeight};
  return true;
}

std::string HostImage::Read(const char* pszPath) {
  Release();
  OpenedImage image;
  const std::string why = image.Open(pszPath);
  if (!why.empty()) return why;
  const IMAGEINFO32& info = image.Info();
  if (info.nBits != 1 && info.nBits != 8 && info.nBits != 16 && info.nBits != 24)
    return "the host reads 1, 8, 16 and 24 bits per pixel, not " + std::to_string(info.nBits);

  if (!buf32Alloc(m_buffer.Receive(), info.nBits, info.nWidth, info.nHeight, 0, 0) ||
      !m_buffer) {
    m_buffer.Detach();  // what a failed allocation left in the handle is no buffer
    return "no memory for the image buffer";
  }
  // The descriptor's palette is the library's and goes with the file block.
  m_palette.Reset(DuplicatePalette(info.hPalette));

  std::string result;
  {
    const CBufferLock lock(m_buffer.Get(), BUFLOCK_ADDRESS);
    if (!lock.Address()) {
      Release();
      return "the image buffer cannot be locked";
    }
    ReadTarget target{lock.Address(), info.nBits, info.nWidth, info.nHeight};
    result = image.ReadPixels(&target);
  }
  if (!result.empty()) Release();
  return result;
}

std::string HostImage::DropPalette() {
  if (!m_palette) return "";
  HBUF32 hTrue = 0;
  // The conversion needs the old buffer and the palette for its colours, so both stay until the
  // copy exists; a failure returns with them untouched.
  if (!cvt32BufType(2, nullptr, CT_8BIT_PAL256, 2, m_buffer.Get(), &hTrue, 0, m_palette.Get(), 0,
                    0, 0) ||
      !hTrue)
    return "q32Base could not make a 24-bit copy";
  // Must come before Reset(): it empties the buffer member too, and would otherwise release the
  // new copy.
  Release();
  m_buffer.Reset(hTrue);
  return "";
}
