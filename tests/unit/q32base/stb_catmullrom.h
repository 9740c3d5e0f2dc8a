#pragma once
// stb_image_resize's Catmull-Rom resize of c interleaved 8-bit channels: linear values,
// clamped edges; the filter q32Base used before its own.
bool StbCatmullRom(const unsigned char* src, int w, int h, int c, unsigned char* dst, int ow, int oh);
