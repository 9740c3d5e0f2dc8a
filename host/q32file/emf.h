// Internal to q32File: enhanced metafiles kept in the container.
#pragma once
#include "bytes.h"
#include "image.h"

namespace qf {

// True when the metafile is made only of the records this library plays, each of its
// declared size and with counts and object indices that fit it. Others are refused so that
// playback never reads beyond a record.
bool CheckMetafile(const Bytes& emf);

// Plays the metafile on white into a new 24-bit raster of w × h (red, green, blue).
bool RenderMetafile(const Bytes& emf, int w, int h, Raster& out);

}  // namespace qf
