// Tables of the log vocabulary and the message formatter.
#include "base/unGlobals.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/codepage.h"

// Holds the tables that turn small codes (log groups and types, months, weekdays and others) into
// names, short codes or mask bits, and fills log templates with arguments. FormatLogText walks the
// template once, copying plain text and turning each directive into a piece that is then padded to
// its width. Its helpers share the reading position and the next argument's index by reference, so
// a directive that takes its width from an argument moves both. Tables for the same code are
// parallel: an entry added to one needs its counterpart at the same index in the others.
const char16_t* const LogGroupNames[LogGroupCount] = {
    u"все", u"сеть", u"настройки", u"общее", u"база данных", u"ключ", u"оборудование", u"алгоритм",
    u"система", u"пользователь"};
// Padded with spaces to ten characters each, so that columns line up; a new name has to keep that
// width.
const char* const LogGroupNamesEn[LogGroupCount] = {
    " none     ", " network  ", " setup    ", " general  ", " database ", " key      ", " equipment",
    " algorithm", " system   ", " user     "};
const char* const LogGroupCodes[LogGroupCount] = {"Non", "Net", "Set", "Gen", "DB", "Key", "Equ", "Alg", "Sys", "Usr"};
// Entry 0 has no bit, and entry i above it has 1 << (i - 1): index 8, the system group, gives 128.
// Groups can therefore be joined with | into one mask, to which group 0 adds nothing.
const int32_t LogGroupBits[LogGroupCount] = {0, 1, 2, 4, 8, 16, 32, 64, 128, 256};
const char16_t* const LogTypeNames[LogTypeCount] = {u"неизвестно", u"ошибка", u"предупреждение", u"сообщение"};
const char* const LogTypeNamesEn[LogTypeCount] = {" none  ", " error ", " warn  ", " info  "};
const char* const LogTypeCodes[LogTypeCount] = {"N", "E", "W", "I"};
// Built like the group bits: errors and warnings together make 1 | 2 = 3.
const int32_t LogTypeBits[LogTypeCount] = {0, 1, 2, 4};
const char16_t* const ClientTypeNames[4] = {u"Неизвестно", u"Информация", u"Конфигурирования", u"Рабочий"};

const char* const BooleanNames[2] = {"false", "true"};
const char16_t* const BooleanNamesRu[2] = {u"нет", u"да"};
const char16_t* const WheelPositionNames[4] = {u"левый ближний", u"левый дальний", u"правый дальний", u"правый ближний"};
const char* const WheelPositionCodes[4] = {"LB", "LD", "PD", "PB"};
const char16_t* const OSNames[9] = {u"неизвестно", u"Windows 95", u"Windows 98", u"Windows ME", u"Windows NT3",
                                    u"Windows NT4", u"Windows 2000", u"Windows XP", u"Windows 2003"};
// Slot 0 stands for an unknown month, so a month number from 1 to 12 is the index as it is. A
// tm_mon, which counts from 0, needs one added.
const char16_t* const MonthNamesRu[13] = {u"неизвестен", u"январь", u"февраль", u"март", u"апрель",
                                          u"май", u"июнь", u"июль", u"август", u"сентябрь",
                                          u"октябрь", u"ноябрь", u"декабрь"};
const char* const MonthNamesEn[13] = {"none", "January", "February", "March", "April", "May", "June",
                                      "July", "August", "September", "October", "November", "December"};
// The week starts with Sunday at 1, slot 0 being the unknown day; a tm_wday, where Sunday is 0,
// needs one added.
const char16_t* const WeekDayNamesRu[8] = {u"неизвестно", u"воскресенье", u"понедельник", u"вторник",
                                           u"среда", u"четверг", u"пятница", u"суббота"};
const char* const WeekDayNamesEn[8] = {"none", "Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
const char* const BooleanTexts[2] = {"False", "True"};
const char* const FileMatchDescriptionsEn[4] = {
    "No actual file matches the file name.", "A single file matches the file name.",
    "No file matches the file name, but a single match can be found by ignoring differences in case.",
    "No file matches the file name, but two or more matches can be found by ignoring differences in case."};
const char16_t* const FileMatchDescriptionsRu[4] = {
    u"Никакой фактический файл не соответствует имени файла.", u"Единый файл соответствует имени файла.",
    u"Никакой файл не соответствует имени файла, но файл может быть найден если принебрегать регистром букв.",
    u"Никакой файл не соответствует имени файла, но два или больше файл могут быть найден если принебрегать регистром букв."};

namespace {

// Widths and precisions above this make a directive malformed: no sane format needs more, and a
// format from outside must not be able to ask for gigabytes of padding.
constexpr int kMaxWidth = 4096;
// Significant digits the floating-point directives can give.
constexpr int kMaxFloatDigits = 18;

// Reads an index, width or precision at `i`, either as digits or as "*", which takes the value
// from the next argument. True with `present` false means that no number stands here, which is no
// error; false means a malformed directive. `i` and `argIndex` may have moved by then, so a caller
// that tries again must restore them.
bool ReadCount(std::string_view f, size_t& i, const TArgs& args, size_t& argIndex, int& value, bool& present) {
    present = false;
    if (i < f.size() && f[i] == '*') {
        ++i;
        if (argIndex >= args.size()) return false;
        const TVarRec& a = args[argIndex++];
        if (a.index() == vkInteger)
            value = std::get<int32_t>(a);
        else if (a.index() == vkInt64) {
            int64_t v = std::get<int64_t>(a);
            // Checked before narrowing: 4294967301 cut to 32 bits would typically become 5 and
            // pass for a sane width.
            if (v > kMaxWidth || v < -kMaxWidth) return false;
            value = static_cast<int>(v);
        } else {
            return false;
        }
        if (value > kMaxWidth || value < -kMaxWidth) return false;
        present = true;
        return true;
    }
    if (i < f.size() && f[i] >= '0' && f[i] <= '9') {
        long v = 0;
        while (i < f.size() && f[i] >= '0' && f[i] <= '9') {
            v = v * 10 + (f[i] - '0');
            // Checked after each digit, so `v` never exceeds 40969 and a long run of digits cannot
            // overflow it.
            if (v > kMaxWidth) return false;
            ++i;
        }
        value = static_cast<int>(v);
        present = true;
    }
    return true;
}

// Widens both integer kinds to 64 bits and notes in `wide` which one it was, since the widened
// value no longer tells. Another kind of argument gives false and leaves `v` and `wide` unset.
bool IntegerArg(const TVarRec& a, int64_t& v, bool& wide) {
    if (a.index() == vkInteger) {
        v = std::get<int32_t>(a);
        wide = false;
        return true;
    }
    if (a.index() == vkInt64) {
        v = std::get<int64_t>(a);
        wide = true;
        return true;
    }
    return false;
}

void AppendDigits(std::string& s, uint64_t v, unsigned base) {
    // Digits come out lowest first, so they are collected here and appended in reverse. 32 places
    // are enough for the bases used, 10 (at most 20 digits) and 16 (at most 16); base 2 would need
    // 64.
    char buf[32];
    int n = 0;
    do {
        unsigned d = static_cast<unsigned>(v % base);
        buf[n++] = static_cast<char>(d < 10 ? '0' + d : 'A' + d - 10);
        v /= base;
    } while (v != 0);
    while (n > 0) s += buf[--n];
}

std::string ZeroPad(std::string digits, int prec) {
    // A precision of -1 (none given) or 0 leaves the digits alone; "2A" with 4 becomes "002A". The
    // digits must carry no sign, or the zeros would land before it.
    if (prec > 0 && static_cast<int>(digits.size()) < prec) digits.insert(0, static_cast<size_t>(prec) - digits.size(), '0');
    return digits;
}

std::string Grouped(const std::string& fixed) {
    // fixed: optional '-', digits, optional '.' fraction
    size_t start = fixed[0] == '-' ? 1 : 0;
    // Relies on "." as the decimal point, which main secures by setting LC_NUMERIC to "C". With a
    // decimal comma the search would fail and the fraction would be grouped too.
    size_t dot = fixed.find('.');
    size_t end = dot == std::string::npos ? fixed.size() : dot;
    std::string out = fixed.substr(0, start);
    for (size_t k = start; k < end; ++k) {
        out += fixed[k];
        // A comma follows a digit when the whole digits still to come are a non-zero multiple of
        // three. In -1234567.89 six are left after the 1 and three after the 4, giving
        // -1,234,567.89.
        size_t left = end - k - 1;
        if (left > 0 && left % 3 == 0) out += ',';
    }
    out += fixed.substr(end);
    return out;
}

std::string FormatFloat(char type, double v, int prec) {
    char buf[kMaxWidth + 400];
    switch (type) {
        case 'e': {
            // The precision counts significant digits while snprintf's counts decimals, hence the
            // `digits - 1` below. With precision 3, 1500 is printed as 1.50E+03 and leaves as
            // 1.50E+003.
            int digits = prec < 0 ? 15 : (prec == 0 ? 1 : std::min(prec, kMaxFloatDigits));
            std::snprintf(buf, sizeof buf, "%.*E", digits - 1, v);
            // Exponent with at least three digits: 1.5E+003.
            std::string s = buf;
            size_t e = s.find('E');
            // INF and NAN contain no "E" and pass unchanged.
            if (e != std::string::npos && e + 2 <= s.size()) {
                std::string exp = s.substr(e + 2);
                while (exp.size() < 3) exp.insert(0, 1, '0');
                s = s.substr(0, e + 2) + exp;
            }
            return s;
        }
        case 'f':
        case 'n':
        case 'm': {
            // Here the precision counts decimals, two when none is given. "n" and "m" differ from
            // "f" by the grouping commas alone.
            int decimals = prec < 0 ? 2 : std::min(prec, kMaxFloatDigits);
            std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
            return type == 'f' ? std::string(buf) : Grouped(buf);
        }
        default: {  // 'g'
            int digits = prec < 0 ? 15 : (prec == 0 ? 1 : std::min(prec, kMaxFloatDigits));
            std::snprintf(buf, sizeof buf, "%.*G", digits, v);
            std::string s = buf;
            size_t e = s.find('E');
            if (e != std::string::npos && e + 1 < s.size()) {
                // 1.5E+20 -> 1.5E20, 1E-07 -> 1E-7
                std::string mant = s.substr(0, e);
                std::string exp = s.substr(e + 1);
                bool neg = exp[0] == '-';
                // Starts past the sign; the loop then stops before the last character, so at least
                // one exponent digit remains.
                size_t k = (exp[0] == '+' || exp[0] == '-') ? 1 : 0;
                while (k + 1 < exp.size() && exp[k] == '0') ++k;
                s = mant + "E" + (neg ? "-" : "") + exp.substr(k);
            }
            return s;
        }
    }
}

}  // namespace

// A directive is "%", then optionally an index with ":", "-", a width and "." with a precision,
// then the type letter. False means a malformed template or an argument that is missing or of the
// wrong kind; `out` then holds the part built so far. Arguments left over are no error. `f` must
// not view `out`, which is cleared first.
bool FormatLogText(std::string_view f, const TArgs& args, std::string& out) {
    out.clear();
    out.reserve(f.size() + 16);
    size_t argIndex = 0;
    size_t i = 0;
    while (i < f.size()) {
        size_t pct = f.find('%', i);
        if (pct == std::string_view::npos) {
            out.append(f.substr(i));
            break;
        }
        out.append(f.substr(i, pct - i));
        i = pct + 1;
        if (i >= f.size()) return false;  // a format ending in "%"
        if (f[i] == '%') {
            out += '%';
            ++i;
            continue;
        }
        // [index ":"]
        {
            // Digits here may be an index or a width, and the ":" after them decides. For "%10d"
            // there is none, so the position goes back and 10 is read again as the width. The
            // argument index goes back too, since a "*" has used one up.
            size_t save = i;
            size_t saveArg = argIndex;
            int idx = 0;
            bool present = false;
            if (!ReadCount(f, i, args, argIndex, idx, present)) {
                // maybe it was a width after all; retried below
                i = save;
                argIndex = saveArg;
            } else if (present && i < f.size() && f[i] == ':') {
                if (idx < 0) return false;
                // Indexes count from 0, and later directives go on from here: "%1:s %s" takes the
                // second and third arguments. An index past the end is caught where the argument
                // is fetched.
                argIndex = static_cast<size_t>(idx);
                ++i;
            } else {
                i = save;
                argIndex = saveArg;
            }
        }
        bool left = false;
        if (i < f.size() && f[i] == '-') {
            left = true;
            ++i;
        }
        int width = 0;
        bool hasWidth = false;
        if (!ReadCount(f, i, args, argIndex, width, hasWidth)) return false;
        // Comes from a "*" argument, as a written "-" was consumed above: -8 means width 8,
        // aligned left. The bound in ReadCount keeps the negation from overflowing.
        if (width < 0) {
            left = true;
            width = -width;
        }
        int prec = -1;
        if (i < f.size() && f[i] == '.') {
            ++i;
            bool hasPrec = false;
            int p = 0;
            if (!ReadCount(f, i, args, argIndex, p, hasPrec)) return false;
            // A "." with no number means 0, so "%.s" gives an empty text, while a negative "*"
            // value counts as no precision at all.
            prec = hasPrec ? (p < 0 ? -1 : p) : 0;
        }
        if (i >= f.size()) return false;
        char type = f[i++];
        // Type letters work in either case; "%x" and "%X" both give capital hex digits.
        if (type >= 'A' && type <= 'Z') type = static_cast<char>(type - 'A' + 'a');
        // Tested after width and precision, which may have taken arguments of their own.
        if (argIndex >= args.size()) return false;
        const TVarRec& a = args[argIndex++];
        std::string piece;
        switch (type) {
            case 'd': {
                int64_t v;
                bool wide;
                if (!IntegerArg(a, v, wide)) return false;
                // Built in place: this is the directive of nearly every log line.
                if (v < 0) piece += '-';
                const size_t start = piece.size();
                // Negated as unsigned, because the smallest int64_t has no positive counterpart;
                // this way it still gives 9223372036854775808.
                AppendDigits(piece, v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v), 10);
                const size_t count = piece.size() - start;
                // The zeros go in after the sign, which is not counted: "%.5d" turns -42 into
                // -00042.
                if (prec > 0 && count < static_cast<size_t>(prec)) piece.insert(start, static_cast<size_t>(prec) - count, '0');
                break;
            }
            case 'u':
            case 'x': {
                int64_t v;
                bool wide;
                if (!IntegerArg(a, v, wide)) return false;
                // Undoes the sign extension of a 32-bit argument: -1 prints as FFFFFFFF in hex,
                // and as sixteen F's when it came as 64 bits.
                uint64_t u = wide ? static_cast<uint64_t>(v) : static_cast<uint64_t>(static_cast<uint32_t>(v));
                std::string digits;
                AppendDigits(digits, u, type == 'x' ? 16 : 10);
                piece = ZeroPad(digits, prec);
                break;
            }
            case 'e':
            case 'f':
            case 'g':
            case 'n':
            case 'm': {
                // Integers are not converted: "%f" with an integer argument fails the whole text.
                if (a.index() != vkDouble) return false;
                piece = FormatFloat(type, std::get<double>(a), prec);
                break;
            }
            case 'p': {
                if (a.index() != vkPointer) return false;
                std::string digits;
                AppendDigits(digits, reinterpret_cast<uintptr_t>(std::get<const void*>(a)), 16);
                // Padded to the pointer's full size, 16 digits where pointers have 8 bytes; a
                // precision in the template has no effect.
                piece = ZeroPad(digits, static_cast<int>(sizeof(void*) * 2));
                break;
            }
            case 's': {
                if (a.index() == vkString)
                    piece = std::get<std::string>(a);
                else if (a.index() == vkWideString)
                    piece = platform::ToAnsi(std::get<std::u16string>(a));
                else if (a.index() == vkChar)
                    piece = std::string(1, std::get<char>(a));
                else
                    return false;
                // Counts bytes of the 8-bit text, after a wide argument has been converted.
                if (prec >= 0 && piece.size() > static_cast<size_t>(prec)) piece.resize(static_cast<size_t>(prec));
                break;
            }
            default:
                return false;
        }
        // The width is a minimum and never cuts. It fills with spaces even when written with a
        // leading zero: 42 gives "   42" for "%05d" and "00042" for "%.5d".
        if (hasWidth && piece.size() < static_cast<size_t>(width)) {
            size_t pad = static_cast<size_t>(width) - piece.size();
            if (left)
                piece.append(pad, ' ');
            else
                piece.insert(0, pad, ' ');
        }
        out += piece;
    }
    return true;
}
