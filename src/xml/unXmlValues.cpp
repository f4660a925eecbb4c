// The typed text forms of element values: integers, floating numbers, truth values and dates.
#include "xml/unXmlText.h"

#include <charconv>
#include <cmath>
#include <string>

#include "platform/clock.h"
#include "platform/datefmt.h"

namespace {

// Turns element text into integers, doubles, truth values and date numbers, and writes all of
// these but dates back as text. The number and date readers check the form character by character
// and leave the caller's value alone when they return false. All integer widths go through one
// parser that is told the number of bits. A date is first tried as a plain number and only then as
// a local date, in the field order of the platform's short date format. Its result counts days,
// with the time of day as a fraction.
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// Gives 0 to 15, or -1 for any other character; test for -1 before casting the result to unsigned.
int HexDigit(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

// Integers of `bits` (32 or 64) bits: leading blanks, sign, then decimal digits or hexadecimal
// digits after "$", "x", "X", "0x" or "0X", and nothing after them.
bool ParseInteger(std::u16string_view s, int bits, int64_t& value) {
    // Only blanks in front are skipped; a tab, or a blank behind the digits, makes the text fail.
    size_t i = 0;
    while (i < s.size() && s[i] == u' ') ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) {
        negative = s[i] == u'-';
        ++i;
    }
    bool hex = false;
    if (i < s.size() && (s[i] == u'$' || s[i] == u'x' || s[i] == u'X')) {
        hex = true;
        ++i;
    } else if (i + 1 < s.size() && s[i] == u'0' && (s[i + 1] == u'x' || s[i + 1] == u'X')) {
        hex = true;
        i += 2;
    }
    // Empty text, a lone sign and a prefix without digits, such as "0x", end here.
    if (i >= s.size()) return false;
    // Shifting a 64-bit one by 64 is undefined, so the full mask is a case of its own.
    const uint64_t mask = bits == 64 ? ~uint64_t{0} : (uint64_t{1} << bits) - 1;
    uint64_t v = 0;
    if (hex) {
        for (; i < s.size(); ++i) {
            int d = HexDigit(s[i]);
            if (d < 0) return false;
            // Tested before the shift. For 32 bits the bound is 0x0FFFFFFF, so a ninth significant
            // digit is refused while leading zeros cost nothing.
            if (v > (mask >> 4)) return false;  // more than `bits` bits
            v = (v << 4) | static_cast<uint64_t>(d);
        }
        // Hexadecimal digits give the two's-complement pattern; a sign negates it.
        if (negative) v = (0 - v) & mask;
        if (bits == 64) {
            value = static_cast<int64_t>(v);
        } else {
            // The step through int32_t extends the sign: "$FFFFFFFF" becomes -1 and not
            // 4294967295.
            value = static_cast<int32_t>(static_cast<uint32_t>(v));
        }
        return true;
    }
    // The largest magnitude: for 32 bits 2147483647, or 2147483648 after a minus, as the negative
    // range reaches one further.
    const uint64_t limit = (uint64_t{1} << (bits - 1)) - (negative ? 0 : 1);
    for (; i < s.size(); ++i) {
        if (!IsDigit(s[i])) return false;
        uint64_t d = static_cast<uint64_t>(s[i] - u'0');
        // Divides instead of multiplying, so v cannot overflow. For 32 bits, v = 214748364 with d
        // = 8 is compared with (2147483647 - 8) / 10 = 214748363 and refused; d = 7 passes.
        if (v > (limit - d) / 10) return false;
        v = v * 10 + d;
    }
    // Negated while still unsigned, because the magnitude 2^63 has no positive int64_t.
    value = negative ? static_cast<int64_t>(0 - v) : static_cast<int64_t>(v);
    return true;
}

bool IsLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// Needs m from 1 to 12, since it indexes the table unchecked; the date reader tests the month
// first.
int DaysInMonth(int y, int m) {
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && IsLeapYear(y) ? 29 : days[m - 1];
}

// A run of at most nine digits at `i`.
bool ReadNumber(std::u16string_view s, size_t& i, int& value, int& digits) {
    // Nine digits always fit an int, so the sum cannot overflow. The digit count includes leading
    // zeros, which lets the caller tell ".05" from ".5" and the year "0024" from "24".
    value = 0;
    digits = 0;
    while (i < s.size() && IsDigit(s[i])) {
        if (++digits > 9) return false;
        value = value * 10 + (s[i] - u'0');
        ++i;
    }
    return digits > 0;
}

}  // namespace

// An exact match: "true", "1" and " True" all read as false, and the caller gets no sign that the
// text was unknown.
bool XmlTextToBoolean(std::u16string_view text) { return text == u"True"; }

bool XmlTextToInt32(std::u16string_view text, int32_t& value) {
    int64_t v;
    if (!ParseInteger(text, 32, v)) return false;
    value = static_cast<int32_t>(v);
    return true;
}

bool XmlTextToInt64(std::u16string_view text, int64_t& value) { return ParseInteger(text, 64, value); }

// Keeps the low eight bits of a 32-bit integer, so "256" gives 0 and "-1" gives 255; it fails only
// where XmlTextToInt32 does.
bool XmlTextToByte(std::u16string_view text, uint8_t& value) {
    int32_t v;
    if (!XmlTextToInt32(text, v)) return false;
    value = static_cast<uint8_t>(static_cast<uint32_t>(v) & 0xFF);
    return true;
}

bool XmlTextToFloat(std::u16string_view s, double& value) {
    size_t i = 0;
    while (i < s.size() && s[i] == u' ') ++i;
    // Checked here so that from_chars never sees what the form does not allow ("inf", hex, ...).
    std::string body;
    bool negative = false;
    // from_chars accepts no leading plus, so a plus is dropped here and only a minus reaches body.
    if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) {
        negative = s[i] == u'-';
        ++i;
    }
    if (negative) body += '-';
    size_t intDigits = 0, fracDigits = 0;
    // "123.4" gives 2 and "0.001" gives -3. It is needed only when from_chars reports a value out
    // of range.
    long magnitude = 0;  // decimal exponent of the first significant digit, before the exponent part
    bool significant = false;
    while (i < s.size() && IsDigit(s[i])) {
        if (s[i] != u'0' || significant) {
            if (significant) ++magnitude;
            significant = true;
        }
        body += static_cast<char>(s[i++]);
        ++intDigits;
    }
    if (i < s.size() && s[i] == u'.') {
        body += '.';
        ++i;
        long zeros = 0;
        while (i < s.size() && IsDigit(s[i])) {
            if (!significant) {
                if (s[i] == u'0') {
                    ++zeros;
                } else {
                    significant = true;
                    magnitude = -(zeros + 1);
                }
            }
            body += static_cast<char>(s[i++]);
            ++fracDigits;
        }
    }
    // One digit on either side of the point is enough: ".5" and "5." pass, "." does not.
    if (intDigits + fracDigits == 0) return false;
    long exponent = 0;
    if (i < s.size() && (s[i] == u'e' || s[i] == u'E')) {
        body += 'e';
        ++i;
        bool expNegative = false;
        if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) {
            expNegative = s[i] == u'-';
            body += static_cast<char>(s[i++]);
        }
        size_t expDigits = 0;
        while (i < s.size() && IsDigit(s[i])) {
            // Stops growing once it has seven digits, so a very long exponent cannot overflow it;
            // body still receives every digit.
            if (exponent < 1000000) exponent = exponent * 10 + (s[i] - u'0');
            body += static_cast<char>(s[i++]);
            ++expDigits;
        }
        if (expDigits == 0) return false;
        if (expNegative) exponent = -exponent;
    }
    if (i != s.size()) return false;
    double v = 0;
    auto r = std::from_chars(body.data(), body.data() + body.size(), v);
    // from_chars reports overflow and underflow with the same code, so the estimated exponent
    // decides: "1e-400" gives 0 - 400 and reads as zero, "0.0001e400" gives -4 + 400 and fails.
    if (r.ec == std::errc::result_out_of_range) {
        // Too small to hold reads as zero; too large does not convert.
        if (!significant || magnitude + exponent >= 0) return false;
        v = negative ? -0.0 : 0.0;
    } else if (r.ec != std::errc() || r.ptr != body.data() + body.size()) {
        return false;
    }
    value = v;
    return true;
}

bool XmlTextToDateTime(std::u16string_view text, double& value) {
    // The number that SetChildDateTime writes comes first, so that what it writes always reads back.
    if (XmlTextToFloat(text, value)) return true;
    // Worked out at the first text that needs it and then kept for the life of the process; the
    // current year is asked for on each call.
    static const xml_detail::TDateOrder order = xml_detail::LocaleDateOrder();
    return xml_detail::DateTimeTextToNumber(text, order, platform::NowLocal().year, value);
}

std::u16string XmlBooleanToText(bool value) { return value ? u"True" : u"False"; }

std::u16string XmlIntegerToText(int64_t value) {
    // The longest result, the smallest int64_t, has 20 characters, so to_chars cannot run out of
    // room.
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, value);
    return std::u16string(buf, r.ptr);
}

std::u16string XmlFloatToText(double value) {
    // XmlTextToFloat refuses these three texts, so such values do not read back.
    if (std::isnan(value)) return u"NAN";
    if (std::isinf(value)) return value < 0 ? u"-INF" : u"INF";
    char buf[64];
    // Fifteen significant digits hide binary rounding: 0.1 + 0.2 is written as 0.3. In return, a
    // double that needs 16 or 17 digits reads back slightly changed.
    auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 15);
    std::string s(buf, r.ptr);
    size_t e = s.find('e');
    if (e != std::string::npos) {
        // 1.5e-07 -> 1.5E-7, 1e+20 -> 1E20
        std::string exp = s.substr(e + 1);
        bool negative = exp[0] == '-';
        size_t k = (exp[0] == '+' || exp[0] == '-') ? 1 : 0;
        while (k + 1 < exp.size() && exp[k] == '0') ++k;
        s = s.substr(0, e) + "E" + (negative ? "-" : "") + exp.substr(k);
    }
    return std::u16string(s.begin(), s.end());
}

namespace xml_detail {

// Walks a strftime-style format and collects one letter per date field. "%d.%m.%Y" gives "DMY";
// the separator is the first literal character after the first field.
TDateOrder LocaleDateOrder() {
    std::string fmt = platform::ShortDateFormat();
    std::string order;
    char16_t separator = 0;
    for (size_t i = 0; i < fmt.size(); ++i) {
        if (fmt[i] != '%') {
            if (!separator && !order.empty()) separator = static_cast<unsigned char>(fmt[i]);
            continue;
        }
        if (++i >= fmt.size()) break;
        char c = fmt[i];
        while ((c == '-' || c == '_' || c == '0' || c == 'E' || c == 'O') && i + 1 < fmt.size()) c = fmt[++i];
        switch (c) {
            case 'd': case 'e': order += 'D'; break;
            case 'm': order += 'M'; break;
            case 'y': case 'Y': order += 'Y'; break;
            // These two directives stand for a whole date, so they bring their own separator
            // unless one was already found.
            case 'D': order += "MDY"; if (!separator) separator = u'/'; break;
            case 'F': order += "YMD"; if (!separator) separator = u'-'; break;
            default: break;
        }
    }
    TDateOrder result;
    // Three letters with D, M and Y all among them means each occurs once. A blank cannot separate
    // fields because it parts the date from the time, and a digit would be swallowed by
    // ReadNumber.
    bool complete = order.size() == 3 && order.find('D') != std::string::npos && order.find('M') != std::string::npos &&
                    order.find('Y') != std::string::npos && separator != 0 && separator != u' ' && !IsDigit(separator);
    if (!complete) return result;  // day, month, year with "."
    result.first = order[0];
    result.second = order[1];
    result.third = order[2];
    result.separator = separator;
    return result;
}

bool DateTimeTextToNumber(std::u16string_view s, const TDateOrder& order, int currentYear, double& value) {
    size_t i = 0;
    while (i < s.size() && s[i] == u' ') ++i;
    int parts[3] = {0, 0, 0};
    int digits[3] = {0, 0, 0};
    int count = 0;
    for (;;) {
        // A separator must be followed by another number, so "1.2." fails.
        if (!ReadNumber(s, i, parts[count], digits[count])) return false;
        ++count;
        if (count == 3 || i >= s.size() || s[i] != order.separator) break;
        ++i;
    }
    if (count < 2) return false;
    int day = 0, month = 0, year = currentYear;
    bool yearGiven = false;
    int yearDigits = 0;
    const char fields[3] = {order.first, order.second, order.third};
    int k = 0;
    for (char f : fields) {
        // Skipping Y without advancing k keeps the other fields in step: with the order YMD,
        // "12-31" still gives month 12 and day 31.
        if (count == 2 && f == 'Y') continue;  // a date without its year is in the current year
        if (k >= count) break;
        if (f == 'D') day = parts[k];
        if (f == 'M') month = parts[k];
        if (f == 'Y') {
            year = parts[k];
            yearGiven = true;
            yearDigits = digits[k];
        }
        ++k;
    }
    // Goes by digits typed, not by value. With 2024 as the current year the pivot is 1974: "74"
    // becomes 1974, while "73" becomes 1973, lies below the pivot and moves to 2073.
    if (yearGiven && yearDigits <= 2) {
        // Two-digit years fall within fifty years before now or after it.
        int pivot = currentYear - 50;
        year += pivot / 100 * 100;
        if (year < pivot) year += 100;
    }
    // The month is tested before DaysInMonth runs, which relies on it.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)) return false;
    int hour = 0, minute = 0, second = 0, ms = 0;
    size_t j = i;
    while (j < s.size() && s[j] == u' ') ++j;
    if (j < s.size()) {
        if (j == i) return false;  // the time must stand apart from the date
        i = j;
        int d;
        if (!ReadNumber(s, i, hour, d) || i >= s.size() || s[i] != u':') return false;
        ++i;
        if (!ReadNumber(s, i, minute, d)) return false;
        if (i < s.size() && s[i] == u':') {
            ++i;
            if (!ReadNumber(s, i, second, d)) return false;
            if (i < s.size() && s[i] == u'.') {
                ++i;
                if (!ReadNumber(s, i, ms, d) || d > 3) return false;
                // Scales a fraction to milliseconds: ".5" becomes 500 and ".05" becomes 50.
                for (; d < 3; ++d) ms *= 10;
            }
        }
        while (i < s.size() && s[i] == u' ') ++i;
        if (i + 1 < s.size() && (FoldCase(s[i]) == u'A' || FoldCase(s[i]) == u'P') && FoldCase(s[i + 1]) == u'M') {
            if (hour < 1 || hour > 12) return false;
            bool pm = FoldCase(s[i]) == u'P';
            // The remainder turns 12 into 0, so 12 AM is hour 0 and 12 PM is hour 12.
            hour = hour % 12 + (pm ? 12 : 0);
            i += 2;
            while (i < s.size() && s[i] == u' ') ++i;
        }
        if (i != s.size()) return false;
        if (hour > 23 || minute > 59 || second > 59) return false;
    }
    platform::LocalDateTime date;
    date.year = year;
    date.month = month;
    date.day = day;
    double days = platform::ToDateTimeNumber(date);
    // 18:00 gives 0.75 of a day; on day -1 the result is then -1.75, not -0.25.
    double time = (hour * 3600000.0 + minute * 60000.0 + second * 1000.0 + ms) / 86400000.0;
    // Before 30 December 1899 the time of day counts away from zero.
    value = days < 0 ? days - time : days + time;
    return true;
}

}  // namespace xml_detail
