// The lines ulm-logsystem writes for its clients' calls.
#include "log_lines.h"

namespace logservice {
namespace {

// Encodes one code point in one to four bytes: the lead byte carries the high bits and the length,
// each following byte six more bits. U+0416 becomes 0xC0 | 0x10 = D0, then 0x80 | 0x16 = 96.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

void AppendField(std::string& out, const std::u16string& field) {
    for (size_t i = 0; i < field.size(); ++i) {
        const char16_t c = field[i];
        switch (c) {
            case u'\\': out += "\\\\"; continue;
            case u'\t': out += "\\t"; continue;
            case u'\r': out += "\\r"; continue;
            case u'\n': out += "\\n"; continue;
            default: break;
        }
        // The bound on i + 1 keeps a high surrogate at the end of the field from reading past it.
        // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600, and the extra ++i skips the
        // low half.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < field.size() && field[i + 1] >= 0xDC00 && field[i + 1] <= 0xDFFF) {
            AppendUtf8(out, 0x10000 + ((char32_t(c) - 0xD800) << 10) + (char32_t(field[i + 1]) - 0xDC00));
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            AppendUtf8(out, 0xFFFD);
        } else {
            AppendUtf8(out, c);
        }
    }
}

}  // namespace

std::string LogLine(const std::vector<std::u16string>& fields) {
    std::string line;
    for (size_t i = 0; i < fields.size(); ++i) {
        // Separators go between fields only, so an empty field still keeps its column.
        if (i) line += '\t';
        AppendField(line, fields[i]);
    }
    line += '\n';
    return line;
}

}  // namespace logservice
