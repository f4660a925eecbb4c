// The short date format from the environment's LC_TIME locale.
#include "platform/datefmt.h"

#include <langinfo.h>
#include <locale.h>

namespace platform {

std::string ShortDateFormat() {
    locale_t loc = ::newlocale(LC_TIME_MASK, "", static_cast<locale_t>(0));
    if (loc == static_cast<locale_t>(0)) return "%d.%m.%Y";
    const char* fmt = ::nl_langinfo_l(D_FMT, loc);
    std::string result = fmt && *fmt ? fmt : "%d.%m.%Y";
    ::freelocale(loc);
    return result;
}

}  // namespace platform
