// The lexical layer of the configuration XML: attribute lists, trimming, escaping, element heads
// (unXmlText.cpp), and the typed text forms of element values (unXmlValues.cpp).
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

struct TAttribute {
    std::u16string Name;
    std::u16string Value;
};

// Attributes in insertion order. Entries are added and changed only through SetAttributeValue, so
// no entry has an empty name and no two names are equal code unit by code unit.
class TAttributes {
public:
    TAttributes() = default;
    TAttributes(const TAttributes& other) : items_(other.items_) {}
    TAttributes& operator=(const TAttributes& other) {
        if (this != &other) {
            items_ = other.items_;
            index_.reset();
        }
        return *this;
    }
    TAttributes(TAttributes&&) noexcept = default;
    TAttributes& operator=(TAttributes&&) noexcept = default;

    size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }
    const TAttribute& operator[](size_t i) const { return items_[i]; }
    std::vector<TAttribute>::const_iterator begin() const { return items_.begin(); }
    std::vector<TAttribute>::const_iterator end() const { return items_.end(); }
    void clear() {
        items_.clear();
        index_.reset();
    }
    // Room for `count` entries in all, so that a head's attributes are stored in one piece.
    void Reserve(size_t count) {
        if (count > items_.capacity()) items_.reserve(count);
    }
    // Position of the entry whose name equals `name` exactly, or npos.
    size_t IndexOf(std::u16string_view name) const;

    static constexpr size_t npos = static_cast<size_t>(-1);

private:
    friend void SetAttributeValue(TAttributes& attributes, std::u16string_view name, std::u16string_view value);

    std::vector<TAttribute> items_;
    // Built once a list grows long (a head read from outside may carry thousands of attributes),
    // so that setting each of them stays cheap.
    std::unique_ptr<std::unordered_map<std::u16string, size_t>> index_;
};

// Trim flags: a set of the three bits below.
using TTrimFlags = uint8_t;
constexpr TTrimFlags TrimLeading = 1;
constexpr TTrimFlags TrimTrailing = 2;
constexpr TTrimFlags CollapseBlanks = 4;

// Only U+0020 is a blank; only the pair CR LF is a line break, and pairs at either end are removed
// whatever the flags. Always true.
bool TrimText(std::u16string& text, TTrimFlags flags);
std::u16string TrimmedCopy(std::u16string_view text, TTrimFlags flags);
// "<" and ">" become "&lt;" and "&gt;". An "&" becomes "&amp;" only where it would otherwise read
// back as the start of a reference: before "lt;" or "gt;", or before "amp;" repeated and then one
// of those two. Nothing else changes.
std::u16string EscapeText(std::u16string_view text);
// The reverse: "&lt;" and "&gt;" are recognised, and "&amp;" only in front of what EscapeText
// escapes an ampersand for; every other reference passes unchanged.
std::u16string UnescapeText(std::u16string_view text);
// Splits the text of a tag between "<" and ">" (or "/>") into the element name and its attributes,
// which are set into `attributes` beside the entries already there. A value in double quotes has
// its "&quot;" resolved as the writers escape it (see xml_detail::AppendEscapedValue).
void ParseHead(std::u16string_view head, TAttributes& attributes, std::u16string& name);
// Replaces the value of the entry with exactly this name, or appends one; an empty name does nothing.
void SetAttributeValue(TAttributes& attributes, std::u16string_view name, std::u16string_view value);
// The first matching entry's value goes to `value`; with no match `value` keeps what it held.
// Without case sensitivity letters of the 8-bit code pages in use (Latin and Cyrillic) match
// either case.
void FindAttributeValue(const TAttributes& attributes, std::u16string_view name, bool caseSensitive,
                        std::u16string& value);

// Typed text forms of element values. A reader returns false when the text does not convert and
// then leaves the value alone.
bool XmlTextToBoolean(std::u16string_view text);  // exactly "True"
bool XmlTextToInt32(std::u16string_view text, int32_t& value);
bool XmlTextToInt64(std::u16string_view text, int64_t& value);
bool XmlTextToByte(std::u16string_view text, uint8_t& value);  // the low 8 bits of a 32-bit integer
// Decimal point "." whatever the locale.
bool XmlTextToFloat(std::u16string_view text, double& value);
// Days since 30 December 1899: the number as XmlFloatToText writes it, or a date in the locale's
// short date order, optionally followed by a time.
bool XmlTextToDateTime(std::u16string_view text, double& value);
std::u16string XmlBooleanToText(bool value);
std::u16string XmlIntegerToText(int64_t value);
// At most 15 significant digits, no trailing zeros, "." as decimal point, scientific notation
// ("1E20", "1.5E-7") for very large and very small magnitudes.
std::u16string XmlFloatToText(double value);

namespace xml_detail {

// The bounds [first, last) that TrimText leaves, without collapsing inner runs of blanks.
std::pair<size_t, size_t> TrimBounds(std::u16string_view text, TTrimFlags flags);
void AppendEscaped(std::u16string& out, std::u16string_view text);
void AppendUnescaped(std::u16string& out, std::u16string_view text);
// An attribute value as it is written between double quotes: '"' becomes "&quot;", and an "&"
// becomes "&amp;" only before "quot;" or before "amp;" repeated and then "quot;"; nothing else
// changes, "<" and ">" included.
void AppendEscapedValue(std::u16string& out, std::u16string_view value);
void AppendUnescapedValue(std::u16string& out, std::u16string_view value);
// Whether the escapes could change the text or the value at all.
bool NeedsEscape(std::u16string_view text);
bool NeedsValueEscape(std::u16string_view value);
// Upper case of the letters that the 8-bit code pages in use know; anything else unchanged.
char16_t FoldCase(char16_t c);
bool EqualsIgnoreCase(std::u16string_view a, std::u16string_view b);
// The text converted to the 8-bit code page and back, as the reader does with some heads.
std::u16string ThroughAnsi(std::u16string_view text);
void PassThroughAnsi(std::u16string& text);
bool IsAscii(std::u16string_view text);

// A short date order and separator, as the locale's date format gives them.
struct TDateOrder {
    char first = 'D', second = 'M', third = 'Y';
    char16_t separator = u'.';
};
TDateOrder LocaleDateOrder();
// Date (three numbers, or two without the year) optionally followed by a time h:m[:s[.ms]] and
// AM or PM; two-digit years fall within fifty years of `currentYear`, a missing year is it.
bool DateTimeTextToNumber(std::u16string_view text, const TDateOrder& order, int currentYear, double& value);

}  // namespace xml_detail
