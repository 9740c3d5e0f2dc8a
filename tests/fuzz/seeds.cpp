#include "seeds.h"

#include <cstring>

#include "q32base.h"
#include "q32file.h"
#include "q32file_testing.h"
#include "imageio/objwriter.h"
#include "support/palette.h"
#include "testenv.h"

namespace fuzz {
namespace {

const char* const kImageExtensions[] = {"bmp", "png", "gif", "jpg", "jpeg", "tif", "tiff", "ico"};

// Takes what follows the last dot and lowers ASCII capitals, so "A.TIF" gives "tif" and a name
// without a dot gives an empty string, which matches no image extension.
std::string ExtensionOf(const std::string& name) {
  const size_t dot = name.rfind('.');
  std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
  for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return ext;
}

HBUF32 Filled(int nBits, int w, int h, unsigned seed) {
  HBUF32 hBuf = 0;
  if (!buf32Alloc(&hBuf, nBits, w, h, 0, 0)) return 0;
  BYTE* p = nullptr;
  buf32Lock(hBuf, BUFLOCK_ADDRESS, &p);
  // Rows are rounded up to whole bytes before they are multiplied: 300 pixels of 1 bit take 38
  // bytes, and 20 such rows 760.
  const size_t n = (static_cast<size_t>(nBits) * w + 7) / 8 * h;
  // i * 7 alone would repeat every 256 bytes; the slow i / 977 term shifts the pattern further
  // down the buffer. The seed makes buffers differ.
  for (size_t i = 0; i < n; ++i) p[i] = static_cast<BYTE>(i * 7 + seed + i / 977);
  buf32Unlock(hBuf);
  return hBuf;
}

void AddFile(std::vector<Seed>& seeds, const std::string& path, const std::string& name) {
  std::vector<BYTE> bytes = testenv::ReadBytes(path);
  // A file that yields no bytes is left out, so a seed in the list has something to damage.
  if (!bytes.empty()) seeds.push_back({name, ExtensionOf(name), std::move(bytes)});
}

// A 4-bit object file: the library stores it, no buffer holds it.
void WriteFourBit(const std::string& path) {
  HPALETTE hPal = support::MakePalette(16);
  readertest::WriteFourBitObject(path, 50, 30, hPal);
  DeleteObject(hPal);
}

void WriteVector(const std::string& path) {
  HDC hdc = CreateEnhMetaFileA(nullptr, nullptr, nullptr, nullptr);
  if (!hdc) return;
  HBRUSH hRed = CreateSolidBrush(RGB(200, 30, 30));
  SelectObject(hdc, hRed);
  Rectangle(hdc, 10, 10, 150, 80);
  Ellipse(hdc, 40, 20, 190, 95);
  const POINT line[] = {{0, 0}, {199, 99}, {100, 0}};
  Polyline(hdc, line, 3);
  HENHMETAFILE hPicture = CloseEnhMetaFile(hdc);
  // The brush was still selected while the picture was recorded, and GDI does not delete a
  // selected brush; closing the metafile comes first.
  DeleteObject(hRed);
  HGLOBAL hBlock = qfFileGetFileData(nullptr, 0);
  if (hBlock && hPicture) {
    auto* fd = static_cast<FILEDATA32*>(GlobalLock(hBlock));
    fd->nFormatId = q32FileGetFormatID("qfo", 0);
    lstrcpynA(fd->szPath, path.c_str(), MAX_PATH);
    fd->main.nWidth = 200;
    fd->main.nHeight = 100;
    fd->bThumbnail = 1;
    fd->thumb.nWidth = fd->thumb.nHeight = -1;
    GlobalUnlock(hBlock);
    q32FileWriteMetafile(hBlock, hPicture);
  }
  if (hBlock) q32FileFreeFileData(hBlock);
  if (hPicture) DeleteEnhMetaFile(hPicture);
}

}  // namespace

std::vector<Seed> LoadSeeds(const std::string& fixtureDir, const std::string& workDir) {
  std::vector<Seed> seeds;
  WIN32_FIND_DATAA data;
  const HANDLE hFind = FindFirstFileA((fixtureDir + "\\*").c_str(), &data);
  if (hFind != INVALID_HANDLE_VALUE) {
    do {
      const std::string name = data.cFileName;
      for (const char* pszExt : kImageExtensions) {
        // The extensions in the table differ from one another, so a file is added at most once.
        if (ExtensionOf(name) == pszExt) AddFile(seeds, fixtureDir + "\\" + name, name);
      }
    } while (FindNextFileA(hFind, &data));
    FindClose(hFind);
  }

  // Containers of every kind the object reader meets.
  using readertest::ObjectSpec;
  using readertest::Thumb;
  HPALETTE hHalftone = CreateHalftonePalette(nullptr);
  HPALETTE hTwo = support::MakePalette({{0, 0, 0, 0}, {255, 255, 255, 0}});
  const HBUF32 h8 = Filled(8, 150, 40, 1), h1 = Filled(1, 300, 20, 2), h24 = Filled(24, 260, 130, 3);
  const HBUF32 hThumb = Filled(24, 20, 10, 4), h32 = Filled(32, 140, 12, 5), h16 = Filled(16, 90, 70, 6);
  const HBUF32 hBig = Filled(24, 700, 300, 7);
  // The specs hold buffer and palette handles that several kinds share, such as h24 for rows and
  // for tiles, so nothing may be freed until the loop below has written them all.
  struct Kind {
    const char* pszName;
    ObjectSpec spec;
  } kinds[] = {
      {"rows8.qfo", {"qfo", h8, hHalftone}},
      {"tiles1.qfo", {"qfo", h1, hTwo, false, 64}},
      {"rows1.tpl", {"tpl", h1, nullptr}},
      {"thumb24.tpl", {"tpl", h24, nullptr, false, 0, Thumb::Stored, hThumb}},
      {"tilethumb24.qfo", {"qfo", h24, nullptr, false, 32, Thumb::Stored, hThumb}},
      {"anycmyk.qfo", {"qfo", h32, nullptr, true, 0, Thumb::AnySize}},
      {"tilecmyk.qfo", {"qfo", h32, nullptr, true, 16}},
      {"rows16.qfo", {"qfo", h16, nullptr}},
      {"reduced24.qfo", {"qfo", hBig, nullptr, false, 64}},
  };
  for (const Kind& k : kinds) {
    const std::string path = workDir + "\\" + k.pszName;
    if (readertest::WriteObject(path, k.spec) > 0) AddFile(seeds, path, k.pszName);
  }
  WriteFourBit(workDir + "\\rows4.qfo");
  AddFile(seeds, workDir + "\\rows4.qfo", "rows4.qfo");
  WriteVector(workDir + "\\vector.qfo");
  AddFile(seeds, workDir + "\\vector.qfo", "vector.qfo");
  for (HBUF32 h : {h8, h1, h24, hThumb, h32, h16, hBig}) spyBuf32FreeRel(h);
  DeleteObject(hHalftone);
  DeleteObject(hTwo);
  return seeds;
}

}  // namespace fuzz
