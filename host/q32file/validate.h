// Internal to q32File: structural checks of the raster formats decoded through WIC, made
// before a decoder sees the file. Every header field that tells where or how much data
// lies is checked against the file's real size; sizes are checked against the library's
// limits. A file that passes may still fail to decode, but no decoder is handed a
// structure that points outside the file.
#pragma once
#include <cstdint>
#include <vector>

#include "bytes.h"

namespace qf {

// Why a check refused a file, where the caller asks: its structure does not hold, or it
// holds an image larger than the library reads (SizeAcceptable). Left as it is when the
// check passes.
enum class Refusal { Damaged, TooLarge };

bool CheckBmp(const Bytes& f, Refusal* pWhy = nullptr);
// The same check from the file's first bytes, which must hold the header and the colour
// table, and the file's size.
bool CheckBmpHeader(const Bytes& head, uint64_t fileSize, Refusal* pWhy = nullptr);
bool CheckPng(const Bytes& f, Refusal* pWhy = nullptr);
bool CheckJpeg(const Bytes& f, Refusal* pWhy = nullptr);
bool CheckGif(const Bytes& f, Refusal* pWhy = nullptr);
bool CheckTiff(const Bytes& f, Refusal* pWhy = nullptr);

// One image of an icon file, from its directory and its own header.
struct IconEntry {
  int nWidth = 0;
  int nHeight = 0;
  int nBits = 0;             // bits per pixel of the stored image
};
// Checks the directory and each image's header; fills the entries in directory order.
bool CheckIco(const Bytes& f, std::vector<IconEntry>& entries);

// The entry an "Entry" setting picks: -2 (or any negative value) the largest image, and
// among the largest the deepest; n >= 0 entry n. -1 when there is no such entry.
int PickIconEntry(const std::vector<IconEntry>& entries, int nSetting);

}  // namespace qf
