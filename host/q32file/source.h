// Internal to q32File: an open file (a Source) and the receivers of its pixels (Sinks).
#pragma once
#include <cstdint>
#include <memory>

#include "file_errors.h"
#include "image.h"

namespace qf {

// Receives delivered pixels, in the image's delivered row format. The memory handed over
// may be overwritten by the receiver. A false result stops the delivery.
class Sink {
 public:
  virtual ~Sink() = default;
  virtual bool Row(int y, uint8_t* pRow) = 0;
  // A block of w × h pixels at (x, y), rows back to back.
  virtual bool Block(int x, int y, int w, int h, uint8_t* pData) = 0;
};

struct Layout {
  bool bTiled = false;
  int nTileWidth = 0;
  int nTileHeight = 0;
};

enum class ThumbKind { None, Stored, AnySize };

// One open file: what it holds and the means to deliver it. Lives as long as the
// FILEDATA32 block that describes the file.
class Source {
 public:
  virtual ~Source() = default;

  ImageDesc main;
  Layout layout;
  ThumbKind thumbKind = ThumbKind::None;
  ImageDesc thumb;           // the stored thumbnail; for AnySize, main's depth and palette
  // Why the last delivery failed, when the source itself failed (not the receiver).
  bool bFailed = false;
  FileError failure;

  // Delivers the main image: rows top to bottom, or blocks when layout.bTiled.
  virtual bool DeliverMain(Sink& sink) = 0;
  // Delivers the stored thumbnail in the same layout as the main image.
  virtual bool DeliverStoredThumb(Sink&) { return false; }
  // The vector picture drawn at the main size into a 24-bit raster.
  virtual bool RenderVector(Raster&) { return false; }

 protected:
  // For DeliverMain: notes why the source failed, and returns false.
  bool Fail(const FileError& why) {
    bFailed = true;
    failure = why;
    return false;
  }
};

}  // namespace qf
