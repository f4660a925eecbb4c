// Fuzzes the splitting of element heads and the text helpers: ParseHead with UnescapeText on what
// it finds, the escaping round trips of texts and values, and TrimText against its passes done
// literally.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "xml/trim_reference.h"
#include "xml/unXmlText.h"

namespace {

using xmltest::TrimLiterally;

}  // namespace

// A quarantine smaller than ASan's 256 MB: freed memory still waits long enough to catch a late
// use within a run, and the fuzzer stops spending its time faulting in fresh pages.
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=32"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Bytes widen one to one, so that blanks, quotes, "=" and CR LF come easily.
    std::u16string text(data, data + size);
    TAttributes attributes;
    std::u16string name;
    ParseHead(text, attributes, name);
    for (size_t i = 0; i < attributes.size(); ++i) {
        if (attributes[i].Name.empty()) std::abort();
        if (attributes.IndexOf(attributes[i].Name) != i) std::abort();  // names are unique
        std::u16string value = UnescapeText(attributes[i].Value);
        if (value.size() > attributes[i].Value.size()) std::abort();
        std::u16string found;
        FindAttributeValue(attributes, attributes[i].Name, true, found);
        if (found != attributes[i].Value) std::abort();
    }
    // Whatever the writers escape reads back as it was: a text, and a value between double quotes.
    if (UnescapeText(EscapeText(text)) != text) std::abort();
    std::u16string head = u"N a=\"";
    xml_detail::AppendEscapedValue(head, text);
    head += u'"';
    TAttributes written;
    ParseHead(head, written, name);
    if (written.size() != 1 || written[0].Value != text) std::abort();
    if (size <= 128) {  // the literal passes are quadratic
        TTrimFlags flags = size ? static_cast<TTrimFlags>(data[0] & 7) : 0;
        if (TrimmedCopy(text, flags) != TrimLiterally(text, flags)) std::abort();
    }
    return 0;
}
