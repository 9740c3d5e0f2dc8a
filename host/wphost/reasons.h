// Why a call of the module failed, in words, from what the host can see: the image file,
// the wallpaper's name and the error records the module and the stand-in q32File handed
// over. The module's result
// is only -1; these are the host's own findings.
#pragma once

#include <string>
#include <vector>

#include "q32comm_testing.h"

// Why the module refuses the wallpaper name (ANSI), by its own rules (wallrules/): a
// plain file name, fitting beside the folder it chooses for this process, naming no
// folder and no file that is not a bitmap; or why it has no folder for any name. "" when
// the name passes.
std::string NameProblem(const std::string& ansiName);

// Why the image file at ansiPath cannot be read at all: it does not exist, is a folder,
// or cannot be opened. "" when it can be opened.
std::string FileProblem(const std::string& ansiPath);

// What the host knows of a call that returned -1.
struct FailedCall {
  std::string name;                   // the wallpaper's name, ANSI
  std::string imagePath;              // the image file, ANSI; "" when a buffer was lent
  enum Kind { kApply, kDialog, kPanel } kind = kApply;  // what the call was to do
  std::vector<C32ERRRECORD> records;  // the error records the call handed over
};

// What a record of the stand-in q32File tells: "the image is too large for memory (...)" for
// memory that ran out, "... too large for the host's buffers" for an image beyond q32Base,
// "the image could not be read (...)" for the rest.
std::string FileLibraryReason(const C32ERRRECORD& record);

// The likeliest reason, in one line: the name, the file, q32File's record, the module's
// first record, what q32File makes of the file (and whether memory holds its buffer), the
// dialog, in that order.
std::string WhyItFailed(const FailedCall& call);
