#include "ui/warning.h"

#include <cstdio>
#include <cstring>

#include "platform/instance.h"
#include "resources/resource.h"
#include "q32cfg.h"
#include "q32comm.h"

namespace {

// Text buffers of the warning box: 255 characters and the NUL.
constexpr int kBoxText = 256;

}  // namespace

int ShowWarning(UINT nId, int n1, int n2) {
  char szText[kBoxText] = "";
  if (nId == IDS_WP_RANGE) {
    char szFormat[kBoxText] = "";
    LoadStringA(g_hInstance, nId, szFormat, kBoxText);
    std::snprintf(szText, sizeof szText, szFormat, n1, n2);
  } else if (nId == COMMSTR_NOTANUMBER) {
    c32GetString(COMMSTR_NOTANUMBER, szText, kBoxText - 1);
  } else {
    LoadStringA(g_hInstance, nId, szText, kBoxText);
  }

  char szAppName[CFG_APPNAME_BYTES] = "";
  cfgGetAppName(0, szAppName, 0, 1);
  szAppName[CFG_APPNAME_BYTES - 1] = '\0';

  // A long application name is cut to what the caption buffer holds.
  char szCaption[kBoxText] = "";
  LoadStringA(g_hInstance, IDS_WP_CAPTION, szCaption, kBoxText);
  const size_t nUsed = std::strlen(szCaption);
  std::snprintf(szCaption + nUsed, sizeof szCaption - nUsed, "%s", szAppName);

  const int nResult = MessageBoxA(GetForegroundWindow(), szText, szCaption,
                                  MB_OK | MB_ICONWARNING);
  c32ResetDLLErrInfo();
  return nResult;
}
