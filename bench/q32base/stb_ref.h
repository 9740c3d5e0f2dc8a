#pragma once
// 3-channel Catmull-Rom resize, linear values, clamped edges.
bool StbCatmullRom(const unsigned char* src, int w, int h, unsigned char* dst, int ow, int oh);
