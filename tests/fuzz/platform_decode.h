// The platform's own image decoder (the Windows Imaging Component) run alone on a file's
// bytes, as a host that reads images without the module would run it: so that growth of
// the process that an input causes can be told apart from growth that the platform's
// decoder shows on the same bytes by itself.
#pragma once
#include <windows.h>

#include <vector>

#include "support/process_counts.h"

namespace fuzz {

// What one decode of the bytes leaves in this process (after a first decode of them, so
// that caches the decoder fills once are not counted): the factory, a decoder chosen by
// the bytes, the first frame's size, format and palette, and its pixels converted to
// 24-bit, all released again. Counts that fell are 0.
support::ProcessCounts PlatformDecodeGrowth(const std::vector<BYTE>& file);

}  // namespace fuzz
