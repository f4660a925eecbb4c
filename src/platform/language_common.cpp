// What every system reads alike in a locale name.
#include "platform/language.h"

namespace platform {

bool EnglishLocaleName(std::string_view name) {
    const size_t end = name.find_first_of("_.@-");
    const std::string_view language = name.substr(0, end);
    return language == "en";
}

}  // namespace platform
