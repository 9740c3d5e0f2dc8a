// Internal to q32File: enhanced metafiles kept in the container.
#pragma once
#include "bytes.h"
#include "image.h"

namespace qf {

// True when the metafile is made only of the records this library plays, each of its
// declared size, with counts and object indices that fit it, so that playback never reads
// beyond a record; and when, drawn at w × h, no coordinate lands beyond
// kMaxDeviceCoordinate: GDI's shape code runs for minutes, or for ever, on huge shapes.
bool CheckMetafile(const Bytes& emf, int w, int h);

// Plays a metafile that passes the check on white into a new 24-bit raster of w × h
// (red, green, blue).
bool RenderMetafile(const Bytes& emf, int w, int h, Raster& out);

constexpr int kMaxDeviceCoordinate = 16384;

}  // namespace qf
