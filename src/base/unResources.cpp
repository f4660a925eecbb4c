// The program's string table.
#include "base/unResources.h"

// Maps a resource number to its message with one switch over string literals, so the returned view
// stays valid for the whole run and the caller frees nothing.
std::u16string_view LoadResString(int id) {
    switch (id) {
        case resObjectInitialized: return u"Объект \"%s\" инициализирован";
        case resObjectInitializing: return u"Инициализация обекта \"%s\"";
        case resAlreadyFinalized: return u"Уже финализировано";
        case resFinalized: return u"Финализировано";
        case resFinalizing: return u"Финализация библиотеки Handle=%d";
        case resAlreadyInitialized: return u"Уже инициализировано <%s.%s>";
        // Arguments must follow the order of the directives: two integers, then two strings.
        case resInitError: return u"Ошибка при инициализации. Не правильное значение Handle=%d Error=%d <%s.%s>";
        case resInitialized: return u"Инициализировано <%s.%s>";
        case resLibraryInitializing: return u"Инициализация библиотеки \"%s\" <%s.%s>";
        case resAlreadyRunning: return u"Программа 'ZE_DaDadi' уже запущенна!";
        default: return {};
    }
}
