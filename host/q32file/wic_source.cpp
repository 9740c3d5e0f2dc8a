// Raster files through WIC: a decoder made for the format named by the file's content,
// reading the file from memory, and rows converted to the delivered formats.
#include "wic_source.h"

#include <windows.h>
#include <wincodec.h>

#include <algorithm>
#include <new>

#include "deliver.h"
#include "formats.h"
#include "pixels.h"
#include "validate.h"

// Exported by windowscodecs.dll but not declared by the SDK headers. Importing it keeps
// the DLL loaded for as long as this library is, so that decoders held by an open block
// outlive the COM scope of the call that made them.
extern "C" HRESULT WINAPI WICCreateImagingFactory_Proxy(UINT nSdkVersion, IWICImagingFactory** ppFactory);

namespace qf {
namespace {

// COM for the length of a call; a thread already in another apartment keeps it.
class ComScope {
 public:
  ComScope() : m_hr(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
  ~ComScope() {
    if (SUCCEEDED(m_hr)) CoUninitialize();
  }
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;

 private:
  HRESULT m_hr;
};

// Owns one reference to a COM object.
template <typename T>
class ComRef {
 public:
  ComRef() = default;
  ~ComRef() { Reset(); }
  ComRef(const ComRef&) = delete;
  ComRef& operator=(const ComRef&) = delete;
  T* Get() const { return m_p; }
  T* operator->() const { return m_p; }
  // For out parameters: drops what is held first.
  T** Out() {
    Reset();
    return &m_p;
  }
  void Reset() {
    if (m_p) m_p->Release();
    m_p = nullptr;
  }

 private:
  T* m_p = nullptr;
};

enum class PaletteFrom { None, File, Grey };

struct FormatRule {
  const GUID* pFormat;
  int nInBits;               // bits per pixel that WIC copies out
  int nOutBits;              // bits per pixel delivered
  RowConvert convert;
  PaletteFrom palette;
  bool bCmyk;
};

// The file's own depth where it is one the host handles; true colour as 24-bit RGB;
// CMYK as 32-bit in inverted form.
const FormatRule kRules[] = {
  {&GUID_WICPixelFormatBlackWhite, 1, 1, RowConvert::Copy, PaletteFrom::None, false},
  {&GUID_WICPixelFormat1bppIndexed, 1, 1, RowConvert::Copy, PaletteFrom::File, false},
  {&GUID_WICPixelFormat2bppIndexed, 2, 8, RowConvert::Index2To8, PaletteFrom::File, false},
  {&GUID_WICPixelFormat4bppIndexed, 4, 4, RowConvert::Copy, PaletteFrom::File, false},
  {&GUID_WICPixelFormat8bppIndexed, 8, 8, RowConvert::Copy, PaletteFrom::File, false},
  {&GUID_WICPixelFormat2bppGray, 2, 8, RowConvert::Gray2To8, PaletteFrom::None, false},
  {&GUID_WICPixelFormat4bppGray, 4, 4, RowConvert::Copy, PaletteFrom::Grey, false},
  {&GUID_WICPixelFormat8bppGray, 8, 8, RowConvert::Copy, PaletteFrom::None, false},
  {&GUID_WICPixelFormat16bppGray, 16, 8, RowConvert::Gray16To8, PaletteFrom::None, false},
  {&GUID_WICPixelFormat16bppBGR555, 16, 16, RowConvert::Copy, PaletteFrom::None, false},
  {&GUID_WICPixelFormat16bppBGR565, 16, 16, RowConvert::Bgr565To555, PaletteFrom::None, false},
  {&GUID_WICPixelFormat24bppBGR, 24, 24, RowConvert::Bgr24ToRgb, PaletteFrom::None, false},
  {&GUID_WICPixelFormat24bppRGB, 24, 24, RowConvert::Copy, PaletteFrom::None, false},
  {&GUID_WICPixelFormat32bppBGR, 32, 24, RowConvert::Bgrx32ToRgb, PaletteFrom::None, false},
  {&GUID_WICPixelFormat32bppBGRA, 32, 24, RowConvert::Bgrx32ToRgb, PaletteFrom::None, false},
  {&GUID_WICPixelFormat32bppPBGRA, 32, 24, RowConvert::Bgrx32ToRgb, PaletteFrom::None, false},
  {&GUID_WICPixelFormat32bppRGB, 32, 24, RowConvert::Rgbx32ToRgb, PaletteFrom::None, false},
  {&GUID_WICPixelFormat32bppRGBA, 32, 24, RowConvert::Rgbx32ToRgb, PaletteFrom::None, false},
  {&GUID_WICPixelFormat32bppPRGBA, 32, 24, RowConvert::Rgbx32ToRgb, PaletteFrom::None, false},
  {&GUID_WICPixelFormat48bppRGB, 48, 24, RowConvert::Rgb48ToRgb, PaletteFrom::None, false},
  {&GUID_WICPixelFormat48bppBGR, 48, 24, RowConvert::Bgr48ToRgb, PaletteFrom::None, false},
  {&GUID_WICPixelFormat64bppRGBA, 64, 24, RowConvert::Rgba64ToRgb, PaletteFrom::None, false},
  {&GUID_WICPixelFormat64bppPRGBA, 64, 24, RowConvert::Rgba64ToRgb, PaletteFrom::None, false},
  {&GUID_WICPixelFormat64bppBGRA, 64, 24, RowConvert::Bgra64ToRgb, PaletteFrom::None, false},
  {&GUID_WICPixelFormat64bppPBGRA, 64, 24, RowConvert::Bgra64ToRgb, PaletteFrom::None, false},
  {&GUID_WICPixelFormat32bppCMYK, 32, 32, RowConvert::Cmyk32ToInverted, PaletteFrom::None, true},
  {&GUID_WICPixelFormat64bppCMYK, 64, 32, RowConvert::Cmyk64ToInverted, PaletteFrom::None, true},
};
// Any other format goes through WIC's converter to this one.
const FormatRule kConverted = {&GUID_WICPixelFormat32bppBGRA, 32, 24, RowConvert::Bgrx32ToRgb,
                               PaletteFrom::None, false};

const FormatRule* RuleOf(const GUID& format) {
  for (const FormatRule& r : kRules) {
    if (IsEqualGUID(*r.pFormat, format)) return &r;
  }
  return nullptr;
}

const CLSID* DecoderOf(int nFormat) {
  switch (nFormat) {
    case FMT_BMP: return &CLSID_WICBmpDecoder;
    case FMT_PNG: return &CLSID_WICPngDecoder;
    case FMT_JPEG: return &CLSID_WICJpegDecoder;
    case FMT_GIF: return &CLSID_WICGifDecoder;
    case FMT_TIFF: return &CLSID_WICTiffDecoder;
    case FMT_ICO: return &CLSID_WICIcoDecoder;
    default: return nullptr;
  }
}

bool CheckStructure(int nFormat, const Bytes& f, int nIconSetting, UINT& frame, Refusal* pWhy) {
  frame = 0;
  switch (nFormat) {
    case FMT_BMP: return CheckBmp(f, pWhy);
    case FMT_PNG: return CheckPng(f, pWhy);
    case FMT_JPEG: return CheckJpeg(f, pWhy);
    case FMT_GIF: return CheckGif(f, pWhy);
    case FMT_TIFF: return CheckTiff(f, pWhy);
    case FMT_ICO: {
      std::vector<IconEntry> entries;
      if (!CheckIco(f, entries)) return false;
      const int pick = PickIconEntry(entries, nIconSetting);
      if (pick < 0) return false;
      frame = static_cast<UINT>(pick);
      return true;
    }
    default: return false;
  }
}

// Rows copied out of WIC per call: large enough to make the per-call cost vanish, small
// enough to stay in the cache.
constexpr size_t kStripBytes = 256 * 1024;

// Places of the reading's records: the decoder's pixels (1), the library's own rows (2).
constexpr int kPlacePixels = 1;
constexpr int kPlaceRows = 2;

class WicSource : public Source {
 public:
  explicit WicSource(std::vector<uint8_t> file) : m_file(std::move(file)) {}

  // False when the file cannot be checked, decoded or described, with *pError saying why.
  bool Open(int nFormat, int nIconSetting, FileError* pError);
  bool DeliverMain(Sink& sink) override;

 private:
  bool Describe(FileError* pError);
  bool ReadPalette(PaletteFrom from, int nBits);

  std::vector<uint8_t> m_file;   // the stream reads from here: it outlives the decoder
  ComRef<IWICImagingFactory> m_factory;
  ComRef<IWICStream> m_stream;
  ComRef<IWICBitmapDecoder> m_decoder;
  ComRef<IWICBitmapFrameDecode> m_frame;
  ComRef<IWICFormatConverter> m_converter;
  IWICBitmapSource* m_pPixels = nullptr;   // the frame, or the converter over it
  const FormatRule* m_pRule = nullptr;
};

bool WicSource::ReadPalette(PaletteFrom from, int nBits) {
  main.palette.clear();
  if (from == PaletteFrom::Grey) {
    const int n = 1 << nBits;
    for (int i = 0; i < n; ++i) {
      const uint8_t v = static_cast<uint8_t>(i * 255 / (n - 1));
      main.palette.push_back({v, v, v});
    }
    return true;
  }
  if (from != PaletteFrom::File) return true;
  ComRef<IWICPalette> pal;
  if (FAILED(m_factory->CreatePalette(pal.Out()))) return false;
  if (FAILED(m_frame->CopyPalette(pal.Get())) && FAILED(m_decoder->CopyPalette(pal.Get()))) {
    // An indexed image without a palette of its own: the indices are grey levels.
    return ReadPalette(PaletteFrom::Grey, std::min(nBits, 8));
  }
  UINT count = 0;
  if (FAILED(pal->GetColorCount(&count)) || count == 0 || count > 256) return false;
  WICColor colors[256];
  UINT got = 0;
  if (FAILED(pal->GetColors(count, colors, &got))) return false;
  for (UINT i = 0; i < got; ++i) {
    main.palette.push_back({static_cast<uint8_t>(colors[i] >> 16), static_cast<uint8_t>(colors[i] >> 8),
                            static_cast<uint8_t>(colors[i])});
  }
  return !main.palette.empty();
}

// Places of the records: the structure (3) and the platform's decoder (4).
constexpr int kPlaceStructure = 3;
constexpr int kPlaceDecoder = 4;

bool WicSource::Open(int nFormat, int nIconSetting, FileError* pError) {
  const Bytes bytes(m_file.data(), m_file.size());
  UINT frameIndex = 0;
  const CLSID* decoder = DecoderOf(nFormat);
  Refusal why = Refusal::Damaged;
  if (!decoder || !CheckStructure(nFormat, bytes, nIconSetting, frameIndex, &why)) {
    *pError = why == Refusal::TooLarge ? FileError{Q32FILE_ERR_TOOLARGE, kPlaceStructure}
                                       : Damaged(kPlaceStructure);
    return false;
  }

  ComScope com;
  HRESULT hr = WICCreateImagingFactory_Proxy(WINCODEC_SDK_VERSION, m_factory.Out());
  if (SUCCEEDED(hr)) hr = m_factory->CreateStream(m_stream.Out());
  if (SUCCEEDED(hr)) hr = m_stream->InitializeFromMemory(m_file.data(), static_cast<DWORD>(m_file.size()));
  if (SUCCEEDED(hr)) {
    hr = CoCreateInstance(*decoder, nullptr, CLSCTX_INPROC_SERVER, IID_IWICBitmapDecoder,
                          reinterpret_cast<void**>(m_decoder.Out()));
  }
  if (SUCCEEDED(hr)) hr = m_decoder->Initialize(m_stream.Get(), WICDecodeMetadataCacheOnDemand);
  UINT frames = 0;
  if (SUCCEEDED(hr)) hr = m_decoder->GetFrameCount(&frames);
  if (SUCCEEDED(hr) && frameIndex >= frames) hr = E_FAIL;
  if (SUCCEEDED(hr)) hr = m_decoder->GetFrame(frameIndex, m_frame.Out());
  if (FAILED(hr)) {
    *pError = DecoderErrorOf(hr, kPlaceDecoder);
    return false;
  }
  return Describe(pError);
}

bool WicSource::Describe(FileError* pError) {
  *pError = Damaged(kPlaceDecoder);
  UINT w = 0, h = 0;
  WICPixelFormatGUID format;
  if (FAILED(m_frame->GetSize(&w, &h)) || FAILED(m_frame->GetPixelFormat(&format))) return false;
  if (!SizeAcceptable(w, h)) {
    *pError = {Q32FILE_ERR_TOOLARGE, kPlaceDecoder};
    return false;
  }
  m_pRule = RuleOf(format);
  m_pPixels = m_frame.Get();
  if (!m_pRule) {
    m_pRule = &kConverted;
    HRESULT hr = m_factory->CreateFormatConverter(m_converter.Out());
    if (SUCCEEDED(hr)) {
      hr = m_converter->Initialize(m_frame.Get(), *kConverted.pFormat, WICBitmapDitherTypeNone, nullptr,
                                   0.0, WICBitmapPaletteTypeCustom);
    }
    if (FAILED(hr)) {
      *pError = DecoderErrorOf(hr, kPlaceDecoder);
      return false;
    }
    m_pPixels = m_converter.Get();
  }
  main.nBits = m_pRule->nOutBits;
  main.nWidth = static_cast<int>(w);
  main.nHeight = static_cast<int>(h);
  main.bCmyk = m_pRule->bCmyk;
  double dpiX = 0, dpiY = 0;
  if (SUCCEEDED(m_frame->GetResolution(&dpiX, &dpiY))) {
    main.nResX = ResolutionFromDpi(dpiX);
    main.nResY = ResolutionFromDpi(dpiY);
  }
  return ReadPalette(m_pRule->palette, m_pRule->nInBits);
}

bool WicSource::DeliverMain(Sink& sink) {
  ComScope com;
  const FormatRule& rule = *m_pRule;
  const int w = main.nWidth;
  const size_t inStride = StrideOf(rule.nInBits, w);
  const size_t outStride = main.Stride();
  const size_t rows = std::clamp<size_t>(kStripBytes / std::max<size_t>(inStride, 1), 1, main.nHeight);
  // The delivered format already, or one that the swap of red and blue makes in place:
  // WIC copies straight into the padded delivery rows, and the swap, if any, runs there
  // while the rows are in the cache.
  const bool direct = rule.convert == RowConvert::Copy || rule.convert == RowConvert::Bgr24ToRgb;
  DeliveryRows out;
  std::vector<uint8_t> in;
  try {
    if (!direct) in.resize(inStride * rows);
  } catch (const std::bad_alloc&) {
    return Fail(OutOfMemory(kPlaceRows));
  }
  if (!out.Allocate(outStride, rows)) return Fail(OutOfMemory(kPlaceRows));
  for (int y = 0; y < main.nHeight; y += static_cast<int>(rows)) {
    const int n = std::min(static_cast<int>(rows), main.nHeight - y);
    const WICRect rect{0, y, w, n};
    if (direct) {
      const UINT pitch = static_cast<UINT>(out.Pitch());
      const HRESULT hr = m_pPixels->CopyPixels(&rect, pitch, pitch * static_cast<UINT>(n), out.Row(0));
      if (FAILED(hr)) return Fail(DecoderErrorOf(hr, kPlacePixels));
      if (rule.convert == RowConvert::Bgr24ToRgb) {
        for (int k = 0; k < n; ++k) SwapRgb24(out.Row(k), out.Row(k), w);
      }
    } else {
      const HRESULT hr = m_pPixels->CopyPixels(&rect, static_cast<UINT>(inStride),
                                               static_cast<UINT>(inStride * n), in.data());
      if (FAILED(hr)) return Fail(DecoderErrorOf(hr, kPlacePixels));
      for (int k = 0; k < n; ++k) ConvertRow(rule.convert, in.data() + inStride * k, out.Row(k), w, outStride);
    }
    for (int k = 0; k < n; ++k) {
      if (!sink.Row(y + k, out.Row(k))) return false;
    }
  }
  return true;
}

}  // namespace

std::unique_ptr<Source> OpenWicSource(int nFormat, std::vector<uint8_t> file, int nIconSetting,
                                      FileError* pError) {
  std::unique_ptr<WicSource> source;
  try {
    source = std::make_unique<WicSource>(std::move(file));
  } catch (const std::bad_alloc&) {
    *pError = OutOfMemory(kPlaceDecoder);
    return nullptr;
  }
  if (!source->Open(nFormat, nIconSetting, pError)) return nullptr;
  return source;
}

}  // namespace qf
