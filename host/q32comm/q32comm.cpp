// Common services of the host: error records, common strings and the path splitter.
#include "q32comm.h"
#include "q32comm_testing.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

// The records of the current error information, and the full log kept for tests.
struct ErrorLog {
  // Guards the fields below; the exported functions that touch the log hold it for their whole
  // body.
  std::mutex lock;
  std::vector<C32ERRRECORD> current;
  // Grows by one record per reported error and survives c32ResetDLLErrInfo, which empties only
  // current.
  std::vector<C32ERRRECORD> all;
  int nResets = 0;
};

// Built on the first call, so it is ready even if an error is reported during static
// initialization.
ErrorLog& Log() {
  static ErrorLog log;
  return log;
}

struct CommonString {
  int nId;
  const char* pszText;
};

const CommonString kStrings[] = {
  {COMMSTR_NOTANUMBER, "Please enter a whole number."},
};

}  // namespace

extern "C" void c32SetDLLErrInfo(int, int nCode, int, int nUnit, int nRoutine, int nPlace) {
  ErrorLog& log = Log();
  std::lock_guard<std::mutex> guard(log.lock);
  const C32ERRRECORD record{nCode, nUnit, nRoutine, nPlace};
  log.current.push_back(record);
  log.all.push_back(record);
}

extern "C" void c32ResetDLLErrInfo(void) {
  ErrorLog& log = Log();
  std::lock_guard<std::mutex> guard(log.lock);
  log.current.clear();
  ++log.nResets;
}

// nMax counts characters without the terminator, so pBuffer needs nMax + 1 bytes: with nMax 6,
// "Please" is copied, the zero goes to pBuffer[6] and 6 is returned. An unknown nId gives an empty
// string and 0.
extern "C" int c32GetString(int nId, char* pBuffer, int nMax) {
  if (!pBuffer || nMax < 0) return 0;
  for (const CommonString& s : kStrings) {
    if (s.nId != nId) continue;
    const int n = static_cast<int>(std::min<size_t>(std::strlen(s.pszText), nMax));
    std::memcpy(pBuffer, s.pszText, n);
    pBuffer[n] = '\0';
    return n;
  }
  if (nMax >= 0) pBuffer[0] = '\0';
  return 0;
}

// "C:\pics\a.bmp" gives nDir 8, so pszOut gets "C:\pics\" with its separator and pszName gets
// "a.bmp". Without a separator pszOut is empty and the whole path is the name.
extern "C" int qfdSplitPathname(const char* pszPath, char* pszName, char* pszOut) {
  if (!pszPath || !pszOut) return 0;
  // The directory part ends after the last backslash, slash or drive colon.
  const char* pEnd = pszPath;
  for (const char* p = pszPath; *p; ++p) {
    if (*p == '\\' || *p == '/' || *p == ':') pEnd = p + 1;
  }
  const size_t nDir = static_cast<size_t>(pEnd - pszPath);
  // The name goes first: if pszOut is the same buffer as pszPath, the terminator written at
  // pszOut[nDir] would erase the name's first character.
  if (pszName) std::memmove(pszName, pEnd, std::strlen(pEnd) + 1);
  std::memmove(pszOut, pszPath, nDir);
  pszOut[nDir] = '\0';
  return 1;
}

extern "C" int c32TestLogCount(void) {
  ErrorLog& log = Log();
  std::lock_guard<std::mutex> guard(log.lock);
  return static_cast<int>(log.all.size());
}

extern "C" int c32TestLogGet(int i, C32ERRRECORD* pRecord) {
  ErrorLog& log = Log();
  std::lock_guard<std::mutex> guard(log.lock);
  // Checked under the lock, so a concurrent clear cannot invalidate i before the copy.
  if (i < 0 || i >= static_cast<int>(log.all.size()) || !pRecord) return 0;
  *pRecord = log.all[i];
  return 1;
}

extern "C" void c32TestLogClear(void) {
  ErrorLog& log = Log();
  std::lock_guard<std::mutex> guard(log.lock);
  log.all.clear();
  log.current.clear();
  log.nResets = 0;
}

extern "C" int c32TestResetCount(void) {
  ErrorLog& log = Log();
  std::lock_guard<std::mutex> guard(log.lock);
  return log.nResets;
}
