// Enhanced metafiles: a record check before playback, and playback into a 24-bit raster.
#include "emf.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>

#include "dc_scopes.h"
#include "owned_handle.h"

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
  int nCoordsAt;    // Fixed: byte offset of the first coordinate (32-bit), or 0
  int nCoords;      // Fixed: how many coordinates follow there
};

// The drawing records that GDI's recorder produces for shapes, lines, paths, pens and
// brushes. Records that change the mapping or carry floating-point values are left out:
// they could scale a picture beyond any checked coordinate.
const RecordRule kRules[] = {
  {EMR_POLYBEZIER, Shape::Points32, 28, 0, false, 0, 0},
  {EMR_POLYGON, Shape::Points32, 28, 0, false, 0, 0},
  {EMR_POLYLINE, Shape::Points32, 28, 0, false, 0, 0},
  {EMR_POLYBEZIERTO, Shape::Points32, 28, 0, false, 0, 0},
  {EMR_POLYLINETO, Shape::Points32, 28, 0, false, 0, 0},
  {EMR_POLYPOLYLINE, Shape::PolyPoly32, 32, 0, false, 0, 0},
  {EMR_POLYPOLYGON, Shape::PolyPoly32, 32, 0, false, 0, 0},
  {EMR_SETBRUSHORGEX, Shape::Fixed, 16, 0, false, 8, 2},
  {EMR_SETBKMODE, Shape::Fixed, 12, 0, false, 0, 0},
  {EMR_SETPOLYFILLMODE, Shape::Fixed, 12, 0, false, 0, 0},
  {EMR_SETROP2, Shape::Fixed, 12, 0, false, 0, 0},
  {EMR_SETSTRETCHBLTMODE, Shape::Fixed, 12, 0, false, 0, 0},
  {EMR_SETTEXTALIGN, Shape::Fixed, 12, 0, false, 0, 0},
  {EMR_SETTEXTCOLOR, Shape::Fixed, 12, 0, false, 0, 0},
  {EMR_SETBKCOLOR, Shape::Fixed, 12, 0, false, 0, 0},
  {EMR_MOVETOEX, Shape::Fixed, 16, 0, false, 8, 2},
  {EMR_INTERSECTCLIPRECT, Shape::Fixed, 24, 0, false, 8, 4},
  {EMR_EXCLUDECLIPRECT, Shape::Fixed, 24, 0, false, 8, 4},
  {EMR_SAVEDC, Shape::Fixed, 8, 0, false, 0, 0},
  {EMR_RESTOREDC, Shape::Fixed, 12, 0, false, 0, 0},
  {EMR_SELECTOBJECT, Shape::Fixed, 12, 8, false, 0, 0},
  // The pen's width is a coordinate too: a wide pen draws a large shape.
  {EMR_CREATEPEN, Shape::Fixed, 28, 8, true, 16, 2},
  {EMR_CREATEBRUSHINDIRECT, Shape::Fixed, 24, 8, true, 0, 0},
  {EMR_DELETEOBJECT, Shape::Fixed, 12, 8, true, 0, 0},
  {EMR_ELLIPSE, Shape::Fixed, 24, 0, false, 8, 4},
  {EMR_RECTANGLE, Shape::Fixed, 24, 0, false, 8, 4},
  {EMR_ROUNDRECT, Shape::Fixed, 32, 0, false, 8, 6},
  {EMR_ARC, Shape::Fixed, 40, 0, false, 8, 8},
  {EMR_CHORD, Shape::Fixed, 40, 0, false, 8, 8},
  {EMR_PIE, Shape::Fixed, 40, 0, false, 8, 8},
  {EMR_LINETO, Shape::Fixed, 16, 0, false, 8, 2},
  {EMR_ARCTO, Shape::Fixed, 40, 0, false, 8, 8},
  {EMR_SETARCDIRECTION, Shape::Fixed, 12, 0, false, 0, 0},
  {EMR_BEGINPATH, Shape::Fixed, 8, 0, false, 0, 0},
  {EMR_ENDPATH, Shape::Fixed, 8, 0, false, 0, 0},
  {EMR_CLOSEFIGURE, Shape::Fixed, 8, 0, false, 0, 0},
  {EMR_FILLPATH, Shape::Fixed, 24, 0, false, 8, 4},
  {EMR_STROKEANDFILLPATH, Shape::Fixed, 24, 0, false, 8, 4},
  {EMR_STROKEPATH, Shape::Fixed, 24, 0, false, 8, 4},
  {EMR_ABORTPATH, Shape::Fixed, 8, 0, false, 0, 0},
  {EMR_POLYBEZIER16, Shape::Points16, 28, 0, false, 0, 0},
  {EMR_POLYGON16, Shape::Points16, 28, 0, false, 0, 0},
  {EMR_POLYLINE16, Shape::Points16, 28, 0, false, 0, 0},
  {EMR_POLYBEZIERTO16, Shape::Points16, 28, 0, false, 0, 0},
  {EMR_POLYLINETO16, Shape::Points16, 28, 0, false, 0, 0},
  {EMR_POLYPOLYLINE16, Shape::PolyPoly16, 32, 0, false, 0, 0},
  {EMR_POLYPOLYGON16, Shape::PolyPoly16, 32, 0, false, 0, 0},
};

// Coordinates in the picture's own units: generous for any drawing, small enough that
// the frame check of RenderMetafile has a bound to work from.
constexpr int64_t kMaxCoordinate = kMaxDeviceCoordinate;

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

// n coordinates of 16 or 32 bits from off, each within the limit; the largest magnitude
// seen goes into largest.
bool CoordinatesFit(const Bytes& rec, uint64_t off, uint64_t n, bool b16, int64_t& largest) {
  for (uint64_t i = 0; i < n; ++i) {
    uint32_t v;
    int64_t c;
    if (b16) {
      if (!rec.U16(off + 2 * i, v)) return false;
      c = static_cast<int16_t>(v);
    } else {
      if (!rec.U32(off + 4 * i, v)) return false;
      c = static_cast<int32_t>(v);
    }
    c = std::abs(c);
    if (c > kMaxCoordinate) return false;
    largest = std::max(largest, c);
  }
  return true;
}

bool RecordFits(const RecordRule& rule, const Bytes& rec, uint32_t nHandles, int64_t& largest) {
  const uint64_t size = rec.size();
  uint32_t count = 0, polys = 0;
  switch (rule.shape) {
    case Shape::Fixed:
      if (size != rule.nSize) return false;
      if (rule.nCoords && !CoordinatesFit(rec, rule.nCoordsAt, rule.nCoords, false, largest)) return false;
      break;
    case Shape::Points16:
    case Shape::Points32: {
      if (size < rule.nSize || !rec.U32(24, count)) return false;
      const bool b16 = rule.shape == Shape::Points16;
      if (size != rule.nSize + (b16 ? 4ull : 8ull) * count) return false;
      if (!CoordinatesFit(rec, 8, 4, false, largest) || !CoordinatesFit(rec, 28, 2ull * count, b16, largest)) {
        return false;
      }
      break;
    }
    case Shape::PolyPoly16:
    case Shape::PolyPoly32: {
      if (size < rule.nSize || !rec.U32(24, polys) || !rec.U32(28, count)) return false;
      const bool b16 = rule.shape == Shape::PolyPoly16;
      if (size != rule.nSize + 4ull * polys + (b16 ? 4ull : 8ull) * count) return false;
      uint64_t total = 0;
      for (uint32_t i = 0; i < polys; ++i) {
        uint32_t n;
        if (!rec.U32(32 + 4ull * i, n)) return false;
        total += n;
      }
      if (total != count) return false;
      if (!CoordinatesFit(rec, 8, 4, false, largest) ||
          !CoordinatesFit(rec, 32 + 4ull * polys, 2ull * count, b16, largest)) {
        return false;
      }
      break;
    }
  }
  if (rule.nObjectAt) {
    uint32_t index;
    if (!rec.U32(rule.nObjectAt, index) || !ObjectIndexFits(index, nHandles, rule.bCreates)) return false;
  }
  return true;
}

// The part of the header that places the picture: its frame in 0.01 mm and the
// reference device's size in pixels and millimetres.
struct Frame {
  int32_t left, top, right, bottom;
  int32_t cxDevice, cyDevice, cxMillimetres, cyMillimetres;
};

bool ReadFrame(const Bytes& emf, Frame& f) {
  uint32_t v[8];
  const uint32_t offs[8] = {24, 28, 32, 36, 72, 76, 80, 84};
  for (int i = 0; i < 8; ++i) {
    if (!emf.U32(offs[i], v[i])) return false;
  }
  f = Frame{static_cast<int32_t>(v[0]), static_cast<int32_t>(v[1]), static_cast<int32_t>(v[2]),
            static_cast<int32_t>(v[3]), static_cast<int32_t>(v[4]), static_cast<int32_t>(v[5]),
            static_cast<int32_t>(v[6]), static_cast<int32_t>(v[7])};
  const int64_t limit = 100000000;  // a kilometre in 0.01 mm
  return f.right > f.left && f.bottom > f.top && std::abs(int64_t(f.left)) <= limit &&
         std::abs(int64_t(f.right)) <= limit && std::abs(int64_t(f.top)) <= limit &&
         std::abs(int64_t(f.bottom)) <= limit && f.cxDevice > 0 && f.cyDevice > 0 &&
         f.cxMillimetres > 0 && f.cyMillimetres > 0 && f.cxDevice <= 65536 && f.cyDevice <= 65536 &&
         f.cxMillimetres <= 65536 && f.cyMillimetres <= 65536;
}

// Largest |coordinate| on a raster of `size` pixels when GDI maps the frame onto it:
// device = (x - frame start) × size / frame length, all in the picture's pixels.
double LargestDeviceCoordinate(int64_t largest, int32_t start, int32_t end, int32_t device, int32_t millimetres,
                               int size) {
  const double pixelsPerUnit = double(device) / (double(millimetres) * 100.0);
  const double frameStart = start * pixelsPerUnit, frameLength = (end - start) * pixelsPerUnit;
  if (!(frameLength > 1e-6)) return 1e300;
  return (double(largest) + std::abs(frameStart)) * (size / frameLength);
}

// The record check, with the largest coordinate magnitude of the drawing.
bool CheckRecords(const Bytes& emf, int64_t& largest);

}  // namespace

bool CheckMetafile(const Bytes& emf, int w, int h) {
  int64_t largest = 0;
  Frame f;
  return CheckRecords(emf, largest) && w > 0 && h > 0 && ReadFrame(emf, f) &&
         LargestDeviceCoordinate(largest, f.left, f.right, f.cxDevice, f.cxMillimetres, w) <= kMaxDeviceCoordinate &&
         LargestDeviceCoordinate(largest, f.top, f.bottom, f.cyDevice, f.cyMillimetres, h) <= kMaxDeviceCoordinate;
}

namespace {

bool CheckRecords(const Bytes& emf, int64_t& largest) {
  largest = 0;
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
  Frame frame;
  if (!ReadFrame(emf, frame) || !CoordinatesFit(emf, 8, 4, false, largest)) return false;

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
    if (!rule || !RecordFits(*rule, rec, nHandles, largest)) return false;
    off += nSize;
  }
  return false;
}

}  // namespace

bool RenderMetafile(const Bytes& emf, int w, int h, Raster& out) {
  if (!CheckMetafile(emf, w, h)) return false;
  const COwnedEnhMetaFile picture(SetEnhMetaFileBits(static_cast<UINT>(emf.size()), emf.data()));
  if (!picture) return false;

  BITMAPINFO bmi{};
  bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bmi.bmiHeader.biWidth = w;
  bmi.bmiHeader.biHeight = -h;   // top-down, so row y is the picture's row y
  bmi.bmiHeader.biPlanes = 1;
  bmi.bmiHeader.biBitCount = 24;
  bmi.bmiHeader.biCompression = BI_RGB;
  void* pBits = nullptr;
  const COwnedGdi<HBITMAP> dib(CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, &pBits, nullptr, 0));
  const COwnedMemoryDC dc(CreateCompatibleDC(nullptr));
  if (!dib || !pBits || !dc) return false;
  const size_t dibStride = (static_cast<size_t>(w) * 3 + 3) & ~size_t(3);
  std::memset(pBits, 0xff, dibStride * h);
  {
    const CScopedSelect select(dc.Get(), dib.Get());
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
