// The process's 8-bit code page: which one is in use, and what every system converts alike
// (UTF-8, and plain ASCII, which every 8-bit page shares).
#include <atomic>
#include <memory>
#include <mutex>
#include <streambuf>

#include "platform/codepage.h"
#include "platform/codepage_system.h"

namespace platform {

namespace system {

std::string CodesetKey(const std::string& codeset) {
    std::string key;
    for (char c : codeset)
        if (c != '-' && c != '_') key += static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    return key;
}

}  // namespace system

namespace {

std::mutex g_mutex;
// The page in use; replaced wholesale, so readers load it without the lock.
std::shared_ptr<const system::TCodePage> g_page;

std::shared_ptr<const system::TCodePage> Current() {
    std::shared_ptr<const system::TCodePage> page = std::atomic_load(&g_page);
    if (page) return page;
    std::lock_guard<std::mutex> lock(g_mutex);
    page = std::atomic_load(&g_page);
    if (!page) {
        page = system::EnvironmentPage();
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

std::string AnsiCodePage() { return Current()->Name(); }

bool SetAnsiCodePage(const std::string& codeset) {
    std::shared_ptr<const system::TCodePage> page = system::NamedPage(codeset);
    if (!page) return false;
    std::lock_guard<std::mutex> lock(g_mutex);
    std::atomic_store(&g_page, page);
    return true;
}

void ResetAnsiCodePage() {
    std::lock_guard<std::mutex> lock(g_mutex);
    std::atomic_store(&g_page, std::shared_ptr<const system::TCodePage>());
}

// Plain ASCII first: it reads the same in every page, and most texts a program logs are ASCII, so
// they need not look up the page at all.
std::string ToAnsi(std::u16string_view text) {
    if (Ascii(text)) return std::string(text.begin(), text.end());
    auto page = Current();
    if (page->IsUtf8()) return Utf16ToUtf8(text);
    return page->ToPage(text);
}

std::u16string FromAnsi(std::string_view text) {
    if (Ascii(text)) return std::u16string(text.begin(), text.end());
    auto page = Current();
    if (page->IsUtf8()) return Utf8ToUtf16(text);
    return page->FromPage(text);
}

bool WriteStandardOutput(std::string_view text) { return system::WriteStandard(false, text); }
bool WriteStandardError(std::string_view text) { return system::WriteStandard(true, text); }

namespace {

// Holds what is written until a line ends or the stream is flushed, so that a character of several
// bytes is never cut in two between writes.
class TStandardOutputBuffer : public std::streambuf {
protected:
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return sync() == 0 ? traits_type::not_eof(c) : c;
        pending_ += traits_type::to_char_type(c);
        if (c == '\n' && sync() != 0) return traits_type::eof();
        return c;
    }
    std::streamsize xsputn(const char* data, std::streamsize size) override {
        for (std::streamsize i = 0; i < size; ++i)
            if (traits_type::eq_int_type(overflow(traits_type::to_int_type(data[i])), traits_type::eof())) return i;
        return size;
    }
    int sync() override {
        if (pending_.empty()) return 0;
        const bool written = WriteStandardOutput(pending_);
        pending_.clear();
        return written ? 0 : -1;
    }

private:
    std::string pending_;
};

}  // namespace

std::ostream& StandardOutput() {
    static TStandardOutputBuffer buffer;
    static std::ostream stream(&buffer);
    return stream;
}

}  // namespace platform
