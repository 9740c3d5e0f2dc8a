// Wide paths in the narrow form that the host's text buffers, the file library and the
// module's own path fields take: text in the ANSI code page.
#pragma once
#include <windows.h>

namespace wallrules {

// pwszText in the ANSI code page, into cbOut bytes of pszOut, when every character has a
// spelling of its own there: nothing replaced by "?" or by a look-alike, so that the text
// converts back unchanged. False, with pszOut empty, otherwise or when it does not fit.
bool SpellInAnsiCodePage(const wchar_t* pwszText, char* pszOut, int cbOut);

// The 8.3 short form of the existing file or folder pwszPath, spelled as above. False,
// with pszOut empty, when the path does not exist, or when its volume keeps no short
// names and the long one cannot be spelled.
bool SpellShortFormInAnsiCodePage(const wchar_t* pwszPath, char* pszOut, int cbOut);

// pszText, in the ANSI code page, as wide text into cchOut characters of pwszOut. False,
// with pwszOut empty, when it does not fit.
bool WidenFromAnsiCodePage(const char* pszText, wchar_t* pwszOut, int cchOut);

}  // namespace wallrules
