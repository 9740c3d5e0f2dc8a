// The numbers that the composition hands the buffer library's conversion and resampling:
// the wallpaper file and the preview convert and scale alike.
#pragma once

// cvt32BufType: its first argument, 24 bits per pixel, and its mode.
constexpr int kConvertTo24 = 2;
constexpr int kConvertMode = 2;
// q32BufferResampleEx's mode.
constexpr int kResampleMode = 2;
