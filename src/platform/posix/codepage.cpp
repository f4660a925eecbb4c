// The 8-bit code page on POSIX: the locale's codeset, converted through iconv.
#include "platform/codepage.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>

#include "platform/codepage_system.h"

namespace platform::system {
namespace {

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
    mutable std::mutex mutex;
    Converter(const char* to, const char* from) : cd(::iconv_open(to, from)) {}
    ~Converter() {
        if (Valid()) ::iconv_close(cd);
    }
    bool Valid() const { return cd != reinterpret_cast<iconv_t>(-1); }
};

// One iconv conversion of a whole buffer; unconvertible input units are replaced and skipped.
// `inUnit` is the size of one input unit, `replacement` is appended for each one skipped.
std::string IconvAll(const Converter& conv, const char* data, size_t size, size_t inUnit,
                     std::string_view replacement) {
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

class TIconvPage : public TCodePage {
public:
    explicit TIconvPage(std::string name) : name_(std::move(name)), utf8_(CodesetKey(name_) == "UTF8") {}
    // Opens both converters; false when iconv does not know the code page.
    bool Open() {
        if (utf8_) return true;
        toPage_ = std::make_unique<Converter>(name_.c_str(), "UTF-16LE");
        fromPage_ = std::make_unique<Converter>("UTF-16LE", name_.c_str());
        return toPage_->Valid() && fromPage_->Valid();
    }

    const std::string& Name() const override { return name_; }
    bool IsUtf8() const override { return utf8_; }
    std::string ToPage(std::u16string_view text) const override {
        return IconvAll(*toPage_, reinterpret_cast<const char*>(text.data()), text.size() * 2, 2, "?");
    }
    std::u16string FromPage(std::string_view text) const override {
        static const char16_t kRepl = u'\uFFFD';
        std::string raw = IconvAll(*fromPage_, text.data(), text.size(), 1,
                                   std::string_view(reinterpret_cast<const char*>(&kRepl), 2));
        std::u16string out(raw.size() / 2, u'\0');
        std::memcpy(out.data(), raw.data(), out.size() * 2);
        return out;
    }

private:
    std::string name_;
    bool utf8_;
    std::unique_ptr<Converter> toPage_, fromPage_;
};

}  // namespace

std::shared_ptr<const TCodePage> EnvironmentPage() {
    if (auto page = NamedPage(CodesetFromEnvironment())) return page;
    return NamedPage("UTF-8");
}

std::shared_ptr<const TCodePage> NamedPage(const std::string& codeset) {
    auto page = std::make_shared<TIconvPage>(IsAsciiName(codeset) ? "UTF-8" : codeset);
    if (!page->Open()) return nullptr;
    return page;
}

// The text goes out as it is: a terminal reads the locale's codeset, which is the process's.
bool WriteStandard(bool error, std::string_view text) {
    std::FILE* stream = error ? stderr : stdout;
    const bool written = std::fwrite(text.data(), 1, text.size(), stream) == text.size();
    return std::fflush(stream) == 0 && written;
}

}  // namespace platform::system
