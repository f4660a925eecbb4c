// The 8-bit code page: the system's ANSI code page (GetACP) unless set otherwise, converted with
// WideCharToMultiByte and MultiByteToWideChar; UTF-8 converted directly.
#include "platform/codepage.h"

#include <windows.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

namespace platform {
namespace {

constexpr UINT kUtf8 = CP_UTF8;

// The code page in use. Replaced wholesale, never mutated, so readers need no lock.
struct CodePage {
    UINT number = kUtf8;
    std::string name;
    // Single-byte pages: what each byte reads as, U+FFFD for a byte the page leaves undefined
    // (the system's tables pass such a byte through as a C1 control character, both ways), and
    // back: the byte of each character the page has, 0 for none (U+0000 itself aside).
    bool singleByte = false;
    std::array<char16_t, 256> bytes{};
    std::vector<unsigned char> back;
};

std::string NameOf(UINT number) { return number == kUtf8 ? "UTF-8" : "CP" + std::to_string(number); }

std::shared_ptr<const CodePage> Make(UINT number) {
    auto p = std::make_shared<CodePage>();
    p->number = number;
    p->name = NameOf(number);
    CPINFO info{};
    if (number != kUtf8 && ::GetCPInfo(number, &info) && info.MaxCharSize == 1) {
        p->singleByte = true;
        for (int b = 0; b < 256; ++b) {
            const char c = static_cast<char>(b);
            wchar_t w[2] = {};
            const int n = ::MultiByteToWideChar(number, MB_ERR_INVALID_CHARS, &c, 1, w, 2);
            const bool defined = n == 1 && !(b >= 0x80 && w[0] >= 0x80 && w[0] <= 0x9F);
            p->bytes[static_cast<size_t>(b)] = defined ? static_cast<char16_t>(w[0]) : u'\uFFFD';
        }
        p->back.assign(65536, 0);
        for (int b = 255; b > 0; --b)
            if (p->bytes[static_cast<size_t>(b)] != u'\uFFFD') p->back[p->bytes[static_cast<size_t>(b)]] = static_cast<unsigned char>(b);

    }
    return p;
}

// "CP1251", "cp1251", "1251", "windows-1251", "UTF-8", "utf8": the page's number, or 0.
UINT NumberOf(const std::string& codeset) {
    std::string up;
    for (char c : codeset)
        if (c != '-' && c != '_') up += static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    if (up == "UTF8") return kUtf8;
    for (const char* prefix : {"CP", "WINDOWS", "IBM", "MS"})
        if (up.rfind(prefix, 0) == 0) {
            up.erase(0, std::char_traits<char>::length(prefix));
            break;
        }
    if (up.empty() || up.size() > 5 || up.find_first_not_of("0123456789") != std::string::npos) return 0;
    const UINT number = static_cast<UINT>(std::strtoul(up.c_str(), nullptr, 10));
    return number != 0 && ::IsValidCodePage(number) ? number : 0;
}

std::mutex g_mutex;
std::shared_ptr<const CodePage> g_page;

std::shared_ptr<const CodePage> Current() {
    std::shared_ptr<const CodePage> page = std::atomic_load(&g_page);
    if (page) return page;
    std::lock_guard<std::mutex> lock(g_mutex);
    page = std::atomic_load(&g_page);
    if (!page) {
        page = Make(::GetACP());
        std::atomic_store(&g_page, page);
    }
    return page;
}

template <class Text>
bool Ascii(const Text& text) {
    for (auto c : text)
        if (static_cast<std::make_unsigned_t<decltype(c)>>(c) >= 0x80) return false;
    return true;
}

}  // namespace

std::string AnsiCodePage() { return Current()->name; }

bool SetAnsiCodePage(const std::string& codeset) {
    const UINT number = NumberOf(codeset);
    if (number == 0) return false;
    auto page = Make(number);
    std::lock_guard<std::mutex> lock(g_mutex);
    std::atomic_store(&g_page, page);
    return true;
}

void ResetAnsiCodePage() {
    std::lock_guard<std::mutex> lock(g_mutex);
    std::atomic_store(&g_page, std::shared_ptr<const CodePage>());
}

std::string ToAnsi(std::u16string_view text) {
    auto page = Current();
    if (page->number == kUtf8) return Utf16ToUtf8(text);
    if (Ascii(text)) return std::string(text.begin(), text.end());
    if (page->singleByte) {
        // Each UTF-16 unit on its own, as the POSIX side converts: "?" for what the page lacks.
        std::string out;
        out.reserve(text.size());
        for (char16_t c : text) {
            const unsigned char b = page->back[c];
            out += c == 0 ? '\0' : b ? static_cast<char>(b) : '?';
        }
        return out;
    }
    const auto* wide = reinterpret_cast<const wchar_t*>(text.data());
    const int size = static_cast<int>(text.size());
    // No best fit: a character the page lacks becomes "?", never a look-alike.
    const DWORD flags = WC_NO_BEST_FIT_CHARS;
    const char kDefault[] = "?";
    int n = ::WideCharToMultiByte(page->number, flags, wide, size, nullptr, 0, kDefault, nullptr);
    std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
    if (n > 0) n = ::WideCharToMultiByte(page->number, flags, wide, size, out.data(), n, kDefault, nullptr);
    out.resize(static_cast<size_t>(n > 0 ? n : 0));
    return out;
}

std::u16string FromAnsi(std::string_view text) {
    auto page = Current();
    if (page->number == kUtf8) return Utf8ToUtf16(text);
    if (Ascii(text)) return std::u16string(text.begin(), text.end());
    std::u16string out;
    if (page->singleByte) {
        out.reserve(text.size());
        for (char c : text) out += page->bytes[static_cast<unsigned char>(c)];
        return out;
    }
    const int size = static_cast<int>(text.size());
    int n = ::MultiByteToWideChar(page->number, 0, text.data(), size, nullptr, 0);
    out.assign(static_cast<size_t>(n > 0 ? n : 0), u'\0');
    if (n > 0) n = ::MultiByteToWideChar(page->number, 0, text.data(), size, reinterpret_cast<wchar_t*>(out.data()), n);
    out.resize(static_cast<size_t>(n > 0 ? n : 0));
    return out;
}

}  // namespace platform
