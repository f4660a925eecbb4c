// The process's 8-bit code page and conversion between it and UTF-16.
// The code page is the codeset of the user's locale (LC_ALL/LC_CTYPE/LANG); where that is plain
// ASCII, UTF-8 is used so that Russian text survives. Characters the target cannot hold become
// the code page's replacement character ('?' for single-byte pages, U+FFFD for UTF-16).
#pragma once
#include <ostream>
#include <string>
#include <string_view>

namespace platform {

// Name of the 8-bit code page in use ("UTF-8", "CP1251", ...).
std::string AnsiCodePage();
// Sets the 8-bit code page by codeset name; false (and unchanged) when iconv does not know it.
bool SetAnsiCodePage(const std::string& codeset);
// Reads the code page from the environment's locale again.
void ResetAnsiCodePage();

std::string ToAnsi(std::u16string_view text);
std::u16string FromAnsi(std::string_view text);

// UTF-8 literal helpers for our own sources, whatever the code page.
std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);

// The program's own lines on standard output and standard error: 8-bit text in the process's code
// page, written so that whoever reads them can. On Windows a console gets them through its wide
// output, whatever its code page, and a file or a pipe gets them in UTF-8 (with CR LF line ends);
// elsewhere they go out as they are. What went to the same stream through stdio goes first. True
// when all of it was written.
bool WriteStandardOutput(std::string_view text);
bool WriteStandardError(std::string_view text);
// A stream over WriteStandardOutput for writers that take a std::ostream (the text runner): it
// writes at each line end and at each flush.
std::ostream& StandardOutput();

}  // namespace platform
