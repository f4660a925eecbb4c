// Attribute lists, trimming, escaping, case folding and element heads: the lexical rules of the
// configuration XML. The typed text forms of values are in unXmlValues.cpp.
#include "xml/unXmlText.h"

#include <algorithm>

#include "platform/codepage.h"

namespace {

constexpr size_t npos = std::u16string_view::npos;
// Lists longer than this get a name index.
constexpr size_t kIndexThreshold = 16;

void Collapse(std::u16string& s) {
    size_t out = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == u' ' && out > 0 && s[out - 1] == u' ') continue;
        s[out++] = s[i];
    }
    s.resize(out);
}

}  // namespace

// ---- attribute lists ----

size_t TAttributes::IndexOf(std::u16string_view name) const {
    if (index_) {
        auto it = index_->find(std::u16string(name));
        return it == index_->end() ? npos : it->second;
    }
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i].Name == name) return i;
    return npos;
}

void SetAttributeValue(TAttributes& attributes, std::u16string_view name, std::u16string_view value) {
    if (name.empty()) return;
    size_t i = attributes.IndexOf(name);
    if (i != TAttributes::npos) {
        attributes.items_[i].Value.assign(value.data(), value.size());
        return;
    }
    attributes.items_.push_back(TAttribute{std::u16string(name), std::u16string(value)});
    if (attributes.index_) {
        attributes.index_->emplace(attributes.items_.back().Name, attributes.items_.size() - 1);
    } else if (attributes.items_.size() > kIndexThreshold) {
        attributes.index_ = std::make_unique<std::unordered_map<std::u16string, size_t>>();
        for (size_t k = 0; k < attributes.items_.size(); ++k) attributes.index_->emplace(attributes.items_[k].Name, k);
    }
}

void FindAttributeValue(const TAttributes& attributes, std::u16string_view name, bool caseSensitive,
                        std::u16string& value) {
    if (caseSensitive) {
        size_t i = attributes.IndexOf(name);
        if (i != TAttributes::npos) value = attributes[i].Value;
        return;
    }
    for (const TAttribute& a : attributes)
        if (xml_detail::EqualsIgnoreCase(a.Name, name)) {
            value = a.Value;
            return;
        }
}

// ---- trimming and escaping ----

namespace xml_detail {

std::pair<size_t, size_t> TrimBounds(std::u16string_view t, TTrimFlags flags) {
    // The passes of TrimText on bounds alone. Collapsing runs of blanks never changes what the
    // ends hold, so it can wait until the bounds are settled.
    size_t b = 0, e = t.size();
    for (;;) {
        if (b == e) return {b, e};
        bool changed = false;
        if (flags & TrimLeading) {
            while (b < e && t[b] == u' ') {
                ++b;
                changed = true;
            }
            if (b == e) return {b, e};
        }
        if (flags & TrimTrailing) {
            while (b < e && t[e - 1] == u' ') {
                --e;
                changed = true;
            }
            if (b == e) return {b, e};
        }
        if (e - b >= 2 && t[b] == u'\r' && t[b + 1] == u'\n') {
            b += 2;
            changed = true;
        }
        if (e - b >= 2 && t[e - 2] == u'\r' && t[e - 1] == u'\n') {
            e -= 2;
            changed = true;
        }
        if (!changed) return {b, e};
    }
}

namespace {

// The references each kind of written text knows, after the "&": "lt;" and "gt;" in element
// text, "quot;" in quoted attribute values.
enum class TReferences { Text, Value };

// The character the reference at the front of `s` (the text after an "&") stands for, with its
// length, or {0, 0}.
std::pair<char16_t, size_t> ReferenceAt(std::u16string_view s, TReferences kind) {
    if (kind == TReferences::Text) {
        if (s.size() >= 3 && s[2] == u';' && s[1] == u't' && (s[0] == u'l' || s[0] == u'g'))
            return {s[0] == u'l' ? u'<' : u'>', 3};
        return {0, 0};
    }
    if (s.substr(0, 5) == u"quot;") return {u'"', 5};
    return {0, 0};
}

// Whether an "&" followed by `s` has to be written as "&amp;": when "amp;" any number of times
// and then a reference follow it. Any other ampersand is written as it is, so that files without
// such text stay as they always were and every ampersand they hold reads as itself.
bool NeedsAmpersandEscape(std::u16string_view s, TReferences kind) {
    size_t i = 0;
    while (s.substr(i, 4) == u"amp;") i += 4;
    return ReferenceAt(s.substr(i), kind).second != 0;
}

void AppendWithReferences(std::u16string& out, std::u16string_view text, TReferences kind) {
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t* reference = nullptr;
        switch (text[i]) {
            case u'<': reference = kind == TReferences::Text ? u"&lt;" : nullptr; break;
            case u'>': reference = kind == TReferences::Text ? u"&gt;" : nullptr; break;
            case u'"': reference = kind == TReferences::Value ? u"&quot;" : nullptr; break;
            case u'&': reference = NeedsAmpersandEscape(text.substr(i + 1), kind) ? u"&amp;" : nullptr; break;
            default: break;
        }
        if (!reference) continue;
        out.append(text.data() + start, i - start);
        out.append(reference);
        start = i + 1;
    }
    out.append(text.data() + start, text.size() - start);
}

void AppendResolved(std::u16string& out, std::u16string_view text, TReferences kind) {
    size_t start = 0;
    size_t i = text.find(u'&');
    while (i != npos) {
        std::u16string_view after = text.substr(i + 1);
        auto [c, length] = ReferenceAt(after, kind);
        if (!length && after.substr(0, 4) == u"amp;" && NeedsAmpersandEscape(after.substr(4), kind)) {
            c = u'&';
            length = 4;
        }
        if (!length) {
            i = text.find(u'&', i + 1);
            continue;
        }
        out.append(text.data() + start, i - start);
        out += c;
        start = i + 1 + length;
        i = text.find(u'&', start);
    }
    out.append(text.data() + start, text.size() - start);
}

}  // namespace

void AppendEscaped(std::u16string& out, std::u16string_view text) { AppendWithReferences(out, text, TReferences::Text); }

void AppendUnescaped(std::u16string& out, std::u16string_view text) { AppendResolved(out, text, TReferences::Text); }

void AppendEscapedValue(std::u16string& out, std::u16string_view value) {
    AppendWithReferences(out, value, TReferences::Value);
}

void AppendUnescapedValue(std::u16string& out, std::u16string_view value) {
    AppendResolved(out, value, TReferences::Value);
}

bool NeedsEscape(std::u16string_view text) {
    return text.find_first_of(u"<>&") != std::u16string_view::npos;
}

bool NeedsValueEscape(std::u16string_view value) {
    return value.find_first_of(u"\"&") != std::u16string_view::npos;
}

char16_t FoldCase(char16_t c) {
    if (c < 0x80) return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c;
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<char16_t>(c - 0x20);  // Latin-1
    if (c >= 0x430 && c <= 0x44F) return static_cast<char16_t>(c - 0x20);              // Cyrillic а..я
    if (c >= 0x450 && c <= 0x45F) return static_cast<char16_t>(c - 0x50);              // ѐ..џ, ё among them
    switch (c) {
        case 0xFF: return 0x178;
        case 0x153: return 0x152;
        case 0x161: return 0x160;
        case 0x17E: return 0x17D;
        case 0x491: return 0x490;
        default: return c;
    }
}

bool EqualsIgnoreCase(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i] && FoldCase(a[i]) != FoldCase(b[i])) return false;
    return true;
}

std::u16string ThroughAnsi(std::u16string_view text) {
    std::u16string s(text);
    PassThroughAnsi(s);
    return s;
}

void PassThroughAnsi(std::u16string& text) {
    // ASCII is the same in every code page the platform supports.
    for (char16_t c : text)
        if (c >= 0x80) {
            text = platform::FromAnsi(platform::ToAnsi(text));
            return;
        }
}

bool IsAscii(std::u16string_view text) {
    for (char16_t c : text)
        if (c >= 0x80) return false;
    return true;
}

}  // namespace xml_detail

bool TrimText(std::u16string& text, TTrimFlags flags) {
    auto [b, e] = xml_detail::TrimBounds(text, flags);
    if (e < text.size()) text.erase(e);
    if (b > 0) text.erase(0, b);
    if (flags & CollapseBlanks) Collapse(text);
    return true;
}

std::u16string TrimmedCopy(std::u16string_view text, TTrimFlags flags) {
    if (text.empty()) return {};
    auto [b, e] = xml_detail::TrimBounds(text, flags);
    std::u16string out(text.substr(b, e - b));
    if (flags & CollapseBlanks) Collapse(out);
    return out;
}

std::u16string EscapeText(std::u16string_view text) {
    std::u16string out;
    out.reserve(text.size());
    xml_detail::AppendEscaped(out, text);
    return out;
}

std::u16string UnescapeText(std::u16string_view text) {
    std::u16string out;
    out.reserve(text.size());
    xml_detail::AppendUnescaped(out, text);
    return out;
}

void ParseHead(std::u16string_view head, TAttributes& attributes, std::u16string& name) {
    size_t blank = head.find(u' ');
    if (blank == npos) {
        name.assign(head.data(), head.size());
        return;
    }
    name.assign(head.data(), blank);
    std::u16string_view rest = head.substr(blank + 1);
    // A hint only, and bounded: a hostile head of nothing but "=" must not reserve a fortune.
    attributes.Reserve(std::min<size_t>(static_cast<size_t>(std::count(rest.begin(), rest.end(), u'=')), 16));
    // The text after the first value is trimmed with flags 7 into `trimmed`; every later rest is a
    // suffix of it, where trimming only ever removes from the front, so it is done on bounds.
    std::u16string trimmed;
    bool haveTrimmed = false;
    std::u16string resolved;
    while (!rest.empty()) {
        size_t eq = rest.find(u'=');
        if (eq == npos) return;
        std::u16string_view attrName = rest.substr(0, eq);
        std::u16string_view after = rest.substr(eq + 1);
        std::u16string_view value, tail;
        if (after.empty()) {
            // "a=" at the end of the head: an empty value.
        } else if (after[0] == u'"') {
            after.remove_prefix(1);
            size_t q = after.find(u'"');
            // Without its closing quote the value runs to the end of the head.
            value = q == npos ? after : after.substr(0, q);
            tail = q == npos ? std::u16string_view() : after.substr(q + 1);
            if (value.find(u'&') != npos) {
                resolved.clear();
                xml_detail::AppendUnescapedValue(resolved, value);
                value = resolved;
            }
        } else {
            // An unquoted value ends at the first blank, or at the end of the head.
            size_t sp = after.find(u' ');
            value = sp == npos ? after : after.substr(0, sp);
            tail = sp == npos ? std::u16string_view() : after.substr(sp + 1);
        }
        SetAttributeValue(attributes, attrName, value);
        if (!haveTrimmed) {
            trimmed = TrimmedCopy(tail, TrimLeading | TrimTrailing | CollapseBlanks);
            haveTrimmed = true;
            rest = trimmed;
        } else {
            auto [b, e] = xml_detail::TrimBounds(tail, TrimLeading | TrimTrailing | CollapseBlanks);
            rest = tail.substr(b, e - b);
        }
    }
}
