// Inside the XML unit: the element reader (unXmlReader.cpp) and the two writers (unXmlWriter.cpp),
// which walk the tree with explicit stacks so that no nesting depth can exhaust the call stack, and
// the scanners that the reader shares with the document's own reading.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

#include "xml/unXml.h"

namespace xml_detail {

class TCodec {
public:
    // ParseElement on a view of the text.
    static bool Element(TNordXmlNode1* node, std::u16string_view text);
    // ParseChildren on text[pos..]; `pos` ends after what was read.
    static bool Content(TNordXmlNode1* node, std::u16string_view endName, std::u16string_view text, size_t& pos);
    static void Indented(const TNordXmlNode1& node, std::u16string_view indent, std::u16string& out);
    // The indented form with an empty indent, converted to the 8-bit code page.
    static void IndentedAnsi(const TNordXmlNode1& node, std::string& out);
    static void Compact(const TNordXmlNode1& node, std::u16string& out);
};

// The next occurrence of a character or a text at or after a position that only moves forward.
// The last answer is kept, so that asking again from a later position never scans the same text
// twice: a reader that asks once per tag stays linear in the length of the text.
template <class Needle>
class TFinder {
public:
    TFinder(std::u16string_view text, Needle needle) : text_(text), needle_(needle) {}
    size_t Next(size_t from) {
        if (!known_ || (found_ != std::u16string_view::npos && found_ < from)) {
            found_ = text_.find(needle_, from);
            known_ = true;
        }
        return found_;
    }

private:
    std::u16string_view text_;
    Needle needle_;
    size_t found_ = std::u16string_view::npos;
    bool known_ = false;
};

// Where the head of a tag ends: at the first ">" outside its quoted attribute values, read the way
// ParseHead splits a head (the name up to the first blank, then attribute names up to "=", each
// followed by a value that is quoted when a double quote follows the "=" at once and then runs to
// the next double quote, or else runs to a blank). So a value may hold ">" and "<?", which the
// writers leave as they are. A value whose closing quote never comes ends the head at the first
// ">" after its opening quote, as though it had no quote.
//
// The heads asked for only move forward through the text. Once one runs to the end of the text
// without an end, no later one is given an end either, as when the text holds no ">" any more:
// that keeps a text full of unterminated heads from being scanned to its end once per head.
class THeadEnds {
public:
    explicit THeadEnds(std::u16string_view text) : text_(text), quote_(text, u'"'), gt_(text, u'>') {}
    // The position of the ">" that ends the head starting at `from` (just after its "<"), or npos.
    size_t Find(size_t from);

private:
    std::u16string_view text_;
    TFinder<char16_t> quote_, gt_;
    bool exhausted_ = false;
};

// The log texts of the unit, 8-bit in the current code page.
std::string LogText(std::u16string_view text);

}  // namespace xml_detail
