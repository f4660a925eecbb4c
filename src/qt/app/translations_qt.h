// Qt's own texts (the buttons and labels of its dialogs) in the program's language.
#pragma once
#include <memory>

class QTranslator;

namespace platform {

// Installs Qt's Russian translations ("qtbase_ru" from Qt's translations folder) into the
// application: the program is Russian whatever the user's locale. Null, with nothing installed,
// when the system has no such file (Debian's qt6-translations-l10n is only recommended); the
// dialogs then stay English. Needs an application object; remove the translator before it goes.
std::unique_ptr<QTranslator> LoadQtTranslations();

}  // namespace platform
