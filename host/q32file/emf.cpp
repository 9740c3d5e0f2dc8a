// Enhanced metafiles: a record check before playback, and playback into a 24-bit raster.
#include "emf.h"

#include <windows.h>

#include <cstring>

namespace qf {
namespace {

// How a record's size is checked.
enum class Shape {
  Fixed,        // exactly nSize bytes
  Points16,     // 28 bytes (bounds, count) then count POINTS
  Points32,     // 28 bytes then count POINTL
  PolyPoly16,   // 32 bytes (bounds, polys, total) then polys DWORD counts and total POINTS
  PolyPoly32,
};

struct RecordRule {
  DWORD iType;
  Shape shape;
  DWORD nSize;      // Fixed: the size; otherwise the fixed part
  int nObjectAt;    // byte offset of an object index to check, or 0
  bool bCreates;    // the index names a new object (not a stock object)
};

// The drawing records that GDI's recorder produces for shapes, lines, pens, brushes and
// mapping: enough for pictures made with CreateEnhMetaFile and the common GDI calls.
const RecordRule kRules[] = {
  {EMR_POLYBEZIER, Shape::Points32, 28, 0, false},
  {EMR_POLYGON, Shape::Points32, 28, 0, false},
  {EMR_POLYLINE, Shape::Points32, 28, 0, false},
  {EMR_POLYBEZIERTO, Shape::Points32, 28, 0, false},
  {EMR_POLYLINETO, Shape::Points32, 28, 0, false},
  {EMR_POLYPOLYLINE, Shape::PolyPoly32, 32, 0, false},
  {EMR_POLYPOLYGON, Shape::PolyPoly32, 32, 0, false},
  {EMR_SETWINDOWEXTEX, Shape::Fixed, 16, 0, false},
  {EMR_SETWINDOWORGEX, Shape::Fixed, 16, 0, false},
  {EMR_SETVIEWPORTEXTEX, Shape::Fixed, 16, 0, false},
  {EMR_SETVIEWPORTORGEX, Shape::Fixed, 16, 0, false},
  {EMR_SETBRUSHORGEX, Shape::Fixed, 16, 0, false},
  {EMR_SETMAPMODE, Shape::Fixed, 12, 0, false},
  {EMR_SETBKMODE, Shape::Fixed, 12, 0, false},
  {EMR_SETPOLYFILLMODE, Shape::Fixed, 12, 0, false},
  {EMR_SETROP2, Shape::Fixed, 12, 0, false},
  {EMR_SETSTRETCHBLTMODE, Shape::Fixed, 12, 0, false},
  {EMR_SETTEXTALIGN, Shape::Fixed, 12, 0, false},
  {EMR_SETTEXTCOLOR, Shape::Fixed, 12, 0, false},
  {EMR_SETBKCOLOR, Shape::Fixed, 12, 0, false},
  {EMR_MOVETOEX, Shape::Fixed, 16, 0, false},
  {EMR_INTERSECTCLIPRECT, Shape::Fixed, 24, 0, false},
  {EMR_EXCLUDECLIPRECT, Shape::Fixed, 24, 0, false},
  {EMR_SAVEDC, Shape::Fixed, 8, 0, false},
  {EMR_RESTOREDC, Shape::Fixed, 12, 0, false},
  {EMR_SETWORLDTRANSFORM, Shape::Fixed, 32, 0, false},
  {EMR_MODIFYWORLDTRANSFORM, Shape::Fixed, 36, 0, false},
  {EMR_SELECTOBJECT, Shape::Fixed, 12, 8, false},
  {EMR_CREATEPEN, Shape::Fixed, 28, 8, true},
  {EMR_CREATEBRUSHINDIRECT, Shape::Fixed, 24, 8, true},
  {EMR_DELETEOBJECT, Shape::Fixed, 12, 8, true},
  {EMR_ANGLEARC, Shape::Fixed, 28, 0, false},
  {EMR_ELLIPSE, Shape::Fixed, 24, 0, false},
  {EMR_RECTANGLE, Shape::Fixed, 24, 0, false},
  {EMR_ROUNDRECT, Shape::Fixed, 32, 0, false},
  {EMR_ARC, Shape::Fixed, 40, 0, false},
  {EMR_CHORD, Shape::Fixed, 40, 0, false},
  {EMR_PIE, Shape::Fixed, 40, 0, false},
  {EMR_LINETO, Shape::Fixed, 16, 0, false},
  {EMR_ARCTO, Shape::Fixed, 40, 0, false},
  {EMR_SETARCDIRECTION, Shape::Fixed, 12, 0, false},
  {EMR_SETMITERLIMIT, Shape::Fixed, 12, 0, false},
  {EMR_BEGINPATH, Shape::Fixed, 8, 0, false},
  {EMR_ENDPATH, Shape::Fixed, 8, 0, false},
  {EMR_CLOSEFIGURE, Shape::Fixed, 8, 0, false},
  {EMR_FILLPATH, Shape::Fixed, 24, 0, false},
  {EMR_STROKEANDFILLPATH, Shape::Fixed, 24, 0, false},
  {EMR_STROKEPATH, Shape::Fixed, 24, 0, false},
  {EMR_ABORTPATH, Shape::Fixed, 8, 0, false},
  {EMR_POLYBEZIER16, Shape::Points16, 28, 0, false},
  {EMR_POLYGON16, Shape::Points16, 28, 0, false},
  {EMR_POLYLINE16, Shape::Points16, 28, 0, false},
  {EMR_POLYBEZIERTO16, Shape::Points16, 28, 0, false},
  {EMR_POLYLINETO16, Shape::Points16, 28, 0, false},
  {EMR_POLYPOLYLINE16, Shape::PolyPoly16, 32, 0, false},
  {EMR_POLYPOLYGON16, Shape::PolyPoly16, 32, 0, false},
};

const RecordRule* RuleOf(DWORD iType) {
  for (const RecordRule& r : kRules) {
    if (r.iType == iType) return &r;
  }
  return nullptr;
}

// Stock objects are named by 0x80000000 | index; GDI has fewer than 32 of them.
bool ObjectIndexFits(uint32_t index, uint32_t nHandles, bool bCreates) {
  if (!bCreates && (index & 0x80000000u)) return (index & 0x7fffffffu) < 32;
  return index >= 1 && index < nHandles;
}

bool RecordFits(const RecordRule& rule, const Bytes& rec, uint32_t nHandles) {
  const uint64_t size = rec.size();
  uint32_t count = 0, polys = 0;
  switch (rule.shape) {
    case Shape::Fixed:
      if (size != rule.nSize) return false;
      break;
    case Shape::Points16:
    case Shape::Points32: {
      if (size < rule.nSize || !rec.U32(24, count)) return false;
      const uint64_t each = rule.shape == Shape::Points16 ? 4 : 8;
      if (size != rule.nSize + each * count) return false;
      break;
    }
    case Shape::PolyPoly16:
    case Shape::PolyPoly32: {
      if (size < rule.nSize || !rec.U32(24, polys) || !rec.U32(28, count)) return false;
      const uint64_t each = rule.shape == Shape::PolyPoly16 ? 4 : 8;
      if (size != rule.nSize + 4ull * polys + each * count) return false;
      uint64_t total = 0;
      for (uint32_t i = 0; i < polys; ++i) {
        uint32_t n;
        if (!rec.U32(32 + 4ull * i, n)) return false;
        total += n;
      }
      if (total != count) return false;
      break;
    }
  }
  if (rule.nObjectAt) {
    uint32_t index;
    if (!rec.U32(rule.nObjectAt, index) || !ObjectIndexFits(index, nHandles, rule.bCreates)) return false;
  }
  return true;
}

}  // namespace

bool CheckMetafile(const Bytes& emf) {
  // The header record: type, size, signature, total bytes, record and handle counts.
  uint32_t type, headerSize, signature, nBytes, nRecords, nHandlesWord, nPalEntries;
  if (!emf.U32(0, type) || !emf.U32(4, headerSize) || !emf.U32(40, signature) ||
      !emf.U32(48, nBytes) || !emf.U32(52, nRecords) || !emf.U32(56, nHandlesWord) ||
      !emf.U32(68, nPalEntries)) {
    return false;
  }
  const uint32_t nHandles = nHandlesWord & 0xffff;
  if (type != EMR_HEADER || signature != ENHMETA_SIGNATURE || nBytes != emf.size() ||
      headerSize < 88 || headerSize % 4 || !emf.Has(0, headerSize) || nRecords < 2 ||
      nPalEntries != 0 || nHandles < 1 || nHandles > 4096) {
    return false;
  }
  // The description, if any, lies inside the header record.
  uint32_t nDescription, offDescription;
  if (!emf.U32(60, nDescription) || !emf.U32(64, offDescription)) return false;
  if (nDescription && (offDescription < 88 || uint64_t(offDescription) + 2ull * nDescription > headerSize)) {
    return false;
  }
  if (headerSize >= 100) {
    uint32_t cbPixelFormat;
    if (!emf.U32(88, cbPixelFormat) || cbPixelFormat != 0) return false;
  }

  uint64_t off = headerSize;
  uint32_t seen = 1;
  while (off < emf.size()) {
    uint32_t iType, nSize;
    if (!emf.U32(off, iType) || !emf.U32(off + 4, nSize)) return false;
    if (nSize < 8 || nSize % 4 || !emf.Has(off, nSize)) return false;
    const Bytes rec = emf.Sub(off, nSize);
    ++seen;
    if (iType == EMR_EOF) {
      // The last record; palette entries in it are not supported.
      uint32_t nPal;
      return off + nSize == emf.size() && nSize >= 20 && rec.U32(8, nPal) && nPal == 0 &&
             seen == nRecords;
    }
    const RecordRule* rule = RuleOf(iType);
    if (!rule || !RecordFits(*rule, rec, nHandles)) return false;
    off += nSize;
  }
  return false;
}

namespace {

class MemoryDC {
 public:
  MemoryDC() : m_h(CreateCompatibleDC(nullptr)) {}
  ~MemoryDC() {
    if (m_h) DeleteDC(m_h);
  }
  MemoryDC(const MemoryDC&) = delete;
  MemoryDC& operator=(const MemoryDC&) = delete;
  HDC Get() const { return m_h; }

 private:
  HDC m_h;
};

class SelectGuard {
 public:
  SelectGuard(HDC hdc, HGDIOBJ obj) : m_hdc(hdc), m_old(SelectObject(hdc, obj)) {}
  ~SelectGuard() {
    if (m_old) SelectObject(m_hdc, m_old);
  }
  SelectGuard(const SelectGuard&) = delete;
  SelectGuard& operator=(const SelectGuard&) = delete;

 private:
  HDC m_hdc;
  HGDIOBJ m_old;
};

template <typename H>
class GdiObject {
 public:
  explicit GdiObject(H h) : m_h(h) {}
  ~GdiObject() {
    if (m_h) DeleteObject(m_h);
  }
  GdiObject(const GdiObject&) = delete;
  GdiObject& operator=(const GdiObject&) = delete;
  H Get() const { return m_h; }

 private:
  H m_h;
};

class EnhMetaFile {
 public:
  explicit EnhMetaFile(HENHMETAFILE h) : m_h(h) {}
  ~EnhMetaFile() {
    if (m_h) DeleteEnhMetaFile(m_h);
  }
  EnhMetaFile(const EnhMetaFile&) = delete;
  EnhMetaFile& operator=(const EnhMetaFile&) = delete;
  HENHMETAFILE Get() const { return m_h; }

 private:
  HENHMETAFILE m_h;
};

}  // namespace

bool RenderMetafile(const Bytes& emf, int w, int h, Raster& out) {
  if (!CheckMetafile(emf) || w <= 0 || h <= 0) return false;
  EnhMetaFile picture(SetEnhMetaFileBits(static_cast<UINT>(emf.size()), emf.data()));
  if (!picture.Get()) return false;

  BITMAPINFO bmi{};
  bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bmi.bmiHeader.biWidth = w;
  bmi.bmiHeader.biHeight = -h;   // top-down, so row y is the picture's row y
  bmi.bmiHeader.biPlanes = 1;
  bmi.bmiHeader.biBitCount = 24;
  bmi.bmiHeader.biCompression = BI_RGB;
  void* pBits = nullptr;
  GdiObject<HBITMAP> dib(CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, &pBits, nullptr, 0));
  MemoryDC dc;
  if (!dib.Get() || !pBits || !dc.Get()) return false;
  const size_t dibStride = (static_cast<size_t>(w) * 3 + 3) & ~size_t(3);
  std::memset(pBits, 0xff, dibStride * h);
  {
    SelectGuard select(dc.Get(), dib.Get());
    const RECT frame{0, 0, w, h};
    if (!PlayEnhMetaFile(dc.Get(), picture.Get(), &frame)) return false;
    GdiFlush();
  }
  if (!out.Allocate(24, w, h)) return false;
  const auto* src = static_cast<const uint8_t*>(pBits);
  for (int y = 0; y < h; ++y) {
    const uint8_t* s = src + dibStride * y;
    uint8_t* d = out.Row(y);
    for (int x = 0; x < w; ++x, s += 3, d += 3) {
      d[0] = s[2];
      d[1] = s[1];
      d[2] = s[0];
    }
  }
  return true;
}

}  // namespace qf
