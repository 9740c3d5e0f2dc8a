#pragma once
// 3-channel resize with stb_image_resize's default filter (Mitchell when shrinking).
bool StbResize(const unsigned char* src, int w, int h, unsigned char* dst, int ow, int oh);
