// The object and template container: parsing with every field checked, and writing.
#include "container.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "deliver.h"
#include "emf.h"
#include "formats.h"
#include "pixels.h"

namespace qf {
namespace {

// Header fields, byte offsets (CONTAINER.md).
enum : uint32_t {
  // Every field is four bytes, little-endian, and read with Bytes::U32. The thumbnail's fields
  // from 72 on are separate from the main image's, and the bytes from 108 up to 128 are reserved.
  // Palettes and pixel data can start at kHeaderSize at the earliest.
  H_MAGIC = 0, H_VERSION = 4, H_KIND = 8, H_HEADERSIZE = 12, H_FILESIZE = 16,
  H_BITS = 20, H_WIDTH = 24, H_HEIGHT = 28, H_RESX = 32, H_RESY = 36, H_COLORTYPE = 40,
  H_PALCOUNT = 44, H_PALOFFSET = 48, H_STORAGE = 52, H_TILEW = 56, H_TILEH = 60,
  H_DATAOFFSET = 64, H_DATASIZE = 68,
  H_THUMBKIND = 72, H_TBITS = 76, H_TWIDTH = 80, H_THEIGHT = 84, H_TCOLORTYPE = 88,
  H_TPALCOUNT = 92, H_TPALOFFSET = 96, H_TDATAOFFSET = 100, H_TDATASIZE = 104,
  H_RESERVED = 108, kHeaderSize = 128,
};
// These numbers are stored in files, as are the kinds and thumbnail kinds below, so changing one
// makes existing containers unreadable or misread.
enum : uint32_t { STORE_ROWS = 0, STORE_TILES = 1, STORE_VECTOR = 2 };
enum : uint32_t { KIND_OBJECT = 1, KIND_TEMPLATE = 2 };
enum : uint32_t { THUMB_NONE = 0, THUMB_STORED = 1, THUMB_ANYSIZE = 2 };
constexpr char kMagic[4] = {'Q', 'F', '3', '2'};
// Parse accepts exactly this version, so raising it shuts out every file written with the old
// number.
constexpr uint32_t kVersion = 1;
constexpr int kMaxTile = 4096;
// Vector pictures are drawn at their stored size: keep that within what a DIB section of
// a 32-bit process can hold comfortably.
constexpr uint64_t kMaxVectorPixels = 16ull << 20;

// Adds up the tiles with the right and bottom ones cut to the image, in 64 bits so that the sum
// can be compared with the file's 32-bit data size. Both tile sides must be above 0 or the loops
// would not advance; Parse checks them first.
uint64_t TiledBytes(int bits, int w, int h, int tw, int th) {
  uint64_t total = 0;
  for (int y = 0; y < h; y += th) {
    const uint64_t rows = static_cast<uint64_t>(std::min(th, h - y));
    for (int x = 0; x < w; x += tw) total += StrideOf(bits, std::min(tw, w - x)) * rows;
  }
  return total;
}

// Reads one image description (main or thumbnail) and its palette, checking depth, size,
// colour type and palette against each other and the file.
bool ReadImageFields(const Bytes& f, uint32_t oBits, uint32_t oWidth, uint32_t oHeight,
                     uint32_t oColorType, uint32_t oPalCount, uint32_t oPalOffset, ImageDesc& d) {
  uint32_t bits, w, h, ct, count, off;
  if (!f.U32(oBits, bits) || !f.U32(oWidth, w) || !f.U32(oHeight, h) || !f.U32(oColorType, ct) ||
      !f.U32(oPalCount, count) || !f.U32(oPalOffset, off)) {
    return false;
  }
  // Depth and size are settled first because the shift below and the casts to int rely on them.
  if (!IsDepth(static_cast<int>(bits)) || !SizeAcceptable(w, h)) return false;
  // An indexed image may have fewer colours than its depth allows but not more: 4 bits permit up
  // to 16 entries, and depths above 8 permit none.
  const uint32_t maxEntries = bits <= 8 ? (1u << bits) : 0;
  if (count > maxEntries) return false;
  // Without a palette the offset must be 0, which is what AppendPalette returns for an empty one.
  // Otherwise all entries, four bytes each, must lie behind the header and inside the file.
  if (count == 0 ? off != 0 : (off < kHeaderSize || !f.Has(off, uint64_t(count) * 4))) return false;
  d.nBits = static_cast<int>(bits);
  d.nWidth = static_cast<int>(w);
  d.nHeight = static_cast<int>(h);
  d.bCmyk = bits == 32;
  d.palette.clear();
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* p = f.data() + off + 4 * i;
    d.palette.push_back({p[0], p[1], p[2]});
  }
  // The colour type is derived from the description, so the stored one is compared only after
  // depth, CMYK flag and palette are filled in. On a mismatch d is already overwritten, and the
  // caller must drop it.
  return static_cast<int>(ct) == d.ColorType();
}

// Keeps the whole file in memory and delivers from it. Parse must succeed before any delivery,
// since the deliveries copy by the sizes it has checked and do not check them again.
class ContainerSource : public Source {
 public:
  explicit ContainerSource(std::vector<uint8_t> file) : m_file(std::move(file)) {}

  bool Parse();
  bool DeliverMain(Sink& sink) override;
  bool DeliverStoredThumb(Sink& sink) override;
  bool RenderVector(Raster& out) override;

 private:
  Bytes File() const { return Bytes(m_file.data(), m_file.size()); }
  bool DeliverRows(Sink& sink);
  bool DeliverTiles(Sink& sink);

  // Owns the bytes that m_data and m_thumbData point into, so it must not be resized or replaced
  // after Parse.
  std::vector<uint8_t> m_file;
  uint32_t m_nStorage = 0;
  Bytes m_data;              // main pixels or metafile
  Bytes m_thumbData;
};

// Fills main, layout, thumb and the two data views from the header. A false result can leave them
// partly set, so OpenContainer discards the object.
bool ContainerSource::Parse() {
  const Bytes f = File();
  uint32_t version, kind, headerSize, fileSize, resX, resY, storage, tw, th, dataOff, dataSize, thumbKind;
  if (!f.Equals(H_MAGIC, kMagic, 4) || !f.U32(H_VERSION, version) || !f.U32(H_KIND, kind) ||
      !f.U32(H_HEADERSIZE, headerSize) || !f.U32(H_FILESIZE, fileSize) || !f.U32(H_RESX, resX) ||
      !f.U32(H_RESY, resY) || !f.U32(H_STORAGE, storage) || !f.U32(H_TILEW, tw) ||
      !f.U32(H_TILEH, th) || !f.U32(H_DATAOFFSET, dataOff) || !f.U32(H_DATASIZE, dataSize) ||
      !f.U32(H_THUMBKIND, thumbKind)) {
    return false;
  }
  // The stored file size must match exactly, so a truncated file and one with bytes added at the
  // end both fail. The resolutions are limited so that they can be cast to int further down.
  if (version != kVersion || (kind != KIND_OBJECT && kind != KIND_TEMPLATE) ||
      headerSize != kHeaderSize || fileSize != f.size() || resX > INT32_MAX || resY > INT32_MAX) {
    return false;
  }
  // Reserved fields must be 0.
  for (uint32_t o = H_RESERVED; o < kHeaderSize; o += 4) {
    uint32_t v;
    if (!f.U32(o, v) || v != 0) return false;
  }
  if (dataOff < kHeaderSize || !f.Has(dataOff, dataSize)) return false;
  m_data = f.Sub(dataOff, dataSize);
  m_nStorage = storage;

  if (storage == STORE_VECTOR) {
    uint32_t bits, w, h, ct, count, off;
    if (!f.U32(H_BITS, bits) || !f.U32(H_WIDTH, w) || !f.U32(H_HEIGHT, h) ||
        !f.U32(H_COLORTYPE, ct) || !f.U32(H_PALCOUNT, count) || !f.U32(H_PALOFFSET, off)) {
      return false;
    }
    // A picture has no palette or tiles, so those fields must be 0. The pixel product is taken in
    // 64 bits, and 4096 x 4096 just reaches the limit and passes. CheckMetafile runs here so that
    // a bad drawing fails on opening rather than during delivery.
    if (bits != 24 || ct != CT_VECTOR || count != 0 || off != 0 || tw != 0 || th != 0 ||
        !SizeAcceptable(w, h) || uint64_t(w) * h > kMaxVectorPixels ||
        !CheckMetafile(m_data, static_cast<int>(w), static_cast<int>(h))) {
      return false;
    }
    main = ImageDesc{24, static_cast<int>(w), static_cast<int>(h), 0, 0, false, true, {}};
  } else {
    if (!ReadImageFields(f, H_BITS, H_WIDTH, H_HEIGHT, H_COLORTYPE, H_PALCOUNT, H_PALOFFSET, main)) {
      return false;
    }
    if (storage == STORE_ROWS) {
      if (tw != 0 || th != 0 || dataSize != main.Stride() * main.nHeight) return false;
    } else if (storage == STORE_TILES) {
      // Widths in multiples of 8 make each tile start on a whole byte even at 1 bit per pixel. The
      // range check must come before TiledBytes, which needs sides above 0.
      if (tw < 8 || tw > kMaxTile || tw % 8 || th < 1 || th > kMaxTile) return false;
      if (dataSize != TiledBytes(main.nBits, main.nWidth, main.nHeight, tw, th)) return false;
      layout = Layout{true, static_cast<int>(tw), static_cast<int>(th)};
    } else {
      return false;
    }
  }
  // Set after the branches because the vector branch assigns a whole new ImageDesc to main, which
  // would wipe earlier values.
  main.nResX = static_cast<int>(resX);
  main.nResY = static_cast<int>(resY);

  uint32_t tOff, tSize;
  if (!f.U32(H_TDATAOFFSET, tOff) || !f.U32(H_TDATASIZE, tSize)) return false;
  // The local thumbKind holds the number from the file and hides the member of the same name,
  // which is why the member is set through this.
  if (thumbKind == THUMB_STORED) {
    if (!ReadImageFields(f, H_TBITS, H_TWIDTH, H_THEIGHT, H_TCOLORTYPE, H_TPALCOUNT, H_TPALOFFSET, thumb)) {
      return false;
    }
    if (tOff < kHeaderSize || !f.Has(tOff, tSize) || tSize != thumb.Stride() * thumb.nHeight) return false;
    thumb.nResX = main.nResX;
    thumb.nResY = main.nResY;
    m_thumbData = f.Sub(tOff, tSize);
    thumbKind = THUMB_STORED;
    this->thumbKind = ThumbKind::Stored;
  } else if (thumbKind == THUMB_NONE || thumbKind == THUMB_ANYSIZE) {
    // Without stored thumbnail pixels, all the thumbnail fields from depth to data size must be 0.
    for (uint32_t o = H_TBITS; o <= H_TDATASIZE; o += 4) {
      uint32_t v;
      if (!f.U32(o, v) || v != 0) return false;
    }
    if (thumbKind == THUMB_ANYSIZE) {
      this->thumbKind = ThumbKind::AnySize;
      // The thumbnail takes depth, palette and resolution from the main image. The size of -1
      // marks that none is fixed, and the vector flag is cleared.
      thumb = main;
      thumb.bVector = false;
      thumb.nWidth = thumb.nHeight = -1;
    }
  } else {
    return false;
  }
  return true;
}

// Each row is copied first, because the inversion works in place and the sink gets a writable
// pointer; working in m_file would spoil the next delivery.
bool ContainerSource::DeliverRows(Sink& sink) {
  const size_t stride = main.Stride();
  DeliveryRows row;
  if (!row.Allocate(stride, 1)) return false;
  for (int y = 0; y < main.nHeight; ++y) {
    std::memcpy(row.Row(0), m_data.data() + stride * y, stride);
    if (main.bCmyk) InvertBytes(row.Row(0), stride);
    if (!sink.Row(y, row.Row(0))) return false;
  }
  return true;
}

bool ContainerSource::DeliverTiles(Sink& sink) {
  DeliveryRows block;
  // Tiles are cut to the image, so an image smaller than one tile needs only a buffer of its own
  // size.
  const int tw = std::min(layout.nTileWidth, main.nWidth);
  const int th = std::min(layout.nTileHeight, main.nHeight);
  if (!block.Allocate(StrideOf(main.nBits, tw) * th, 1)) return false;
  const uint8_t* p = m_data.data();
  // The tiles lie in the file without gaps in the order of TilesOf, so p just moves on by each
  // tile's size. Parse has matched the sum of these sizes with the data size, which keeps p inside
  // m_data.
  for (const TileRect& t : TilesOf(main.nWidth, main.nHeight, layout.nTileWidth, layout.nTileHeight)) {
    const size_t n = StrideOf(main.nBits, t.w) * t.h;
    std::memcpy(block.Row(0), p, n);
    p += n;
    if (main.bCmyk) InvertBytes(block.Row(0), n);
    if (!sink.Block(t.x, t.y, t.w, t.h, block.Row(0))) return false;
  }
  return true;
}

bool ContainerSource::DeliverMain(Sink& sink) {
  // A picture is drawn anew on every call. Parse leaves layout at its default for it.
  if (m_nStorage == STORE_VECTOR) {
    Raster picture;
    return RenderVector(picture) && DeliverRaster(picture, layout, sink);
  }
  return m_nStorage == STORE_TILES ? DeliverTiles(sink) : DeliverRows(sink);
}

bool ContainerSource::DeliverStoredThumb(Sink& sink) {
  if (thumbKind != ThumbKind::Stored) return false;
  Raster r;
  if (!r.Allocate(thumb.nBits, thumb.nWidth, thumb.nHeight)) return false;
  // Relies on the raster holding stride times height bytes, the size Parse required of the
  // thumbnail data.
  std::memcpy(r.pixels.data(), m_thumbData.data(), r.pixels.size());
  if (thumb.bCmyk) InvertBytes(r.pixels.data(), r.pixels.size());
  // The thumbnail is delivered in the main image's layout, so it comes in tiles when the main
  // image is tiled.
  return DeliverRaster(r, layout, sink);
}

bool ContainerSource::RenderVector(Raster& out) {
  return m_nStorage == STORE_VECTOR && RenderMetafile(m_data, main.nWidth, main.nHeight, out);
}

// Depth, width and height must be neighbours in the header, as they are from H_TBITS on.
void PutImageFields(std::vector<uint8_t>& out, uint32_t oBits, const ImageDesc& d) {
  PutU32(out, oBits, d.nBits);
  PutU32(out, oBits + 4, d.nWidth);
  PutU32(out, oBits + 8, d.nHeight);
}

// Returns where the bytes begin, which callers store as an offset in the header. The source must
// not lie inside out, since growing the vector can move it.
size_t Append(std::vector<uint8_t>& out, const void* p, size_t n) {
  const size_t at = out.size();
  out.insert(out.end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n);
  return at;
}

size_t AppendPalette(std::vector<uint8_t>& out, const Palette& pal) {
  if (pal.empty()) return 0;
  const size_t at = out.size();
  for (const Rgb& c : pal) {
    const uint8_t e[4] = {c.r, c.g, c.b, 0};
    Append(out, e, 4);
  }
  return at;
}

// Applies the reader's limits before writing and also ties the pixel buffer to the description, so
// that copying rows and tiles stays inside it.
bool ValidStoredImage(const ImageDesc& d, const Raster& r) {
  return IsDepth(d.nBits) && SizeAcceptable(d.nWidth, d.nHeight) && r.nBits == d.nBits &&
         r.nWidth == d.nWidth && r.nHeight == d.nHeight &&
         r.pixels.size() == d.Stride() * d.nHeight && d.bCmyk == (d.nBits == 32) &&
         d.palette.size() <= (d.nBits <= 8 ? (1u << d.nBits) : 0u);
}

}  // namespace

// Looks only at the magic and the kind, so a result other than FMT_NONE does not mean that
// OpenContainer will accept the file.
int ContainerFormatOf(const Bytes& f) {
  uint32_t kind;
  if (!f.Equals(H_MAGIC, kMagic, 4) || !f.U32(H_KIND, kind)) return FMT_NONE;
  if (kind == KIND_OBJECT) return FMT_QFO;
  if (kind == KIND_TEMPLATE) return FMT_TPL;
  return FMT_NONE;
}

std::unique_ptr<Source> OpenContainer(std::vector<uint8_t> file) {
  std::unique_ptr<ContainerSource> source;
  try {
    // The bytes are moved in before Parse makes its views, so the views point at the final
    // storage. The try block also covers the palettes that Parse builds.
    source = std::make_unique<ContainerSource>(std::move(file));
    if (!source->Parse()) return nullptr;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  return source;
}

bool SerializeContainer(const ContainerContent& c, std::vector<uint8_t>& out) {
  const ImageDesc& m = c.main;
  if (c.nFormat != FMT_QFO && c.nFormat != FMT_TPL) return false;
  if (m.bVector) {
    if (!SizeAcceptable(m.nWidth, m.nHeight) || uint64_t(m.nWidth) * m.nHeight > kMaxVectorPixels ||
        c.layout.bTiled || !CheckMetafile(Bytes(c.metafile.data(), c.metafile.size()), m.nWidth, m.nHeight)) {
      return false;
    }
  } else if (!ValidStoredImage(m, c.mainPixels)) {
    return false;
  }
  // The same tile limits as in Parse, so that a written file can be opened again.
  if (c.layout.bTiled && (c.layout.nTileWidth < 8 || c.layout.nTileWidth > kMaxTile ||
                          c.layout.nTileWidth % 8 || c.layout.nTileHeight < 1 ||
                          c.layout.nTileHeight > kMaxTile)) {
    return false;
  }
  if (c.thumbKind == ThumbKind::Stored && !ValidStoredImage(c.thumb, c.thumbPixels)) return false;

  try {
    // The header starts as zeros and everything else is appended behind it. Fields not set below
    // stay 0, as Parse demands for reserved fields, missing thumbnails and untiled images.
    out.assign(kHeaderSize, 0);
    std::memcpy(out.data(), kMagic, 4);
    PutU32(out, H_VERSION, kVersion);
    PutU32(out, H_KIND, c.nFormat == FMT_QFO ? KIND_OBJECT : KIND_TEMPLATE);
    PutU32(out, H_HEADERSIZE, kHeaderSize);
    PutU32(out, H_BITS, m.bVector ? 24 : m.nBits);
    PutU32(out, H_WIDTH, m.nWidth);
    PutU32(out, H_HEIGHT, m.nHeight);
    // Negative resolutions are stored as 0, because Parse rejects values above INT32_MAX.
    PutU32(out, H_RESX, std::max(m.nResX, 0));
    PutU32(out, H_RESY, std::max(m.nResY, 0));
    PutU32(out, H_COLORTYPE, m.ColorType());
    if (!m.bVector) {
      PutU32(out, H_PALCOUNT, static_cast<uint32_t>(m.palette.size()));
      // AppendPalette runs before PutU32 writes, and PutU32 takes an offset rather than a pointer,
      // so it does not matter if the vector moves while growing.
      PutU32(out, H_PALOFFSET, static_cast<uint32_t>(AppendPalette(out, m.palette)));
    }
    // Taken after the palette is appended: with 16 colours the data starts at 128 + 64 = 192.
    size_t dataOff = out.size();
    if (m.bVector) {
      PutU32(out, H_STORAGE, STORE_VECTOR);
      Append(out, c.metafile.data(), c.metafile.size());
    } else if (c.layout.bTiled) {
      PutU32(out, H_STORAGE, STORE_TILES);
      PutU32(out, H_TILEW, c.layout.nTileWidth);
      PutU32(out, H_TILEH, c.layout.nTileHeight);
      for (const TileRect& t : TilesOf(m.nWidth, m.nHeight, c.layout.nTileWidth, c.layout.nTileHeight)) {
        const size_t cbRow = StrideOf(m.nBits, t.w);
        // Whole bytes, since t.x is a multiple of 8: x = 64 at 4 bits gives byte 32 of the row.
        const size_t off = static_cast<size_t>(t.x) * m.nBits / 8;
        for (int j = 0; j < t.h; ++j) Append(out, c.mainPixels.Row(t.y + j) + off, cbRow);
      }
    } else {
      PutU32(out, H_STORAGE, STORE_ROWS);
      Append(out, c.mainPixels.pixels.data(), c.mainPixels.pixels.size());
    }
    PutU32(out, H_DATAOFFSET, static_cast<uint32_t>(dataOff));
    PutU32(out, H_DATASIZE, static_cast<uint32_t>(out.size() - dataOff));

    if (c.thumbKind == ThumbKind::Stored) {
      const ImageDesc& t = c.thumb;
      PutU32(out, H_THUMBKIND, THUMB_STORED);
      PutImageFields(out, H_TBITS, t);
      PutU32(out, H_TCOLORTYPE, t.ColorType());
      PutU32(out, H_TPALCOUNT, static_cast<uint32_t>(t.palette.size()));
      PutU32(out, H_TPALOFFSET, static_cast<uint32_t>(AppendPalette(out, t.palette)));
      PutU32(out, H_TDATAOFFSET, static_cast<uint32_t>(Append(out, c.thumbPixels.pixels.data(), c.thumbPixels.pixels.size())));
      PutU32(out, H_TDATASIZE, static_cast<uint32_t>(c.thumbPixels.pixels.size()));
    } else if (c.thumbKind == ThumbKind::AnySize) {
      PutU32(out, H_THUMBKIND, THUMB_ANYSIZE);
    }
    // The casts above are exact only if the total fits 32 bits; no offset or size exceeds it, so
    // one check at the end covers them all.
    if (out.size() > UINT32_MAX) return false;
    PutU32(out, H_FILESIZE, static_cast<uint32_t>(out.size()));
  } catch (const std::bad_alloc&) {
    out.clear();
    return false;
  }
  return true;
}

}  // namespace qf
