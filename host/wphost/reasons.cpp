/*
 * Turns a failed module call into one line of text by repeating, in this process, the checks that
 * can be made from outside. WhyItFailed drives the rest: it tries the name, the image file, the
 * error records and then the file library, and stops at the first that gives words. From these
 * checks an empty string means that nothing was found, which is what lets the next one run.
 * Findings about the name arrive from wallrules as cause codes and are put into words here.
 */
#include "reasons.h"

#include <windows.h>

#include "codepage.h"
#include "errrecords.h"
#include "hostimage.h"
#include "owned_handle.h"
#include "q32comm.h"
#include "q32standin.h"
#include "wallfolders.h"
#include "wallrules/system_answers.h"
#include "wallrules/wallfile_path.h"

namespace {

using wallrules::NameCause;
using wallrules::PathCause;
using wallrules::ReplaceCause;

// Why the text of the name breaks the module's rules.
std::string NameWords(NameCause cause, const std::string& ansiName) {
  // No default case, so a compiler that checks switches over enums can point out a cause without
  // words.
  switch (cause) {
    case NameCause::kPlain: break;
    case NameCause::kEmpty: return "it is empty";
    case NameCause::kLeavesFolder:
      return "a name with \\, / or : would leave the wallpaper's folder, where it goes under a "
             "plain file name";
    case NameCause::kRefusedCharacter:
      return "it holds a character that Windows refuses in a file name (< > \" | ? * or a "
             "control character)";
    case NameCause::kStripped:
      return "it ends in a dot or a blank, which Windows strips, so the file would get another "
             "name";
    case NameCause::kDevice:
      // Only the leading part that DeviceStemLength measures is shown, since that part, not the
      // whole name, is what makes it a device.
      return Utf8FromAnsi(ansiName.substr(0, wallrules::DeviceStemLength(ansiName.c_str()))) +
             " is a device: a name of CON, PRN, AUX, NUL, COM0 to COM9 or LPT0 to LPT9 (or "
             "COM or LPT with a superscript 1, 2 or 3), with or without an extension, opens the "
             "device, not a file";
  }
  return "";
}

// Why the file that the name would replace stays.
std::string ReplacementWords(const wallrules::WallPath& placed) {
  const std::string path = Utf8FromAnsi(placed.szPath);
  // The error code is the one kept in the WallPath, because the thread's last error may have been
  // overwritten since the file was probed.
  switch (placed.replacement) {
    case ReplaceCause::kMay: break;
    case ReplaceCause::kUnlookable:
      return path + " cannot be looked at (" + SystemMessage(placed.dwError) + ")";
    case ReplaceCause::kFolder: return path + " is a folder";
    case ReplaceCause::kUnreadable:
      return path + " cannot be read to tell whether it is a bitmap (" +
             SystemMessage(placed.dwError) + ")";
    case ReplaceCause::kNotBitmap:
      return path + " is a file that is not a bitmap, which the module does not replace";
    case ReplaceCause::kStillHeld:
      return path + " stayed open in another program, which lets nobody read it";
  }
  return "";
}

// " " and the per-user folder's path, for the words of a folder that cannot be used; ""
// where even the path cannot be found.
std::string UserFolderPath() {
  wchar_t wsz[MAX_PATH];
  if (!wallrules::FindUserWallPaperFolder(wsz, false)) return "";
  // Built by appending, for GCC 12's false warning on " " + text (its bug 105329).
  std::string path = " ";
  path += Utf8FromWide(wsz);
  return path;
}

}  // namespace

std::string NameProblem(const std::string& ansiName) {
  // Placed as the module places it, in this process: the same token, the same probe.
  const wallrules::WallPath placed =
      wallrules::PlaceWallFile(ansiName.c_str(), wallrules::FolderRequest::kChoose);
  std::string why;
  // Causes that lie in the name leave their words in why for the shared sentence at the end, which
  // quotes the name; the folder causes return at once, because quoting the name would blame it
  // wrongly.
  switch (placed.cause) {
    case PathCause::kPlaced: return "";
    case PathCause::kName: why = NameWords(placed.name, ansiName); break;
    case PathCause::kTooLong:
      // MAX_PATH is 260 and counts the closing null, so a path below it has at most 259
      // characters.
      why = std::string("the ") + FolderName(placed.folder) + ", a backslash and the name take " +
            std::to_string(placed.cchPath) + " characters, and a path must stay below " +
            std::to_string(MAX_PATH);
      break;
    case PathCause::kNoReplacement: why = ReplacementWords(placed); break;
    // No name has a place there.
    case PathCause::kNoWindowsFolder:
      return "the module finds no Windows directory, beside which the wallpaper would go";
    case PathCause::kNoUserFolder:
      return "the per-user folder" + UserFolderPath() +
             " cannot be made, and the Windows directory is not this process's to write";
    case PathCause::kUnspellableFolder:
      return "the per-user folder" + UserFolderPath() + " cannot be spelled in the code page " +
             AnsiCodePageName() +
             " and has no short 8.3 form, so the module cannot hand its path on";
  }
  return "the name " + QuotedUtf8FromAnsi(ansiName) + " was refused: " + why;
}

std::string FileProblem(const std::string& ansiPath) {
  const std::string file = "the image file " + QuotedUtf8FromAnsi(ansiPath);
  // The attributes come first because CreateFileA without backup semantics refuses a folder with a
  // mere access error; asking here gives a folder and a missing file their own words.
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
  // A file of zero bytes opens without error but holds no image, so it counts as a problem too.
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

// The checks run after the call has failed and see the disk as it is now, so a cause that has gone
// meanwhile, such as a file held open for a moment, gives no words and the search goes on.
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
  // Without a record from the library, the first one handed over is told and later ones are left
  // out.
  if (!call.records.empty())
    return "the module's error record says: " + ErrorRecordMeaning(call.records.front());
  // Reached only when the call handed over no records. An empty path means a lent buffer, so there
  // is no file to try.
  if (!call.imagePath.empty()) {
    why = FileLibraryProblem(call.imagePath.c_str());
    // Searching from position 0 can match only at the start, so this is a prefix test. Text such
    // as "the image is too large for memory" goes out as it is, while other text gets "the image
    // could not be read: " in front.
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
