// The process's 8-bit code page: which one is in use, and what every system converts alike
// (UTF-8, and plain ASCII, which every 8-bit page shares).
#include <atomic>
#include <memory>
#include <mutex>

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

std::string ToAnsi(std::u16string_view text) {
    auto page = Current();
    if (page->IsUtf8()) return Utf16ToUtf8(text);
    if (Ascii(text)) return std::string(text.begin(), text.end());
    return page->ToPage(text);
}

std::u16string FromAnsi(std::string_view text) {
    auto page = Current();
    if (page->IsUtf8()) return Utf8ToUtf16(text);
    if (Ascii(text)) return std::u16string(text.begin(), text.end());
    return page->FromPage(text);
}

}  // namespace platform
