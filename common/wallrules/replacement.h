// The wallpaper file takes the place of nothing but a bitmap: a file under its name is
// replaced only when its first two bytes are "BM".
#pragma once

namespace wallrules {

// How CheckReplacement treats a file that another program holds open without read
// sharing, so that its first bytes cannot be read for the moment (the file library's own
// handle just after it replaced the file, or a viewer).
enum class HeldFile {
  kMayBe,    // kMay at once: the check before the write decides
  kWaitFor,  // tried again for up to two seconds, then kStillHeld
};

// Whether a bitmap may take the place of what is at a path, and why not.
enum class ReplaceCause {
  kMay,         // nothing there, a bitmap, or a held file under HeldFile::kMayBe
  kUnlookable,  // something that cannot be looked at (not a missing name)
  kFolder,      // a folder
  kUnreadable,  // a file that cannot be opened to read its first bytes
  kNotBitmap,   // a file that does not begin with "BM" (an .ini file, a program, a
                // host's own file), or is shorter than that
  kStillHeld,   // still held from reading after the wait of HeldFile::kWaitFor
};

// What is at pszPath, judged as above. For kUnlookable and kUnreadable the last error is
// the system's cause; for kStillHeld it is ERROR_SHARING_VIOLATION.
ReplaceCause CheckReplacement(const char* pszPath, HeldFile held);

}  // namespace wallrules
