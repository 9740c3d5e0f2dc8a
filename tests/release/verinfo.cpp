// verinfo FILE...: prints the version resource of each file as Windows reads it
// (GetFileVersionInfo, VerQueryValue), one "key: value" per line, for the release tests.
// Exit status 1 when a file has no version resource.
#include <windows.h>

#include <cstdio>
#include <vector>

namespace {

// The string names looked up in each file, in the order they are printed.
const char* const kStrings[] = {"CompanyName",     "FileDescription", "FileVersion",
                                "InternalName",    "LegalCopyright",  "OriginalFilename",
                                "ProductName",     "ProductVersion"};

const char* FileTypeName(DWORD dwType) {
  switch (dwType) {
    case VFT_APP: return "app";
    case VFT_DLL: return "dll";
    default: return "other";
  }
}

// A version as its four 16-bit parts, "1.0.0.0".
void PrintVersion(const char* pszLabel, DWORD dwMS, DWORD dwLS) {
  // Each DWORD holds two parts, the high word first: 0x00010002 and 0x00030004 print as 1.2.3.4.
  std::printf("%s: %u.%u.%u.%u\n", pszLabel, static_cast<unsigned>(HIWORD(dwMS)),
              static_cast<unsigned>(LOWORD(dwMS)), static_cast<unsigned>(HIWORD(dwLS)),
              static_cast<unsigned>(LOWORD(dwLS)));
}

// Returns false only when the version block cannot be read. Missing fixed information or a missing
// translation table prints an error line but still counts as success.
bool Print(const char* pszPath) {
  std::printf("file: %s\n", pszPath);
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeA(pszPath, &ignored);
  if (size == 0) {
    std::printf("error: no version resource (error %lu)\n", GetLastError());
    return false;
  }
  std::vector<BYTE> block(size);
  if (!GetFileVersionInfoA(pszPath, 0, size, block.data())) {
    std::printf("error: GetFileVersionInfo failed (error %lu)\n", GetLastError());
    return false;
  }

  VS_FIXEDFILEINFO* pFixed = nullptr;
  UINT cb = 0;
  // The pointer that comes back points into block, so block must outlive its use. Size and
  // signature are checked before any field is read.
  if (VerQueryValueA(block.data(), "\\", reinterpret_cast<void**>(&pFixed), &cb) &&
      cb >= sizeof(VS_FIXEDFILEINFO) && pFixed->dwSignature == VS_FFI_SIGNATURE) {
    PrintVersion("fixed file version", pFixed->dwFileVersionMS, pFixed->dwFileVersionLS);
    PrintVersion("fixed product version", pFixed->dwProductVersionMS, pFixed->dwProductVersionLS);
    std::printf("fixed file type: %s\n", FileTypeName(pFixed->dwFileType));
    // Only the bits set in the mask are valid flags, so the others are cleared.
    std::printf("fixed file flags: %#lx\n", pFixed->dwFileFlags & pFixed->dwFileFlagsMask);
  } else {
    std::printf("error: no fixed file information\n");
  }

  struct Translation {
    WORD wLanguage;
    WORD wCodePage;
  };
  Translation* pTranslations = nullptr;
  if (!VerQueryValueA(block.data(), "\\VarFileInfo\\Translation",
                      reinterpret_cast<void**>(&pTranslations), &cb)) {
    std::printf("error: no translation table\n");
    return true;
  }
  // cb is the table's size in bytes, and an entry takes 4: 8 bytes make two translations.
  for (UINT i = 0; i < cb / sizeof(Translation); ++i) {
    std::printf("translation: %04x %04x\n", pTranslations[i].wLanguage,
                pTranslations[i].wCodePage);
  }
  // Without a first entry there is no language and code page to build the keys below from.
  if (cb < sizeof(Translation)) return true;
  for (const char* pszName : kStrings) {
    char key[96];
    // Strings are filed under language and code page in hex: 0409 and 04b0 give
    // \StringFileInfo\040904b0\CompanyName. Only the first translation's strings are printed.
    std::snprintf(key, sizeof key, "\\StringFileInfo\\%04x%04x\\%s", pTranslations[0].wLanguage,
                  pTranslations[0].wCodePage, pszName);
    char* pszValue = nullptr;
    // Overwrites cb, which no longer holds the translation table's size after this. A string the
    // file lacks is skipped silently.
    if (VerQueryValueA(block.data(), key, reinterpret_cast<void**>(&pszValue), &cb) && pszValue)
      std::printf("%s: %s\n", pszName, pszValue);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  bool ok = true;
  // Print stands before && so that the remaining files are still printed after one has failed.
  for (int i = 1; i < argc; ++i) ok = Print(argv[i]) && ok;
  std::fflush(stdout);
  return ok ? 0 : 1;
}
