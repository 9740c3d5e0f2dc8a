// Internal to q32File: the host's object and template container (CONTAINER.md).
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "bytes.h"
#include "source.h"

namespace qf {

// FMT_QFO or FMT_TPL when the bytes begin with a container header of that kind, else
// FMT_NONE.
int ContainerFormatOf(const Bytes& file);

// Checks every field of a container against the file's size and against each other and
// opens it; null when anything is out of place.
std::unique_ptr<Source> OpenContainer(std::vector<uint8_t> file);

// What a write stores. 32-bit pixels are CMYK ink (C, M, Y, K); other depths are stored
// as given.
struct ContainerContent {
  int nFormat = 0;           // FMT_QFO or FMT_TPL
  ImageDesc main;            // bVector: the picture's size; nBits is then 24
  Layout layout;
  Raster mainPixels;         // empty for a vector picture
  std::vector<uint8_t> metafile;
  ThumbKind thumbKind = ThumbKind::None;
  ImageDesc thumb;
  Raster thumbPixels;
};

// The container's bytes; false when the content is not one a container can hold.
bool SerializeContainer(const ContainerContent& content, std::vector<uint8_t>& out);

constexpr int kDefaultTile = 64;

}  // namespace qf
