// The 8-bit code page on Windows: the system's ANSI code page (GetACP) where it holds the
// program's own Russian texts, else UTF-8; converted with WideCharToMultiByte and
// MultiByteToWideChar, single-byte pages through a table.
#include "platform/codepage.h"

#include <windows.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/codepage_system.h"

namespace platform::system {
namespace {

constexpr UINT kUtf8 = CP_UTF8;

std::string NameOf(UINT number) { return number == kUtf8 ? "UTF-8" : "CP" + std::to_string(number); }

class TWindowsPage : public TCodePage {
public:
    explicit TWindowsPage(UINT number) : number_(number), name_(NameOf(number)) {
        CPINFO info{};
        if (number != kUtf8 && ::GetCPInfo(number, &info) && info.MaxCharSize == 1) {
            singleByte_ = true;
            for (int b = 0; b < 256; ++b) {
                const char c = static_cast<char>(b);
                wchar_t w[2] = {};
                const int n = ::MultiByteToWideChar(number, MB_ERR_INVALID_CHARS, &c, 1, w, 2);
                const bool defined = n == 1 && !(b >= 0x80 && w[0] >= 0x80 && w[0] <= 0x9F);
                bytes_[static_cast<size_t>(b)] = defined ? static_cast<char16_t>(w[0]) : u'\uFFFD';
            }
            back_.assign(65536, 0);
            for (int b = 255; b > 0; --b)
                if (bytes_[static_cast<size_t>(b)] != u'\uFFFD')
                    back_[bytes_[static_cast<size_t>(b)]] = static_cast<unsigned char>(b);
        }
    }

    const std::string& Name() const override { return name_; }
    bool IsUtf8() const override { return number_ == kUtf8; }

    std::string ToPage(std::u16string_view text) const override {
        if (singleByte_) {
            // Each UTF-16 unit on its own, as the POSIX side converts: "?" for what the page lacks.
            std::string out;
            out.reserve(text.size());
            for (char16_t c : text) {
                const unsigned char b = back_[c];
                out += c == 0 ? '\0' : b ? static_cast<char>(b) : '?';
            }
            return out;
        }
        const auto* wide = reinterpret_cast<const wchar_t*>(text.data());
        const int size = static_cast<int>(text.size());
        // No best fit: a character the page lacks becomes "?", never a look-alike.
        const DWORD flags = WC_NO_BEST_FIT_CHARS;
        const char kDefault[] = "?";
        int n = ::WideCharToMultiByte(number_, flags, wide, size, nullptr, 0, kDefault, nullptr);
        std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
        if (n > 0) n = ::WideCharToMultiByte(number_, flags, wide, size, out.data(), n, kDefault, nullptr);
        out.resize(static_cast<size_t>(n > 0 ? n : 0));
        return out;
    }

    std::u16string FromPage(std::string_view text) const override {
        std::u16string out;
        if (singleByte_) {
            out.reserve(text.size());
            for (char c : text) out += bytes_[static_cast<unsigned char>(c)];
            return out;
        }
        const int size = static_cast<int>(text.size());
        int n = ::MultiByteToWideChar(number_, 0, text.data(), size, nullptr, 0);
        out.assign(static_cast<size_t>(n > 0 ? n : 0), u'\0');
        if (n > 0)
            n = ::MultiByteToWideChar(number_, 0, text.data(), size, reinterpret_cast<wchar_t*>(out.data()), n);
        out.resize(static_cast<size_t>(n > 0 ? n : 0));
        return out;
    }

private:
    UINT number_;
    std::string name_;
    // Single-byte pages: what each byte reads as, U+FFFD for a byte the page leaves undefined
    // (the system's tables pass such a byte through as a C1 control character, both ways), and
    // back: the byte of each character the page has, 0 for none (U+0000 itself aside).
    bool singleByte_ = false;
    std::array<char16_t, 256> bytes_{};
    std::vector<unsigned char> back_;
};

}  // namespace

// Every letter of the program's own texts, which are Russian whatever the system's code page.
constexpr std::u16string_view kOwnLetters =
    u"АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯабвгдеёжзийклмнопрстуфхцчшщъыьэюя№«»";

// The system's ANSI code page when it can spell the program's own texts (Windows-1251 on a Russian
// system, UTF-8 where the system uses it), else UTF-8: on a Western system its page would turn
// every Russian line into question marks.
std::shared_ptr<const TCodePage> EnvironmentPage() {
    auto page = std::make_shared<TWindowsPage>(::GetACP());
    if (page->IsUtf8() || page->FromPage(page->ToPage(kOwnLetters)) == kOwnLetters) return page;
    return std::make_shared<TWindowsPage>(kUtf8);
}

// "CP1251", "cp1251", "1251", "windows-1251", "UTF-8", "utf8".
std::shared_ptr<const TCodePage> NamedPage(const std::string& codeset) {
    std::string key = CodesetKey(codeset);
    if (key == "UTF8") return std::make_shared<TWindowsPage>(kUtf8);
    for (const char* prefix : {"CP", "WINDOWS", "IBM", "MS"})
        if (key.rfind(prefix, 0) == 0) {
            key.erase(0, std::char_traits<char>::length(prefix));
            break;
        }
    if (key.empty() || key.size() > 5 || key.find_first_not_of("0123456789") != std::string::npos) return nullptr;
    const UINT number = static_cast<UINT>(std::strtoul(key.c_str(), nullptr, 10));
    if (number == 0 || !::IsValidCodePage(number)) return nullptr;
    return std::make_shared<TWindowsPage>(number);
}

namespace {

bool WriteAllTo(HANDLE h, std::string_view bytes) {
    while (!bytes.empty()) {
        DWORD done = 0;
        const DWORD size = static_cast<DWORD>(bytes.size() < (1u << 20) ? bytes.size() : (1u << 20));
        if (!::WriteFile(h, bytes.data(), size, &done, nullptr) || done == 0) return false;
        bytes.remove_prefix(done);
    }
    return true;
}

}  // namespace

// A console is written in wide characters, which it shows whatever its code page; anything else
// gets UTF-8, which holds every character, with the CR LF line ends of the system's text files.
bool WriteStandard(bool error, std::string_view text) {
    std::fflush(error ? stderr : stdout);
    const HANDLE h = ::GetStdHandle(error ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
    if (h == nullptr || h == INVALID_HANDLE_VALUE) return false;
    const std::u16string wide = FromAnsi(text);
    DWORD mode = 0;
    if (::GetConsoleMode(h, &mode)) {
        std::u16string_view rest(wide);
        while (!rest.empty()) {
            DWORD done = 0;
            const DWORD size = static_cast<DWORD>(rest.size() < 8192 ? rest.size() : 8192);
            if (!::WriteConsoleW(h, rest.data(), size, &done, nullptr) || done == 0) return false;
            rest.remove_prefix(done);
        }
        return true;
    }
    std::string bytes;
    const std::string utf8 = Utf16ToUtf8(wide);
    bytes.reserve(utf8.size() + utf8.size() / 16);
    for (size_t i = 0; i < utf8.size(); ++i) {
        if (utf8[i] == '\n' && (i == 0 || utf8[i - 1] != '\r')) bytes += '\r';
        bytes += utf8[i];
    }
    return WriteAllTo(h, bytes);
}

}  // namespace platform::system
