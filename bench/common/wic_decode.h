// The platform's decoder alone, as an anchor for the file library's reads: decode a file
// through WIC and copy the whole frame out, in the caller's process (COM initialised).
#pragma once
#include <windows.h>
#include <wincodec.h>

#include <string>
#include <vector>

namespace bench {

// The frame as 24-bit BGR in pixels; false when any step fails.
inline bool BareWicDecode(const std::wstring& path, std::vector<BYTE>& pixels) {
  IWICImagingFactory* factory = nullptr;
  IWICBitmapDecoder* decoder = nullptr;
  IWICBitmapFrameDecode* frame = nullptr;
  bool ok = false;
  if (SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                 IID_IWICImagingFactory, reinterpret_cast<void**>(&factory))) &&
      SUCCEEDED(factory->CreateDecoderFromFilename(path.c_str(), nullptr, GENERIC_READ,
                                                   WICDecodeMetadataCacheOnDemand, &decoder)) &&
      SUCCEEDED(decoder->GetFrame(0, &frame))) {
    UINT w = 0, h = 0;
    frame->GetSize(&w, &h);
    pixels.resize(static_cast<size_t>(w) * h * 3);
    ok = SUCCEEDED(frame->CopyPixels(nullptr, w * 3, static_cast<UINT>(pixels.size()), pixels.data()));
  }
  if (frame) frame->Release();
  if (decoder) decoder->Release();
  if (factory) factory->Release();
  return ok;
}

}  // namespace bench
