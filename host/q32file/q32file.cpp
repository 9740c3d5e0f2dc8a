// The host's file format library: recognising, describing, reading and writing image
// files. Raster formats are decoded by WIC, except BMPs without compression, which are
// read here; BMPs and the object and template containers are written here.
#include "q32file.h"

#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "bmp_source.h"
#include "container.h"
#include "deliver.h"
#include "file_errors.h"
#include "file_io.h"
#include "filedata.h"
#include "formats.h"
#include "lock_guards.h"
#include "owned_buffer.h"
#include "owned_handle.h"
#include "pixels.h"
#include "q32file_testing.h"
#include "wic_source.h"
#include "writer.h"

using namespace qf;

namespace {

// No armed failure.
constexpr int kNotArmed = 1;
std::atomic<int> g_nFailNextWrite{kNotArmed};

// The icon image to read: key "Entry" of section "ICON" in the host's configuration file
// (in the Windows directory). Without a usable value, the largest and deepest image.
int IconSetting() {
  char text[32] = {};
  GetPrivateProfileStringA("ICON", "Entry", "", text, sizeof(text), "quorvin32.ini");
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  if (end == text || v < -2 || v > 0xffff) return -2;
  return static_cast<int>(v);
}

// The path held in a block, or an empty string when it is not terminated inside its field.
std::string PathOf(const FILEDATA32& fd) {
  const size_t n = strnlen(fd.szPath, sizeof(fd.szPath));
  return n < sizeof(fd.szPath) ? std::string(fd.szPath, n) : std::string();
}

ImageDesc DescOf(const IMAGEINFO32& info) {
  ImageDesc d;
  d.nBits = info.nBits;
  d.nWidth = info.nWidth;
  d.nHeight = info.nHeight;
  d.nResX = info.nResX;
  d.nResY = info.nResY;
  d.bCmyk = info.nColorType == CT_CMYK;
  d.bVector = info.nColorType == CT_VECTOR;
  d.palette = EntriesOf(info.hPalette);
  return d;
}

void Describe(FILEDATA32& fd, const Source& src) {
  FillDescriptor(fd.main, src.main);
  fd.nLayout = src.layout.bTiled ? LAYOUT_TILED : 0;
  TileWidthWord(fd) = src.layout.bTiled ? src.layout.nTileWidth : 0;
  TileHeightWord(fd) = src.layout.bTiled ? src.layout.nTileHeight : 0;
  if (src.thumbKind == ThumbKind::None) return;
  fd.bThumbnail = 1;
  if (src.thumbKind == ThumbKind::Stored) {
    FillDescriptor(fd.thumb, src.thumb);
    return;
  }
  // Any size: the caller writes the size it wants here or into the read parameters.
  ImageDesc t = src.thumb;
  t.palette.clear();
  FillDescriptor(fd.thumb, t);
  fd.thumb.nColorType = src.thumb.ColorType();
  fd.thumb.hPalette = fd.main.hPalette;
  fd.thumb.nWidth = fd.thumb.nHeight = -1;
}

// The main image, whole, in its delivered form.
bool MainRaster(Source& src, Raster& r) {
  if (src.main.bVector) return src.RenderVector(r);
  if (!r.Allocate(src.main.nBits, src.main.nWidth, src.main.nHeight)) return false;
  RasterSink sink(r);
  return src.DeliverMain(sink);
}

bool DeliverAnySizeThumb(Source& src, int cx, int cy, Sink& sink) {
  if (!SizeAcceptable(cx, cy)) return false;
  Raster main, thumb;
  if (!MainRaster(src, main)) return false;
  const bool indexed = !src.thumb.palette.empty();
  return MakeThumbnail(main, indexed, cx, cy, thumb) && DeliverRaster(thumb, src.layout, sink);
}

// Places of the records of qfFileGetFileData: opening the file (1), reading it into memory
// (2), its structure (3); the platform's decoder is place 4 (wic_source.cpp), the block
// handed out place 5.
constexpr int kPlaceOpen = 1;
constexpr int kPlaceWholeFile = 2;
constexpr int kPlaceStructure = 3;
constexpr int kPlaceBlock = 5;
// The place of the library's own rows while it reads.
constexpr int kPlaceReadRows = 2;

// A file that cannot be opened fails where it is opened, any other error while it is read.
int WholeFileReadPlace(DWORD dwError) {
  const FileError opened = FileErrorOf(dwError, kPlaceOpen);
  return opened.nCode == Q32FILE_ERR_NOFILE || opened.nCode == Q32FILE_ERR_NOOPEN ? kPlaceOpen
                                                                                : kPlaceWholeFile;
}

// Records why qfFileGetFileData hands out no block; its result then.
HGLOBAL Refused(const FileError& why) {
  RecordFileError(Q32FILE_OPEN, why);
  return nullptr;
}

// Takes the armed failure of the test surface, if any.
bool TakeInjectedFailure(int& nResult) {
  nResult = g_nFailNextWrite.exchange(kNotArmed);
  return nResult != kNotArmed;
}

// A write's result, and for a result of 0 its cause, which the entry points leave as the
// thread's last error once everything is cleaned up (deleting a temporary would change
// it).
struct WriteOutcome {
  int nResult = 0;
  DWORD dwError = ERROR_SUCCESS;
};

WriteOutcome Failed(DWORD dwError) { return {0, dwError}; }

// An injected failure gives its result once the write was cut short, as a disk that
// fills up would; a write refused before it began keeps its own.
WriteOutcome WithInjection(const WriteOutcome& outcome, bool bInjected, int nInjected) {
  const bool bCut = outcome.nResult > 0 || (outcome.nResult == 0 && outcome.dwError == ERROR_DISK_FULL);
  return bInjected && bCut ? WriteOutcome{nInjected, ERROR_DISK_FULL} : outcome;
}

int Report(const WriteOutcome& outcome) {
  if (outcome.nResult == 0) SetLastError(outcome.dwError);
  return outcome.nResult;
}

// Writes the whole file through an atomic replacement: results as qfFileWrite's.
WriteOutcome WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes, bool bInjected) {
  AtomicFile file;
  if (!file.Open(path.c_str())) return Failed(file.Error());
  if (bInjected) file.FailBeyond(bytes.size() / 2);
  if (!file.WriteAt(0, bytes.data(), bytes.size()) || !file.Commit()) return Failed(file.Error());
  return {1};
}

// A BMP streamed from the rows into its temporary: results as qfFileWrite's.
WriteOutcome WriteBmpFile(const WriteJob& job, const std::string& path, bool bInjected) {
  const uint64_t size = BmpFileSize(job.main);
  if (size == 0) return Failed(ERROR_NOT_SUPPORTED);
  AtomicFile file;
  if (!file.Open(path.c_str())) return Failed(file.Error());
  if (bInjected) file.FailBeyond(size / 2);
  const int r = WriteBmp(job, file);
  if (r < 0) return {r};
  if (r == 0 || !file.Commit()) return Failed(file.Error());
  return {1};
}

// The job described by the block and the parameters.
WriteOutcome DescribeWrite(HGLOBAL hFileData, const FILEPARAMS32& params, WriteJob& job, std::string& path) {
  BlockLock lock(hFileData);
  FILEDATA32* fd = lock.Data();
  if (!fd) return Failed(ERROR_INVALID_HANDLE);
  path = PathOf(*fd);
  job.nFormat = fd->nFormatId;
  job.main = DescOf(fd->main);
  if (fd->nLayout == LAYOUT_TILED) {
    job.layout.bTiled = true;
    job.layout.nTileWidth = TileWidthWord(*fd) > 0 ? TileWidthWord(*fd) : kDefaultTile;
    job.layout.nTileHeight = TileHeightWord(*fd) > 0 ? TileHeightWord(*fd) : kDefaultTile;
  }
  if (KeepsThumbnail(job.nFormat) && params.bThumb) {
    if (fd->bThumbnail && fd->thumb.nWidth == -1 && fd->thumb.nHeight == -1) {
      job.thumbKind = ThumbKind::AnySize;
    } else {
      job.thumbKind = ThumbKind::Stored;
      job.thumb = fd->bThumbnail && fd->thumb.nBits ? DescOf(fd->thumb) : job.main;
      // The size asked in the parameters wins over the descriptor's.
      if (params.cxThumb > 0 && params.cyThumb > 0) {
        job.thumb.nWidth = params.cxThumb;
        job.thumb.nHeight = params.cyThumb;
      }
      job.thumb.bVector = false;
    }
  }
  if (path.empty()) return Failed(ERROR_INVALID_NAME);
  if (!IsWritable(job.nFormat)) return Failed(ERROR_NOT_SUPPORTED);
  return {1};
}

WriteOutcome Write(HGLOBAL hFileData, void* pParams, QFWRITEPROC pfnWrite, bool bInjected) {
  if (!pParams || !pfnWrite) return Failed(ERROR_INVALID_PARAMETER);
  const BlockCall call(hFileData);
  if (!call.Held()) return Failed(ERROR_INVALID_HANDLE);
  const auto* params = static_cast<const FILEPARAMS32*>(pParams);
  WriteJob job;
  std::string path;
  try {
    const WriteOutcome described = DescribeWrite(hFileData, *params, job, path);
    if (described.nResult <= 0) return described;
    job.pfnWrite = pfnWrite;
    job.pParams = pParams;
    job.nMainFlags = params->nMainFlags | FDF_MAIN;
    job.nThumbFlags = params->nThumbFlags & ~FDF_MAIN;
    // Rows are gathered into writes of 1 MB, not copied as a whole image.
    if (job.nFormat == FMT_BMP) return WriteBmpFile(job, path, bInjected);
    std::vector<uint8_t> bytes;
    const int r = BuildContainer(job, bytes);
    if (r < 0) return {r};
    if (r == 0) return Failed(ERROR_NOT_SUPPORTED);
    return WriteBytes(path, bytes, bInjected);
  } catch (const std::bad_alloc&) {
    return Failed(ERROR_NOT_ENOUGH_MEMORY);
  }
}

WriteOutcome WriteMetafile(HGLOBAL hFileData, HENHMETAFILE hPicture, bool bInjected) {
  if (!hPicture) return Failed(ERROR_INVALID_PARAMETER);
  const BlockCall call(hFileData);
  ContainerContent c;
  std::string path;
  {
    BlockLock lock(hFileData);
    FILEDATA32* fd = lock.Data();
    if (!call.Held() || !fd) return Failed(ERROR_INVALID_HANDLE);
    path = PathOf(*fd);
    c.nFormat = fd->nFormatId;
    c.main.nWidth = fd->main.nWidth;
    c.main.nHeight = fd->main.nHeight;
    if (fd->bThumbnail && fd->thumb.nWidth == -1 && fd->thumb.nHeight == -1) c.thumbKind = ThumbKind::AnySize;
  }
  if (path.empty()) return Failed(ERROR_INVALID_NAME);
  c.main.bVector = true;
  c.main.nBits = 24;
  const UINT cb = GetEnhMetaFileBits(hPicture, 0, nullptr);
  if (cb == 0) return Failed(ERROR_INVALID_PARAMETER);
  std::vector<uint8_t> bytes;
  try {
    c.metafile.resize(cb);
    if (GetEnhMetaFileBits(hPicture, cb, c.metafile.data()) != cb) return Failed(ERROR_INVALID_PARAMETER);
    if (c.main.nWidth <= 0 || c.main.nHeight <= 0) {
      ENHMETAHEADER header{};
      if (!GetEnhMetaFileHeader(hPicture, sizeof(header), &header)) return Failed(ERROR_INVALID_PARAMETER);
      c.main.nWidth = header.rclBounds.right + 1;
      c.main.nHeight = header.rclBounds.bottom + 1;
    }
    if (!SerializeContainer(c, bytes)) return Failed(ERROR_NOT_SUPPORTED);
    return WriteBytes(path, bytes, bInjected);
  } catch (const std::bad_alloc&) {
    return Failed(ERROR_NOT_ENOUGH_MEMORY);
  }
}

}  // namespace

extern "C" HGLOBAL qfFileGetFileData(const char* pszPath, int) {
  if (!pszPath) return NewBlock();
  const size_t cbPath = strnlen(pszPath, sizeof(FILEDATA32::szPath));
  if (cbPath == 0 || cbPath >= sizeof(FILEDATA32::szPath)) return nullptr;

  // An uncompressed BMP is read from the file as it is delivered; every other file is
  // read whole first.
  bool bTooLarge = false;
  std::unique_ptr<Source> source = OpenStreamedBmp(pszPath, &bTooLarge);
  if (bTooLarge) return Refused({Q32FILE_ERR_TOOLARGE, kPlaceStructure});
  int format = source ? FMT_BMP : FMT_NONE;
  if (!source) {
    std::vector<uint8_t> file;
    if (!ReadWholeFile(pszPath, file)) {
      const DWORD dwError = GetLastError();
      return Refused(FileErrorOf(dwError, WholeFileReadPlace(dwError)));
    }
    format = FormatOfContent(Bytes(file.data(), file.size()));
    FileError why = Damaged(kPlaceStructure);
    if (format == FMT_QFO || format == FMT_TPL) {
      source = OpenContainer(std::move(file));
    } else if (format != FMT_NONE) {
      source = OpenWicSource(format, std::move(file), format == FMT_ICO ? IconSetting() : -2, &why);
    }
    // A known format whose file cannot be described is a failure; an unknown one gets a
    // block whose recognised word is 0.
    if (format != FMT_NONE && !source) return Refused(why);
  }

  HGLOBAL h = NewBlock();
  if (!h) return Refused(OutOfMemory(kPlaceBlock));
  BlockLock lock(h);
  FILEDATA32* fd = lock.Data();
  fd->nFormatId = format;
  std::memcpy(fd->szPath, pszPath, cbPath);
  fd->bRecognised = format != FMT_NONE;
  if (source) {
    Describe(*fd, *source);
    lock.Tail()->pSource = source.release();
  }
  return h;
}

extern "C" int q32FileFreeFileData(HGLOBAL hFileData) { return FreeBlock(hFileData) ? 1 : 0; }

extern "C" int q32FileGetFormatID(const char* pszExtension, int) { return FormatOfExtension(pszExtension); }

extern "C" HGLOBAL qfFileGetFormatInfo(int nFormatId) {
  if (nFormatId <= FMT_NONE || nFormatId > FMT_TPL) return nullptr;
  COwnedGlobal block(GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(FORMATINFO32)));
  {
    const CGlobalLock<FORMATINFO32> info(block.Get());
    if (!info) return nullptr;
    info->bThumbnail = KeepsThumbnail(nFormatId) ? 1 : 0;
  }
  return block.Detach();
}

extern "C" int qfFileRead(HGLOBAL hFileData, void* pParams, QFREADPROC pfnRead) {
  if (!pParams || !pfnRead) return 0;
  const BlockCall call(hFileData);
  const auto* params = static_cast<const FILEPARAMS32*>(pParams);
  Source* src = nullptr;
  int cxThumb = 0, cyThumb = 0;
  {
    // The block is locked only while it is read: the procedures run with it unlocked.
    BlockLock lock(hFileData);
    if (!lock.Data() || !(src = lock.Tail()->pSource)) return 0;
    cxThumb = lock.Data()->thumb.nWidth;
    cyThumb = lock.Data()->thumb.nHeight;
  }
  const bool wantMain = params->bMain != 0;
  const bool wantThumb = params->bThumb != 0 && src->thumbKind != ThumbKind::None;
  if (!wantMain && !wantThumb) return 0;
  src->bFailed = false;
  try {
    if (wantMain) {
      ProcSink sink(pfnRead, params->nMainFlags | FDF_MAIN, src->main.nWidth);
      if (!src->DeliverMain(sink)) {
        // A procedure that stopped the read knows why; a source that failed says so.
        if (src->bFailed) RecordFileError(Q32FILE_READ, src->failure);
        return 0;
      }
    }
    if (wantThumb) {
      const int flags = params->nThumbFlags & ~FDF_MAIN;
      if (src->thumbKind == ThumbKind::Stored) {
        ProcSink sink(pfnRead, flags, src->thumb.nWidth);
        if (!src->DeliverStoredThumb(sink)) return 0;
      } else {
        // The size asked in the parameters, else the one written into the descriptor.
        if (params->cxThumb > 0 && params->cyThumb > 0) {
          cxThumb = params->cxThumb;
          cyThumb = params->cyThumb;
        }
        ProcSink sink(pfnRead, flags, cxThumb);
        if (!DeliverAnySizeThumb(*src, cxThumb, cyThumb, sink)) return 0;
      }
    }
  } catch (const std::bad_alloc&) {
    RecordFileError(Q32FILE_READ, OutOfMemory(kPlaceReadRows));
    return 0;
  }
  return 1;
}

extern "C" int qfFileReadVector(HGLOBAL hFileData, HBUF32* phBuf, QFVECTORPROC pfnVector, int) {
  if (!phBuf) return 0;
  const BlockCall call(hFileData);
  Source* src = nullptr;
  {
    BlockLock lock(hFileData);
    if (!lock.Data() || !(src = lock.Tail()->pSource) || !src->main.bVector) return 0;
  }
  Raster picture;
  try {
    if (!src->RenderVector(picture)) return 0;
  } catch (const std::bad_alloc&) {
    return 0;
  }
  HBUF32 hBuf = 0;
  if (!buf32Alloc(&hBuf, 24, picture.nWidth, picture.nHeight, 0, 0) || !hBuf) return 0;
  COwnedBuffer buffer(hBuf);
  {
    const CBufferLock lock(hBuf, BUFLOCK_ADDRESS);
    if (!lock.Address()) return 0;
    std::memcpy(lock.Address(), picture.pixels.data(), picture.pixels.size());
  }
  if (pfnVector && !pfnVector(0, 0, 0)) return 0;
  *phBuf = buffer.Detach();
  return 1;
}

extern "C" int qfFileWrite(HGLOBAL hFileData, void* pParams, QFWRITEPROC pfnWrite) {
  int nInjected = 0;
  const bool bInjected = TakeInjectedFailure(nInjected);
  return Report(WithInjection(Write(hFileData, pParams, pfnWrite, bInjected), bInjected, nInjected));
}

extern "C" int q32FileWriteMetafile(HGLOBAL hFileData, HENHMETAFILE hPicture) {
  int nInjected = 0;
  const bool bInjected = TakeInjectedFailure(nInjected);
  return Report(WithInjection(WriteMetafile(hFileData, hPicture, bInjected), bInjected, nInjected));
}

extern "C" int q32FileTestOpenBlocks(void) { return OpenBlockCount(); }

extern "C" void q32FileTestFailNextWrite(int nResult) {
  g_nFailNextWrite.store(nResult == 0 || nResult == -1 ? nResult : kNotArmed);
}
