// Internal to q32File: BMP files without compression, read from the file as they are
// delivered.
#pragma once
#include <memory>

#include "source.h"

namespace qf {

// Opens a BMP of 1, 4, 8, 16, 24 or 32 bits without compression or bit fields, whose
// header is one the platform's decoder also takes, after its structural check. Only the
// header and the colour table are read here; DeliverMain reads the rows a strip at a
// time, so the library holds no copy of the image. Null for every other file, which then
// goes the way of the other formats, and for a BMP whose image is larger than the library
// reads, with *pbTooLarge set.
std::unique_ptr<Source> OpenStreamedBmp(const char* pszPath, bool* pbTooLarge);

}  // namespace qf
