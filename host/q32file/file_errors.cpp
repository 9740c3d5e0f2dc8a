#include "file_errors.h"

#include "q32comm.h"

namespace qf {

FileError FileErrorOf(DWORD dwError, int nPlace) {
  switch (dwError) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
      return {Q32FILE_ERR_NOFILE, nPlace};
    // A folder opens as "access denied".
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return {Q32FILE_ERR_NOOPEN, nPlace};
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return OutOfMemory(nPlace);
    case ERROR_HANDLE_EOF:
      return Damaged(nPlace);
    default:
      return {Q32FILE_ERR_NOREAD, nPlace};
  }
}

FileError DecoderErrorOf(HRESULT hr, int nPlace) {
  return hr == E_OUTOFMEMORY || hr == HRESULT_FROM_WIN32(ERROR_NOT_ENOUGH_MEMORY) ? OutOfMemory(nPlace)
                                                                                 : Damaged(nPlace);
}

void RecordFileError(int nRoutine, const FileError& error) {
  c32SetDLLErrInfo(0, error.nCode, 0, Q32FILE_UNIT, nRoutine, error.nPlace);
}

}  // namespace qf
