// stb_image_resize's Catmull-Rom enlargement, which q32Base used before its own cubic
// filter (same settings: linear values, clamped edges), as the yardstick for its output
// and its speed.
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#define STB_IMAGE_RESIZE_STATIC
#include "stb_image_resize.h"

#include "stb_ref.h"

bool StbCatmullRom(const unsigned char* src, int w, int h, unsigned char* dst, int ow, int oh) {
  return stbir_resize(src, w, h, w * 3, dst, ow, oh, ow * 3, STBIR_TYPE_UINT8, 3,
                      STBIR_ALPHA_CHANNEL_NONE, 0, STBIR_EDGE_CLAMP, STBIR_EDGE_CLAMP,
                      STBIR_FILTER_CATMULLROM, STBIR_FILTER_CATMULLROM, STBIR_COLORSPACE_LINEAR,
                      nullptr) != 0;
}
