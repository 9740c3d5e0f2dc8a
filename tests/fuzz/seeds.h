// The files the long mutation run damages: every format the readers take.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

namespace fuzz {

struct Seed {
  std::string name;  // file name, for the account of each input
  std::string ext;   // the extension the damaged copy is read under
  std::vector<BYTE> bytes;
};

// The image files of fixtureDir (made by the readers' fixture script: BMP, PNG, GIF, JPEG
// and TIFF, CMYK and tiled among them, and an icon), and object and template files
// written into workDir by the file library: rows and tiles, 1-, 4-, 8-, 24-bit and CMYK
// data, stored thumbnails and thumbnails at any size, and a vector picture.
std::vector<Seed> LoadSeeds(const std::string& fixtureDir, const std::string& workDir);

}  // namespace fuzz
