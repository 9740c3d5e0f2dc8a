#include "platform_decode.h"

#include <objbase.h>
#include <wincodec.h>

namespace fuzz {
namespace {

template <typename T>
struct Com {
  T* p = nullptr;
  ~Com() {
    if (p) p->Release();
  }
  T** operator&() { return &p; }
  T* operator->() const { return p; }
};

void DecodeOnce(const std::vector<BYTE>& file) {
  Com<IWICImagingFactory> factory;
  if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                              reinterpret_cast<void**>(&factory))))
    return;
  Com<IWICStream> stream;
  if (FAILED(factory->CreateStream(&stream)) ||
      FAILED(stream->InitializeFromMemory(const_cast<BYTE*>(file.data()), static_cast<DWORD>(file.size()))))
    return;
  Com<IWICBitmapDecoder> decoder;
  if (FAILED(factory->CreateDecoderFromStream(stream.p, nullptr, WICDecodeMetadataCacheOnDemand, &decoder))) return;
  Com<IWICBitmapFrameDecode> frame;
  if (FAILED(decoder->GetFrame(0, &frame))) return;
  UINT w = 0, h = 0;
  WICPixelFormatGUID format;
  if (FAILED(frame->GetSize(&w, &h)) || FAILED(frame->GetPixelFormat(&format))) return;
  Com<IWICPalette> palette;
  if (SUCCEEDED(factory->CreatePalette(&palette))) frame->CopyPalette(palette.p);
  // The reads that the file library would refuse for their size are not made here either.
  if (w == 0 || h == 0 || static_cast<unsigned long long>(w) * h > (64ull << 20)) return;
  Com<IWICFormatConverter> converter;
  if (FAILED(factory->CreateFormatConverter(&converter)) ||
      FAILED(converter->Initialize(frame.p, GUID_WICPixelFormat24bppBGR, WICBitmapDitherTypeNone, nullptr, 0.0,
                                   WICBitmapPaletteTypeCustom)))
    return;
  const UINT stride = (w * 3 + 3) & ~3u;
  std::vector<BYTE> rows(static_cast<size_t>(stride) * 64);
  for (UINT y = 0; y < h; y += 64) {
    const UINT n = h - y < 64 ? h - y : 64;
    const WICRect rect = {0, static_cast<INT>(y), static_cast<INT>(w), static_cast<INT>(n)};
    if (FAILED(converter->CopyPixels(&rect, stride, stride * n, rows.data()))) return;
  }
}

}  // namespace

support::ProcessCounts PlatformDecodeGrowth(const std::vector<BYTE>& file) {
  const HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  DecodeOnce(file);
  const support::ProcessCounts before = support::CountProcess();
  DecodeOnce(file);
  const support::ProcessCounts after = support::CountProcess();
  if (SUCCEEDED(hr)) CoUninitialize();
  support::ProcessCounts growth;
  growth.nHandles = after.nHandles > before.nHandles ? after.nHandles - before.nHandles : 0;
  growth.cbHeap = after.cbHeap > before.cbHeap ? after.cbHeap - before.cbHeap : 0;
  growth.nGdi = after.nGdi > before.nGdi ? after.nGdi - before.nGdi : 0;
  return growth;
}

}  // namespace fuzz
