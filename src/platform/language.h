// The language the user chose for programs' texts.
#pragma once
#include <string_view>

namespace platform {

// True when the user's interface language is English: on POSIX the language of the messages
// locale (LANGUAGE's first entry, else LC_ALL, LC_MESSAGES, LANG: the first that is set; "C" and
// "POSIX" are no choice of a language), on Windows the user's UI language. The program's own texts
// are Russian; only such a user gets the English forms where a text has them.
bool EnglishInterface();

// Whether a locale name of the POSIX form language[_territory][.codeset][@modifier] names English.
bool EnglishLocaleName(std::string_view name);

}  // namespace platform
