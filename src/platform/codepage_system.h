// What codepage_common.cpp asks of each system's code-page source (posix/codepage.cpp,
// win32/codepage.cpp); not for the platform's users.
#pragma once
#include <memory>
#include <string>
#include <string_view>

namespace platform::system {

// One 8-bit code page and the system's conversions of it. Made whole and never changed after, so
// its users share it without a lock.
class TCodePage {
public:
    virtual ~TCodePage() = default;
    // "UTF-8", "CP1251", ...
    virtual const std::string& Name() const = 0;
    // UTF-8 is converted by the platform itself, never by the system.
    virtual bool IsUtf8() const = 0;
    // Text with characters outside ASCII (the caller converts plain ASCII itself): "?" for a
    // character the page lacks, U+FFFD for a byte it leaves undefined.
    virtual std::string ToPage(std::u16string_view text) const = 0;
    virtual std::u16string FromPage(std::string_view text) const = 0;
};

// The page the environment gives the process; never null (UTF-8 when nothing better is known).
std::shared_ptr<const TCodePage> EnvironmentPage();
// The page a codeset name names, or null when the system cannot convert it.
std::shared_ptr<const TCodePage> NamedPage(const std::string& codeset);

// Writes 8-bit text of the process's code page to standard output (or standard error) as
// WriteStandardOutput says; `text` is whole characters.
bool WriteStandard(bool error, std::string_view text);

// A codeset name without "-" and "_", in upper case: "utf-8" and "UTF8" read the same.
std::string CodesetKey(const std::string& codeset);

}  // namespace platform::system
