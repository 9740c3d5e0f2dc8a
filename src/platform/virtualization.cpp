#include "platform/virtualization.h"

#include <windows.h>

#include <atomic>

#include "owned_handle.h"
#include "platform/virtualization_testing.h"

namespace {

// The test surface's answer; -1 while the token is asked.
std::atomic<int> g_nTestAnswer{-1};

}  // namespace

void TestAnswerFileVirtualization(int nAnswer) {
  g_nTestAnswer.store(nAnswer < 0 ? -1 : nAnswer != 0);
}

bool IsFileVirtualizationOn() {
  const int nTestAnswer = g_nTestAnswer.load();
  if (nTestAnswer >= 0) return nTestAnswer != 0;
  HANDLE hToken = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &hToken)) return false;
  const COwnedHandle token(hToken);
  // A system before Vista does not know the class and fails the call: nothing there is
  // virtualized.
  DWORD dwEnabled = 0;
  DWORD cbReturned = 0;
  const BOOL bRead = GetTokenInformation(token.Get(), TokenVirtualizationEnabled, &dwEnabled,
                                         sizeof dwEnabled, &cbReturned);
  return bRead && cbReturned == sizeof dwEnabled && dwEnabled != 0;
}
