// Qt's own texts in the program's language.
#include "qt/app/translations_qt.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QString>
#include <QTranslator>

namespace platform {

std::unique_ptr<QTranslator> LoadQtTranslations() {
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(QStringLiteral("qtbase_ru"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return nullptr;
    // Installing does not transfer ownership: the application keeps a bare pointer, so the caller
    // must hold the returned object for as long as its texts are needed.
    if (!QCoreApplication::installTranslator(translator.get())) return nullptr;
    return translator;
}

}  // namespace platform
