// The wallpaper file's name as a host gives it: a plain file name, which stays in the
// folder it is put in and opens a file there.
#pragma once
#include <cstddef>

namespace wallrules {

// What keeps a name from being a plain file name; the first fault found, in this order
// (the characters from the left).
enum class NameCause {
  kPlain,              // a file name inside one folder
  kEmpty,              // no text (or no name at all)
  kLeavesFolder,       // a '\\', '/' or ':': a drive, a parent or other folder, a stream
  kRefusedCharacter,   // one of <>"|?* or a control character, which Windows refuses
  kStripped,           // a trailing dot or blank, which Windows strips, so that the file
                       // would get another name ("." and ".." too)
  kDevice,             // a device: CON, PRN, AUX, NUL, COM0 to COM9, LPT0 to LPT9, and COM
                       // or LPT with a superscript 1, 2 or 3, with or without an extension
};

// What stands against pszName, in the ANSI code page (a double-byte character's second
// byte is never taken for a backslash).
NameCause CheckFileName(const char* pszName);

// The part of pszName that the system compares with the device names: its bytes before
// the first dot, without the blanks Windows drops there. The words of kDevice name it.
size_t DeviceStemLength(const char* pszName);

}  // namespace wallrules
