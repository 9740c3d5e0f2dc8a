// The error records that the module and the stand-in q32File hand to q32Comm, printed with
// their meaning.
#pragma once

#include <string>
#include <vector>

#include "q32comm_testing.h"

// "the file's format is not recognised; reading an image file": what the code means and
// where the record arose, with the failing point where the routine has several.
std::string ErrorRecordMeaning(const C32ERRRECORD& record);

// The records logged since record nFirst (0: all of the process).
std::vector<C32ERRRECORD> ErrorRecordsSince(int nFirst);

// The first record of the stand-in q32File among records, or null.
const C32ERRRECORD* FileLibraryRecord(const std::vector<C32ERRRECORD>& records);

// One line per record, "error record: code C unit U routine R place P (MEANING)", or
// "error records: none".
void PrintErrorRecords(const std::vector<C32ERRRECORD>& records);
