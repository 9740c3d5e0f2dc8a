// The error records that the module and the stand-in q32File handed to q32Comm, read from
// its test log.
#pragma once
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "q32comm_testing.h"

namespace support {

// Every record since the log was last cleared, oldest first.
inline std::vector<C32ERRRECORD> ErrorRecords() {
  std::vector<C32ERRRECORD> records;
  C32ERRRECORD r;
  for (int i = 0; c32TestLogGet(i, &r); ++i) records.push_back(r);
  return records;
}

// The records of the stand-in q32File's own unit, and those of everyone else (the module).
inline std::vector<C32ERRRECORD> FileLibraryRecords() {
  std::vector<C32ERRRECORD> records;
  for (const C32ERRRECORD& r : ErrorRecords()) {
    if (r.nUnit == Q32FILE_UNIT) records.push_back(r);
  }
  return records;
}
inline std::vector<C32ERRRECORD> ModuleRecords() {
  std::vector<C32ERRRECORD> records;
  for (const C32ERRRECORD& r : ErrorRecords()) {
    if (r.nUnit != Q32FILE_UNIT) records.push_back(r);
  }
  return records;
}

// The records as "{code unit routine place} ...", for failure messages.
inline std::string DescribeRecords() {
  std::string s;
  for (const C32ERRRECORD& r : ErrorRecords()) {
    char one[64];
    wsprintfA(one, "{%d %d %d %d} ", r.nCode, r.nUnit, r.nRoutine, r.nPlace);
    s += one;
  }
  return s.empty() ? "no records" : s;
}

// Whether the log holds exactly one record, of these words (nPlace -1: at any place); a
// failure names every record there is.
inline ::testing::AssertionResult OneRecord(int nCode, int nUnit, int nRoutine, int nPlace = -1) {
  C32ERRRECORD r{};
  if (c32TestLogCount() == 1 && c32TestLogGet(0, &r) && r.nCode == nCode && r.nUnit == nUnit &&
      r.nRoutine == nRoutine && (nPlace < 0 || r.nPlace == nPlace))
    return ::testing::AssertionSuccess();
  char want[64];
  wsprintfA(want, "{%d %d %d %d}", nCode, nUnit, nRoutine, nPlace);
  return ::testing::AssertionFailure() << "one record " << want << " wanted, the log holds "
                                       << DescribeRecords();
}

}  // namespace support
