// The cubic filter that enlarges images: Debian's stb_image_resize, compiled once here.
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#include "stb_image_resize.h"
