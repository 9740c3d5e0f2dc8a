#include "reasons.h"

#include <windows.h>

#include <cstring>
#include <cwchar>

#include "codepage.h"
#include "errrecords.h"
#include "hostimage.h"
#include "owned_handle.h"
#include "q32comm.h"
#include "q32standin.h"
#include "wallfolders.h"

namespace {

// The rules the module states for the wallpaper's name. Characters that Windows refuses
// in a file name, or that would take it out of its directory or onto a stream:
const char kLeavesFolder[] = "\\/:";
const char kRefused[] = "<>\"|?*";
const char* const kDevices[] = {"CON", "PRN", "AUX", "NUL"};
const char* const kNumberedDevices[] = {"COM", "LPT"};

// The device the name opens instead of a file ("NUL.bmp" opens NUL), or "". Compared as
// the system compares: in wide characters, the numbered devices with 0 to 9 and the
// superscript digits one to three (Windows 10 and 11 reserve COM0, LPT0 and those too).
std::string DeviceOf(const std::string& name) {
  std::string base = name.substr(0, name.find('.'));
  while (!base.empty() && base.back() == ' ') base.pop_back();
  wchar_t wbase[16] = {};
  if (base.empty() || base.size() >= 16 ||
      MultiByteToWideChar(CP_ACP, 0, base.c_str(), -1, wbase, 16) <= 0)
    return "";
  const size_t cch = wcslen(wbase);
  if (cch == 3) {
    for (const char* pszDevice : kDevices) {
      if (lstrcmpiA(base.c_str(), pszDevice) == 0) return base;
    }
    return "";
  }
  const wchar_t c = wbase[3];
  const bool bNumber = (c >= L'0' && c <= L'9') || c == L'\x00B9' || c == L'\x00B2' ||
                       c == L'\x00B3';
  if (cch != 4 || !bNumber) return "";
  wbase[3] = L'\0';
  for (const char* pszDevice : kNumberedDevices) {
    wchar_t wdevice[4] = {};
    MultiByteToWideChar(CP_ACP, 0, pszDevice, -1, wdevice, 4);
    if (lstrcmpiW(wbase, wdevice) == 0) return base;
  }
  return "";
}

// Why the text of the name breaks the rules, or "".
std::string SpellingProblem(const std::string& name) {
  if (name.empty()) return "it is empty";
  for (size_t i = 0; i < name.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    // In a double-byte code page the second byte of a character may be a backslash's.
    if (IsDBCSLeadByte(c) && i + 1 < name.size()) {
      ++i;
      continue;
    }
    if (std::strchr(kLeavesFolder, c))
      return "a name with \\, / or : would leave the wallpaper's folder, where it goes "
             "under a plain file name";
    if (c < 0x20 || std::strchr(kRefused, c))
      return "it holds a character that Windows refuses in a file name (< > \" | ? * or a "
             "control character)";
  }
  if (name.back() == '.' || name.back() == ' ')
    return "it ends in a dot or a blank, which Windows strips, so the file would get another "
           "name";
  const std::string device = DeviceOf(name);
  if (!device.empty())
    return device +
           " is a device: a name of CON, PRN, AUX, NUL, COM0 to COM9 or LPT0 to LPT9 (or "
           "COM or LPT with a superscript 1, 2 or 3), with or without an extension, opens the "
           "device, not a file";
  return "";
}

}  // namespace

std::string NameProblem(const std::string& ansiName) {
  std::string why = SpellingProblem(ansiName);
  if (why.empty()) {
    // In the folder the module picks for this process (wallfolders.h).
    const WallFolder folder = ChosenWallFolder();
    std::string path = NarrowPath(folder.path) + "\\" + ansiName;
    if (path.size() >= MAX_PATH && folder.bUserFolder) {
      // A name too long beside the per-user folder goes beside its short form, as the
      // module places it.
      const std::string shortFolder = NarrowShortPath(folder.path);
      if (!shortFolder.empty() && shortFolder.size() + 1 + ansiName.size() < MAX_PATH)
        path = shortFolder + "\\" + ansiName;
    }
    const DWORD dwAttributes = GetFileAttributesA(path.c_str());
    const DWORD dwError = GetLastError();
    if (path.size() >= MAX_PATH) {
      why = std::string("the ") + folder.pszKind + ", a backslash and the name take " +
            std::to_string(path.size()) +
            " characters, and a path must stay below " + std::to_string(MAX_PATH);
    } else if (dwAttributes == INVALID_FILE_ATTRIBUTES) {
      if (dwError != ERROR_FILE_NOT_FOUND && dwError != ERROR_PATH_NOT_FOUND)
        why = Utf8FromAnsi(path) + " cannot be looked at (" + SystemMessage(dwError) + ")";
    } else if (dwAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      why = Utf8FromAnsi(path) + " is a folder";
    } else {
      const COwnedFile file(CreateFileA(path.c_str(), GENERIC_READ,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
      if (!file) {
        why = Utf8FromAnsi(path) + " cannot be read to tell whether it is a bitmap (" +
              SystemMessage(GetLastError()) + ")";
      } else {
        char ab[2] = {};
        DWORD cbRead = 0;
        ReadFile(file.Get(), ab, sizeof ab, &cbRead, nullptr);
        if (cbRead != sizeof ab || ab[0] != 'B' || ab[1] != 'M')
          why = Utf8FromAnsi(path) +
                " is a file that is not a bitmap, which the module does not "
                "replace";
      }
    }
  }
  return why.empty() ? "" : "the name " + QuotedUtf8FromAnsi(ansiName) + " was refused: " + why;
}

std::string FileProblem(const std::string& ansiPath) {
  const std::string file = "the image file " + QuotedUtf8FromAnsi(ansiPath);
  const DWORD dwAttributes = GetFileAttributesA(ansiPath.c_str());
  if (dwAttributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD dwError = GetLastError();
    if (dwError == ERROR_FILE_NOT_FOUND || dwError == ERROR_PATH_NOT_FOUND)
      return file + " does not exist";
    return file + " cannot be looked at (" + SystemMessage(dwError) + ")";
  }
  if (dwAttributes & FILE_ATTRIBUTE_DIRECTORY)
    return QuotedUtf8FromAnsi(ansiPath) + " is a folder, not an image file";
  // As q32File opens it: others may go on reading and writing it meanwhile.
  const COwnedFile opened(CreateFileA(ansiPath.c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!opened) return file + " cannot be opened (" + SystemMessage(GetLastError()) + ")";
  LARGE_INTEGER size = {};
  GetFileSizeEx(opened.Get(), &size);
  if (size.QuadPart == 0) return file + " is empty";
  return "";
}

std::string FileLibraryReason(const C32ERRRECORD& record) {
  const std::string words = "q32File's error record: " + ErrorRecordMeaning(record);
  if (record.nCode == ERR_NOMEMORY) return "the image is too large for memory (" + words + ")";
  if (record.nCode == Q32FILE_ERR_TOOLARGE)
    return "the image is too large for the host's buffers (" + words + ")";
  return "the image could not be read (" + words + ")";
}

std::string WhyItFailed(const FailedCall& call) {
  std::string why = NameProblem(call.name);
  if (!why.empty()) return why;
  if (!call.imagePath.empty()) {
    why = FileProblem(call.imagePath);
    if (!why.empty()) return why;
  }
  // The file library says why before the module can: it leaves no record where the
  // library cannot open, describe or deliver the file.
  if (const C32ERRRECORD* pRecord = FileLibraryRecord(call.records)) return FileLibraryReason(*pRecord);
  if (!call.records.empty())
    return "the module's error record says: " + ErrorRecordMeaning(call.records.front());
  if (!call.imagePath.empty()) {
    why = FileLibraryProblem(call.imagePath.c_str());
    if (why.rfind("the image ", 0) == 0) return why;
    if (!why.empty()) return "the image could not be read: " + why;
  }
  switch (call.kind) {
    case FailedCall::kDialog:
      return "the dialog could not be shown or set up (another modal dialog of the module may "
             "be open)";
    case FailedCall::kPanel:
      return "the panel could not be made (another panel of the module may be open)";
    default:
      return "nothing the host can see: composing the wallpaper or updating the desktop "
             "settings failed";
  }
}
