// The error records that the module handed to q32Comm, read from its test log.
#pragma once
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

}  // namespace support
