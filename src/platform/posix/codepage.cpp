// The 8-bit code page: UTF-8 converted directly, any other codeset through iconv.
#include "platform/codepage.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>

namespace platform {
namespace {

bool IsUtf8Name(const std::string& cs) {
    std::string up;
    for (char c : cs)
        if (c != '-' && c != '_') up += static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    return up == "UTF8";
}

bool IsAsciiName(const std::string& cs) {
    return cs.empty() || cs == "ANSI_X3.4-1968" || cs == "ASCII" || cs == "US-ASCII" || cs == "646";
}

std::string CodesetFromEnvironment() {
    locale_t loc = ::newlocale(LC_ALL_MASK, "", static_cast<locale_t>(0));
    if (loc == static_cast<locale_t>(0)) return "UTF-8";
    const char* cs = ::nl_langinfo_l(CODESET, loc);
    std::string result = cs ? cs : "";
    ::freelocale(loc);
    if (IsAsciiName(result)) return "UTF-8";
    return result;
}

// One iconv converter, opened once and shared under a lock. Opening a converter may load a
// conversion module, and loading takes the dynamic loader's lock: a log call made on the
// controller library's thread while that library is being unloaded must never do it.
struct Converter {
    iconv_t cd = reinterpret_cast<iconv_t>(-1);
    std::mutex mutex;
    Converter(const char* to, const char* from) : cd(::iconv_open(to, from)) {}
    ~Converter() {
        if (Valid()) ::iconv_close(cd);
    }
    bool Valid() const { return cd != reinterpret_cast<iconv_t>(-1); }
};

// The code page in use. Replaced wholesale, never mutated, so readers need no lock.
struct CodePage {
    std::string name;
    bool utf8 = true;
    std::unique_ptr<Converter> toAnsi, fromAnsi;
};

// Opens both converters; false when iconv does not know the code page.
bool OpenConverters(CodePage& p) {
    if (p.utf8) return true;
    p.toAnsi = std::make_unique<Converter>(p.name.c_str(), "UTF-16LE");
    p.fromAnsi = std::make_unique<Converter>("UTF-16LE", p.name.c_str());
    return p.toAnsi->Valid() && p.fromAnsi->Valid();
}

std::mutex g_mutex;
std::shared_ptr<const CodePage> g_page;

std::shared_ptr<const CodePage> Current() {
    std::shared_ptr<const CodePage> page = std::atomic_load(&g_page);
    if (page) return page;
    std::lock_guard<std::mutex> lock(g_mutex);
    page = std::atomic_load(&g_page);
    if (!page) {
        auto p = std::make_shared<CodePage>();
        p->name = CodesetFromEnvironment();
        p->utf8 = IsUtf8Name(p->name);
        if (!OpenConverters(*p)) {
            p->name = "UTF-8";
            p->utf8 = true;
            p->toAnsi.reset();
            p->fromAnsi.reset();
        }
        page = p;
        std::atomic_store(&g_page, page);
    }
    return page;
}

// One iconv conversion of a whole buffer; unconvertible input units are replaced and skipped.
// `inUnit` is the size of one input unit, `replacement` is appended for each one skipped.
std::string IconvAll(Converter& conv, const char* data, size_t size, size_t inUnit, std::string_view replacement) {
    std::string out;
    std::lock_guard<std::mutex> lock(conv.mutex);
    iconv_t cd = conv.cd;
    ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* in = const_cast<char*>(data);
    size_t inLeft = size;
    std::string buf(size * 4 + 16, '\0');
    while (inLeft > 0) {
        char* outp = buf.data();
        size_t outLeft = buf.size();
        size_t rc = ::iconv(cd, &in, &inLeft, &outp, &outLeft);
        out.append(buf.data(), buf.size() - outLeft);
        if (rc == static_cast<size_t>(-1)) {
            if (errno == E2BIG) continue;
            // EILSEQ or EINVAL: replace one unit (a surrogate pair counts as two) and go on.
            size_t skip = std::min(inLeft, inUnit);
            in += skip;
            inLeft -= skip;
            out.append(replacement);
            ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    return out;
}

}  // namespace

std::string AnsiCodePage() { return Current()->name; }

bool SetAnsiCodePage(const std::string& codeset) {
    auto p = std::make_shared<CodePage>();
    p->name = IsAsciiName(codeset) ? "UTF-8" : codeset;
    p->utf8 = IsUtf8Name(p->name);
    if (!OpenConverters(*p)) return false;
    std::lock_guard<std::mutex> lock(g_mutex);
    std::atomic_store(&g_page, std::shared_ptr<const CodePage>(p));
    return true;
}

void ResetAnsiCodePage() {
    std::lock_guard<std::mutex> lock(g_mutex);
    std::atomic_store(&g_page, std::shared_ptr<const CodePage>());
}

std::string ToAnsi(std::u16string_view text) {
    auto page = Current();
    if (page->utf8) return Utf16ToUtf8(text);
    bool ascii = true;
    for (char16_t c : text)
        if (c >= 0x80) {
            ascii = false;
            break;
        }
    if (ascii) return std::string(text.begin(), text.end());
    return IconvAll(*page->toAnsi, reinterpret_cast<const char*>(text.data()), text.size() * 2, 2, "?");
}

std::u16string FromAnsi(std::string_view text) {
    auto page = Current();
    if (page->utf8) return Utf8ToUtf16(text);
    bool ascii = true;
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
    if (ascii) return std::u16string(text.begin(), text.end());
    static const char16_t kRepl = u'\uFFFD';
    std::string raw = IconvAll(*page->fromAnsi, text.data(), text.size(), 1,
                               std::string_view(reinterpret_cast<const char*>(&kRepl), 2));
    std::u16string out(raw.size() / 2, u'\0');
    std::memcpy(out.data(), raw.data(), out.size() * 2);
    return out;
}

}  // namespace platform
