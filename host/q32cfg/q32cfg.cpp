// Configuration library of the host: the application's name.
#include "q32cfg.h"

#include <windows.h>

// The host's shared configuration file, in the Windows directory.
static const char kConfigFile[] = "quorvin32.ini";
static const char kDefaultAppName[] = "Picture Studio";

// The name is a setting of the host ([Application] Name= in its configuration file).
extern "C" int cfgGetAppName(int, char* pszName, int, int) {
  if (!pszName) return 0;
  GetPrivateProfileStringA("Application", "Name", kDefaultAppName, pszName,
                           CFG_APPNAME_BYTES, kConfigFile);
  return 1;
}
