// The user's interface language as Windows keeps it.
#include "platform/language.h"

#include <windows.h>

namespace platform {

bool EnglishInterface() { return PRIMARYLANGID(::GetUserDefaultUILanguage()) == LANG_ENGLISH; }

}  // namespace platform
