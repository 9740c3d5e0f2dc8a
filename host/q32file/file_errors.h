// Internal to q32File: the error records it leaves itself, under its own unit
// (q32standin.h), so that a host learns why a file could not be opened, described or read;
// the module leaves none for these.
#pragma once
#include <windows.h>

#include "q32standin.h"

namespace qf {

// One failure as its record gives it: a code of q32standin.h or 1001, and the place.
struct FileError {
  int nCode = Q32FILE_ERR_DAMAGED;
  int nPlace = 0;
};

inline FileError Damaged(int nPlace) { return {Q32FILE_ERR_DAMAGED, nPlace}; }
inline FileError OutOfMemory(int nPlace) { return {1001, nPlace}; }

// A failure to open or read a file, from the system's error code.
FileError FileErrorOf(DWORD dwError, int nPlace);
// A failure of the platform's decoder: out of memory, or a file it cannot decode.
FileError DecoderErrorOf(HRESULT hr, int nPlace);

// Hands the record to q32Comm's error service.
void RecordFileError(int nRoutine, const FileError& error);

}  // namespace qf
