// Fuzzes the document reader: Parse on any text, then the writers: the wide text, the 8-bit file
// text, which must equal the converted wide text, and the interface's compact form.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/codepage.h"
#include "xml/unXml.h"

namespace {

// The first byte picks how the rest becomes wide text: as the 8-bit code page, or as raw UTF-16
// code units (lone surrogates included).
std::u16string WideFromInput(const uint8_t* data, size_t size) {
    if (size == 0) return {};
    const char* rest = reinterpret_cast<const char*>(data + 1);
    size_t n = size - 1;
    if (data[0] & 1) return platform::FromAnsi(std::string_view(rest, n));
    std::u16string wide(n / 2, u'\0');
    for (size_t i = 0; i < wide.size(); ++i)
        wide[i] = static_cast<char16_t>(static_cast<uint8_t>(rest[2 * i]) | (static_cast<uint8_t>(rest[2 * i + 1]) << 8));
    return wide;
}

}  // namespace

// A quarantine smaller than ASan's 256 MB: freed memory still waits long enough to catch a late
// use within a run, and the fuzzer stops spending its time faulting in fresh pages.
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=32"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    size_t messages = 0;
    TNordXmlDocument1 doc(u"", [&](TLogGroupMessage, TLogTypeMessage, const std::string& format, const TArgs& args) {
        std::string text;
        if (!FormatLogText(format, args, text)) std::abort();  // the reader's own formats always format
        ++messages;
        return true;
    });
    (void)doc.Parse(WideFromInput(data, size));
    std::u16string wide = doc.GetXml();
    std::string file = doc.SaveToString();
    if (file != platform::ToAnsi(wide) + "\r\n") std::abort();
    std::u16string compact;
    if (doc.Root()->GetXml(compact) != XML_S_OK) std::abort();
    return 0;
}
