// Internal to q32File: whole-file reads and atomic replacement of a file.
#pragma once
#include <cstdint>
#include <vector>

namespace qf {

// Reads the file into out; false when it cannot be opened or read, or exceeds the size
// limit.
bool ReadWholeFile(const char* pszPath, std::vector<uint8_t>& out);

// Writes the bytes to a new file in the target's directory, flushes it and moves it over
// the target, so that the target is either the old file or the complete new one. On
// failure no temporary file is left behind. bFailPartway stops after part of the bytes
// (the test surface's injected failure) and fails.
bool ReplaceFileAtomically(const char* pszPath, const std::vector<uint8_t>& bytes,
                           bool bFailPartway = false);

}  // namespace qf
