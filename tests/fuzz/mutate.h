// Damaged copies of image files for the long mutation run: bytes, bits, header fields
// set to edge values (found where each format keeps them), spans cut, deleted, repeated
// or inserted, several at a time.
#pragma once
#include <windows.h>

#include <random>
#include <string>
#include <vector>

namespace fuzz {

// One damaged copy of in, a file of the format that ext names ("png", "qfo", ...).
// *pWhat receives a short account of the damage done.
std::vector<BYTE> Mutate(const std::vector<BYTE>& in, const std::string& ext, std::mt19937& rng,
                         std::string* pWhat);

}  // namespace fuzz
