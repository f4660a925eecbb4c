// The user's short date format, as the locale gives it.
#pragma once
#include <string>

namespace platform {

// The strftime-style short date format of the user's locale ("%d.%m.%Y" under ru_RU,
// "%m/%d/%y" under C); "%d.%m.%Y" when the locale cannot be opened.
std::string ShortDateFormat();

}  // namespace platform
