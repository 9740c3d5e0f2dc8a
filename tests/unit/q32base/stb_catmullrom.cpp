// The reference for the library's enlarging filter, compiled from Debian's libstb-dev.
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#define STB_IMAGE_RESIZE_STATIC
#include "stb_image_resize.h"

#include "stb_catmullrom.h"

// Resizes interleaved 8-bit channels in one call, with rows packed at w * c and ow * c bytes and
// no channel treated as alpha; false means the library reported failure.
bool StbCatmullRom(const unsigned char* src, int w, int h, int c, unsigned char* dst, int ow, int oh) {
  return stbir_resize(src, w, h, w * c, dst, ow, oh, ow * c, STBIR_TYPE_UINT8, c,
                      STBIR_ALPHA_CHANNEL_NONE, 0, STBIR_EDGE_CLAMP, STBIR_EDGE_CLAMP,
                      STBIR_FILTER_CATMULLROM, STBIR_FILTER_CATMULLROM, STBIR_COLORSPACE_LINEAR,
                      nullptr) != 0;
}
