// The short date format of the user's locale, in the strftime spelling the core reads.
#include "platform/datefmt.h"

#include <windows.h>

namespace platform {

std::string ShortDateFormat() {
    wchar_t picture[80] = {};
    if (::GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SSHORTDATE, picture, 80) <= 0) return "%d.%m.%Y";
    // The locale's picture ("dd.MM.yyyy", "M/d/yyyy"): runs of d, M and y are the fields, text in
    // single quotes and every other character is literal.
    std::string result;
    const std::wstring p = picture;
    for (size_t i = 0; i < p.size();) {
        const wchar_t c = p[i];
        size_t run = 1;
        while (i + run < p.size() && p[i + run] == c) ++run;
        if (c == L'd' && run <= 2) {
            result += "%d";
        } else if (c == L'd') {
            // A day name; it has no place in the order of the numbers.
        } else if (c == L'M' && run <= 2) {
            result += "%m";
        } else if (c == L'M') {
            result += "%b";
        } else if (c == L'y') {
            result += run <= 2 ? "%y" : "%Y";
        } else if (c == L'\'') {
            const size_t end = p.find(L'\'', i + 1);
            for (size_t k = i + 1; k < (end == std::wstring::npos ? p.size() : end); ++k)
                if (p[k] < 0x80) result += static_cast<char>(p[k]);
            i = end == std::wstring::npos ? p.size() : end + 1;
            continue;
        } else if (c == L'%') {
            result.append(run * 2, '%');
        } else {
            for (size_t k = 0; k < run; ++k)
                if (c < 0x80) result += static_cast<char>(c);
        }
        i += run;
    }
    return result.empty() ? "%d.%m.%Y" : result;
}

}  // namespace platform
