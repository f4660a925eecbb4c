// The user's interface language from the environment, in the order gettext reads it.
#include "platform/language.h"

#include <stdlib.h>

#include <string>

namespace platform {

bool EnglishInterface() {
    const auto value = [](const char* variable) -> std::string {
        const char* text = ::getenv(variable);
        return text ? text : "";
    };
    // The locale messages are read in: the first of these that is set.
    std::string locale;
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"})
        if (locale = value(variable); !locale.empty()) break;
    // LANGUAGE, a list of preferences, counts only where a locale is chosen at all.
    const bool plainC = locale == "C" || locale == "POSIX" || locale.rfind("C.", 0) == 0;
    if (!locale.empty() && !plainC) {
        const std::string preferred = value("LANGUAGE");
        const std::string first = preferred.substr(0, preferred.find(':'));
        if (!first.empty()) return EnglishLocaleName(first);
    }
    return EnglishLocaleName(locale);
}

}  // namespace platform
