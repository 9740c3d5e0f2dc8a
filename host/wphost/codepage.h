// Text between the three encodings wphost meets: UTF-8, in which it holds its command
// line and prints (readable in a UTF-8 terminal, and in a Windows console set to UTF-8);
// UTF-16, in which Windows hands over the command line and file names; and the ANSI code
// page, in which the module takes its strings.
#pragma once
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

std::string Utf8FromWide(const std::wstring& text);
std::wstring WideFromUtf8(const std::string& text);
// ANSI text of Windows or of the module (a path it reports, a registry value, a box's
// text) as UTF-8.
std::string Utf8FromAnsi(const std::string& text);
// The same in double quotes, as the report shows a name, a path or a value.
std::string QuotedUtf8FromAnsi(const std::string& text);

// The program's arguments after its name, as UTF-8: whatever the code page can spell.
std::vector<std::string> Utf8Arguments();

// The ANSI code page as "1252 (ANSI - Latin I)", for the reasons wphost gives.
std::string AnsiCodePageName();

// The path of a file as the module must get it, in the ANSI code page: the path itself
// when the code page spells it, else its short 8.3 form (which Windows, and Wine, make of
// ASCII letters). Returns "" with *pAnsi set, or why the path cannot be handed over.
std::string AnsiPathFor(const std::string& utf8Path, std::string* pAnsi);

// A path as the module names it in narrow text (wallrules/narrow_path.h): in the ANSI
// code page where every character has a spelling there, else by its short 8.3 form;
// failing both, with "?" for what cannot be spelled. For the paths wphost reports (the
// folders of wallfolders.h).
std::string NarrowPath(const std::wstring& path);

// A file name that the module will create, in the ANSI code page; a file still to be made
// has no short form. Returns "" with *pAnsi set, or why the name cannot be handed over.
std::string AnsiNameFor(const std::string& utf8Name, std::string* pAnsi);

// A Windows error code and its system message, "error 2: File not found".
std::string SystemMessage(DWORD dwError);

// fopen for a UTF-8 path.
FILE* OpenFile(const std::string& utf8Path, const wchar_t* pszMode);
