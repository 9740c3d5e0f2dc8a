// stb_image_resize's own downscaling filter on the same buffer, as a yardstick for the
// library's area average.
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#define STB_IMAGE_RESIZE_STATIC
#include "stb_image_resize.h"

#include "stb_ref.h"

bool StbResize(const unsigned char* src, int w, int h, unsigned char* dst, int ow, int oh) {
  return stbir_resize_uint8(src, w, h, w * 3, dst, ow, oh, ow * 3, 3) != 0;
}
