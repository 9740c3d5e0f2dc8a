#include "wall_names.h"

#include <windows.h>

#include <cstring>
#include <vector>

namespace fuzz {
namespace {

// Names that something other than a wallpaper holds in the folder: a folder, a text file
// and an empty one, all ending in ".bmp" so that only their contents refuse them.
const char* const kObstacleFolder = "wp-fuzz-dir.bmp";
const char* const kObstacleFiles[] = {"wp-fuzz-text.bmp", "wp-fuzz-empty.bmp"};

std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return s;
}

}  // namespace

bool IsDeviceName(const std::string& name) {
  const std::string base = Upper(name.substr(0, name.find('.')));
  if (base == "CON" || base == "PRN" || base == "AUX" || base == "NUL") return true;
  if (base.size() != 4 || (base.compare(0, 3, "COM") != 0 && base.compare(0, 3, "LPT") != 0)) return false;
  const unsigned char last = static_cast<unsigned char>(base[3]);
  return (last >= '0' && last <= '9') || last == 0xB9 || last == 0xB2 || last == 0xB3;
}

namespace {

std::string Repeat(char c, int n) { return std::string(static_cast<size_t>(n > 0 ? n : 1), c); }

// A name of n characters: a stem of x and ".bmp", or all x when n is short.
std::string OfLength(int n) { return n > 6 ? "wp" + Repeat('x', n - 6) + ".bmp" : Repeat('x', n); }

}  // namespace

void MakeNameObstacles(const WallFolder& folder) {
  CreateDirectoryA((folder.path + "\\" + kObstacleFolder).c_str(), nullptr);
  for (const char* pszName : kObstacleFiles) {
    const HANDLE h = CreateFileA((folder.path + "\\" + pszName).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) continue;
    if (std::strcmp(pszName, "wp-fuzz-text.bmp") == 0) {
      DWORD cb = 0;
      WriteFile(h, "not a bitmap\r\n", 14, &cb, nullptr);
    }
    CloseHandle(h);
  }
}

void RemoveNameObstacles(const WallFolder& folder) {
  RemoveDirectoryA((folder.path + "\\" + kObstacleFolder).c_str());
  for (const char* pszName : kObstacleFiles) DeleteFileA((folder.path + "\\" + pszName).c_str());
}

std::string WhyRulesRefuse(const std::string& name, const WallFolder& folder) {
  if (name.empty()) return "empty";
  for (const char c : name) {
    if (c == '\\' || c == '/' || c == ':') return "holds \\, / or :";
    if (std::strchr("<>\"|?*", c)) return "holds one of < > \" | ? *";
    if (static_cast<unsigned char>(c) < 0x20) return "holds a control character";
  }
  if (name == "." || name == "..") return ". or ..";
  if (name.back() == '.' || name.back() == ' ') return "ends in a dot or a blank";
  if (IsDeviceName(name)) return "a device name";
  const bool bFitsLong = folder.path.size() + 1 + name.size() < MAX_PATH;
  const bool bFitsShort = folder.bUserFolder && folder.shortPath.size() + 1 + name.size() < MAX_PATH;
  if (!bFitsLong && !bFitsShort) return "too long beside the folder";
  const std::string path = PathBeside(folder, name);
  const DWORD dwAttributes = GetFileAttributesA(path.c_str());
  if (dwAttributes == INVALID_FILE_ATTRIBUTES) return "";
  if (dwAttributes & FILE_ATTRIBUTE_DIRECTORY) return "a folder has the name";
  char head[2] = {};
  DWORD cb = 0;
  const HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return "a file that cannot be read has the name";
  const bool bRead = ReadFile(h, head, 2, &cb, nullptr) && cb == 2;
  CloseHandle(h);
  return bRead && head[0] == 'B' && head[1] == 'M' ? "" : "a file that is no bitmap has the name";
}

DrawnName DrawName(std::mt19937& rng, const WallFolder& folder, const char* pszEveryday) {
  DrawnName d;
  d.name = pszEveryday;
  d.why = "everyday";
  const int nLong = static_cast<int>(MAX_PATH - 1 - (folder.path.size() + 1));  // the longest that fits
  const int nShort = static_cast<int>(MAX_PATH - 1 - (folder.shortPath.size() + 1));
  const bool bLatin1 = GetACP() == 1252;
  switch (rng() % 48) {
    case 0: {
      static const int kAround[] = {-1, 0, 1, 2};
      d.name = OfLength((rng() & 1 ? nShort : nLong) + kAround[rng() % 4]);
      d.why = "long";
      break;
    }
    case 1: {
      static const int kLengths[] = {1, 8, 12, 64, 200, 255, 256, 300};
      d.name = OfLength(kLengths[rng() % 8]);
      d.why = "long";
      break;
    }
    case 2:
    case 3: {
      static const char* const kDevices[] = {"CON", "prn", "Aux", "NUL", "COM0", "com1", "COM9", "LPT0", "lpt3",
                                             "LPT9", "COM\xB9", "lpt\xB2", "COM\xB3", "nul"};
      static const char* const kNearMisses[] = {"COM10", "LPT", "CONX", "xcon", "NULL", "com", "AUXX", "LPT\xB4",
                                                "COM\xBC", "con_", "PRN1"};
      static const char* const kExtensions[] = {"", ".bmp", ".txt", ".BMP"};
      const bool bDevice = rng() % 2 == 0;
      d.name = std::string(bDevice ? kDevices[rng() % 14] : kNearMisses[rng() % 11]) + kExtensions[rng() % 4];
      d.why = bDevice ? "reserved" : "near a device name";
      break;
    }
    case 4:
    case 5: {
      static const char* const kDotted[] = {".bmp",         "wp..bmp",       "wp.fuzz.bmp", "wp-fuzz.",   "wp-fuzz ",
                                            "wp-fuzz. ",    ".",             "..",          "...",        "wp-fuzz.bmp.",
                                            " wp-fuzz.bmp", "wp-fuzz .bmp", "wp-fuzz",     "a.b.c.d.e", ".wp-fuzz"};
      d.name = kDotted[rng() % 15];
      d.why = "dotted";
      break;
    }
    case 6: {
      static const char* const kForbidden[] = {"",        "wp\\x.bmp", "wp/x.bmp", "c:x.bmp", "wp:x.bmp", "wp<x.bmp",
                                               "wp>.bmp", "wp\".bmp",  "wp|.bmp",  "wp?.bmp", "*.bmp",    "wp\x01.bmp",
                                               "wp\t.bmp", "..\\wp.bmp"};
      d.name = kForbidden[rng() % 14];
      d.why = "forbidden character";
      if (rng() % 4 == 0) {
        d.bNull = true;
        d.why = "no name";
      }
      break;
    }
    case 7: {
      static const char* const kLatin[] = {"wp-\xE9t\xE9.bmp", "wp-\xDF\xF8\xE6.bmp", "\x80uro.bmp", "wp\xB9.bmp",
                                           "\xC4\xD6\xDC.bmp", "wp-\xFF.bmp"};
      static const char* const kUndefined[] = {"wp\x81.bmp", "wp\x8D.bmp", "wp\x8F.bmp", "wp\x90.bmp", "wp\x9D.bmp"};
      const bool bDefined = rng() % 3 != 0;
      d.name = bDefined ? kLatin[rng() % 6] : kUndefined[rng() % 5];
      d.why = "outside ASCII";
      d.bUndefined = !bDefined || !bLatin1;
      break;
    }
    case 8: {
      static const char* const kTaken[] = {"wp-fuzz-dir.bmp", "wp-fuzz-text.bmp", "WP-FUZZ-EMPTY.BMP", "win.ini",
                                           "system32",        "Fonts",            "WP-FUZZ.BMP"};
      d.name = kTaken[rng() % 7];
      d.why = "taken";
      break;
    }
    default:
      break;
  }
  if (!d.bNull) {
    const std::string refusal = WhyRulesRefuse(d.name, folder);
    d.bRefused = !refusal.empty();
    if (d.bRefused) d.why += ", refused: " + refusal;
    d.bWasThere = IsDeviceName(d.name) || GetFileAttributesA(PathBeside(folder, d.name).c_str()) != INVALID_FILE_ATTRIBUTES;
  } else {
    d.bRefused = true;
  }
  return d;
}

}  // namespace fuzz
