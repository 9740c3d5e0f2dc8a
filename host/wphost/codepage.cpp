#include "codepage.h"

#include <shellapi.h>

#include <utility>

#include "owned_handle.h"
#include "wallrules/narrow_path.h"

namespace {

std::string Convert(UINT nFromCodePage, const std::string& text, UINT nToCodePage) {
  // Windows treats a source length of zero as an error, so empty text never reaches the conversion
  // calls; the other converters here return early for the same reason.
  if (text.empty()) return text;
  const int nWide =
      MultiByteToWideChar(nFromCodePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(nWide), L'\0');
  MultiByteToWideChar(nFromCodePage, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                      nWide);
  const int n =
      WideCharToMultiByte(nToCodePage, 0, wide.data(), nWide, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(nToCodePage, 0, wide.data(), nWide, out.data(), n, nullptr, nullptr);
  return out;
}

// The text in the ANSI code page, no look-alike put in place of a character: one that
// has no byte sequence of its own there becomes the code page's '?'. *pbExact tells
// whether none did; a text that cannot be converted gives "" and false.
std::string AnsiOf(const std::wstring& text, bool* pbExact) {
  *pbExact = true;
  if (text.empty()) return {};
  // A system whose ANSI code page is UTF-8 spells everything, and takes neither the flag
  // nor a used-default answer for it.
  const bool bUtf8 = GetACP() == CP_UTF8;
  const DWORD dwFlags = bUtf8 ? 0 : WC_NO_BEST_FIT_CHARS;
  BOOL bDefaultUsed = FALSE;
  BOOL* const pbDefaultUsed = bUtf8 ? nullptr : &bDefaultUsed;
  const int nText = static_cast<int>(text.size());
  const int n =
      WideCharToMultiByte(CP_ACP, dwFlags, text.data(), nText, nullptr, 0, nullptr, pbDefaultUsed);
  if (n <= 0) {
    *pbExact = false;
    return {};
  }
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_ACP, dwFlags, text.data(), nText, out.data(), n, nullptr, pbDefaultUsed);
  *pbExact = !bDefaultUsed;
  return out;
}

// The text in the ANSI code page, when every character of it has a byte sequence there
// that means that character (no '?' or look-alike put in its place); *pAnsi is left
// alone otherwise.
bool SpellInAnsi(const std::wstring& text, std::string* pAnsi) {
  bool bExact = false;
  std::string ansi = AnsiOf(text, &bExact);
  if (!bExact) return false;
  *pAnsi = std::move(ansi);
  return true;
}

}  // namespace

std::string Utf8FromWide(const std::wstring& text) {
  if (text.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr,
                                    0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n,
                      nullptr, nullptr);
  return out;
}

std::wstring WideFromUtf8(const std::string& text) {
  if (text.empty()) return {};
  const int n =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

std::string SystemMessage(DWORD dwError) {
  COwnedLocal<wchar_t> buffer;
  // With ALLOCATE_BUFFER Windows allocates the text itself and stores its address through the
  // pointer argument, hence the cast. IGNORE_INSERTS leaves placeholders such as %1 alone, as no
  // arguments are passed for them. An unknown code leaves the buffer null, and the result is then
  // just "error N".
  FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, dwError, 0, reinterpret_cast<wchar_t*>(buffer.Receive()), 0, nullptr);
  std::wstring text = buffer ? buffer.Get() : L"";
  // System messages end in a full stop and a line break, which would split the caller's sentence.
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L'.'))
    text.pop_back();
  return "error " + std::to_string(dwError) + (text.empty() ? "" : ": " + Utf8FromWide(text));
}

std::string Utf8FromAnsi(const std::string& text) { return Convert(CP_ACP, text, CP_UTF8); }

std::string QuotedUtf8FromAnsi(const std::string& text) {
  // Built by appending: GCC 12 warns falsely about "\"" + text (its bug 105329).
  std::string quoted = "\"";
  quoted += Utf8FromAnsi(text);
  quoted += '"';
  return quoted;
}

std::vector<std::string> Utf8Arguments() {
  std::vector<std::string> args;
  int argc = 0;
  const COwnedLocal<wchar_t*> argv(CommandLineToArgvW(GetCommandLineW(), &argc));
  if (!argv) return args;
  // Entry 0 is the program's name, so args[0] is the first real argument.
  for (int i = 1; i < argc; ++i) args.push_back(Utf8FromWide(argv.Get()[i]));
  return args;
}

std::string AnsiCodePageName() {
  const std::string number = std::to_string(GetACP());
  CPINFOEXW info = {};
  if (!GetCPInfoExW(CP_ACP, 0, &info)) return number;
  // Windows names it "1252  (ANSI - Latin I)", Wine "ANSI Latin 1".
  std::string name = Utf8FromWide(info.CodePageName);
  // The name may begin with the number, which the return line puts in front again. "1252  (ANSI -
  // Latin I)" loses "1252", then the blanks and brackets at both ends, and comes back as "1252
  // (ANSI - Latin I)"; "ANSI Latin 1" becomes "1252 (ANSI Latin 1)".
  if (name.rfind(number, 0) == 0) name.erase(0, number.size());
  while (!name.empty() && (name.front() == ' ' || name.front() == '(')) name.erase(0, 1);
  while (!name.empty() && (name.back() == ' ' || name.back() == ')')) name.pop_back();
  return name.empty() ? number : number + " (" + name + ")";
}

std::string AnsiPathFor(const std::string& utf8Path, std::string* pAnsi) {
  const std::wstring wide = WideFromUtf8(utf8Path);
  if (SpellInAnsi(wide, pAnsi)) return "";
  // Built before GetShortPathNameW, so that the Windows calls in AnsiCodePageName come before the
  // one whose last error is reported below.
  const std::string why = "the code page " + AnsiCodePageName() + " cannot spell the name";
  wchar_t szShort[MAX_PATH];
  const DWORD n = GetShortPathNameW(wide.c_str(), szShort, MAX_PATH);
  // Zero means failure with a last error. A count of MAX_PATH or more is the size needed by a path
  // that did not fit; no last error belongs to that case, so a fixed code stands in.
  if (n == 0 || n >= MAX_PATH)
    return why + ", and it has no short 8.3 form to hand over instead (" +
           SystemMessage(n == 0 ? GetLastError() : ERROR_FILENAME_EXCED_RANGE) + ")";
  // Where short names are switched off, the "short" form is the long name again.
  if (!SpellInAnsi(szShort, pAnsi))
    return why + ", and it has no short 8.3 form to hand over instead";
  return "";
}

std::string NarrowPath(const std::wstring& path) {
  // The module's own spellings.
  char sz[MAX_PATH];
  if (wallrules::SpellInAnsiCodePage(path.c_str(), sz, MAX_PATH) ||
      wallrules::SpellShortFormInAnsiCodePage(path.c_str(), sz, MAX_PATH))
    return sz;
  bool bExact = false;
  return AnsiOf(path, &bExact);
}

std::string AnsiNameFor(const std::string& utf8Name, std::string* pAnsi) {
  if (SpellInAnsi(WideFromUtf8(utf8Name), pAnsi)) return "";
  return "the code page " + AnsiCodePageName() +
         " cannot spell the name, and a file still to be written has no short 8.3 form";
}

// Null when the file cannot be opened; otherwise the caller must close it.
FILE* OpenFile(const std::string& utf8Path, const wchar_t* pszMode) {
  return _wfopen(WideFromUtf8(utf8Path).c_str(), pszMode);
}
