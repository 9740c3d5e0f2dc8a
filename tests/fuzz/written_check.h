// After a call that handed the module a host buffer and gave 1: the wallpaper file and
// the desktop settings against what the independent composer gives for that buffer and
// the call's settings.
#pragma once
#include <string>

#include "host_inputs.h"
#include "picture.h"

namespace fuzz {

struct WrittenTally {
  long nPixels = 0;    // files judged pixel for pixel
  long nAveraged = 0;  // of them area averages, judged within a level
  long nSizeOnly = 0;  // files judged by their size and depth (a fit that enlarges)
  long nNoFile = 0;    // calls that must leave no file
  long nSkipped = 0;   // not judged: a layout block too small, offsets the rules leave open
  unsigned long long nValues = 0, nOneOff = 0;  // channel values of the averages, and those a level off
};

// "" when the file at wallPath and the desktop are what the rules give for px and call.
std::string CheckWrittenFile(const oracle::HostPixels& px, const HostCall& call, const std::string& wallPath,
                             WrittenTally* pTally);

}  // namespace fuzz
