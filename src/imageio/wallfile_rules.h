// What the module may write as the wallpaper file: a plain name inside the Windows
// directory, and never over a file that is not a bitmap.
#pragma once

// 1 when pszName names a file inside one directory: not empty, no '\\', '/' or ':' (so
// no drive, parent, subdirectory or stream), none of <>"|?* or control characters, not
// "." or "..", no trailing dot or blank (which Windows strips, so the file would get
// another name), and not a device (CON, PRN, AUX, NUL, COM0-COM9, LPT0-LPT9 and COM or
// LPT followed by a superscript 1, 2 or 3, with or without an extension). Otherwise 0.
int IsPlainFileName(const char* pszName);

// How MayReplaceWithBitmap treats a file that another program holds open without read
// sharing, so that its first bytes cannot be read for the moment (the file library's own
// handle just after it replaced the file, or a viewer).
enum class HeldFile {
  kMayBe,    // 1 at once: the check before the write decides
  kWaitFor,  // tried again for up to two seconds; still held, 0 with ERROR_SHARING_VIOLATION
};

// 1 when the file at pszPath may be replaced by a bitmap: it does not exist, or it is a
// file whose first two bytes are "BM". A directory, a file that does not begin with
// "BM" (an .ini file, a program, a host's own file) or one that cannot be read to tell
// gives 0.
int MayReplaceWithBitmap(const char* pszPath, HeldFile held);
