// Internal to q32File: raster files decoded by the platform's imaging component.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "source.h"

namespace qf {

// Opens a BMP, PNG, JPEG, GIF, TIFF or ICO file after its structural check; for icons,
// nIconSetting picks the image (see PickIconEntry). Null when the file cannot be checked,
// decoded or described, with *pError saying why.
std::unique_ptr<Source> OpenWicSource(int nFormat, std::vector<uint8_t> file, int nIconSetting,
                                      FileError* pError);

}  // namespace qf
