// The program's string table: the Russian message texts 65237 to 65246.
#pragma once
#include <string_view>

enum TResStringId : int {
    resObjectInitialized = 65237,   // "Объект "%s" инициализирован"
    resObjectInitializing = 65238,  // "Инициализация обекта "%s""
    resAlreadyFinalized = 65239,
    resFinalized = 65240,
    resFinalizing = 65241,
    resAlreadyInitialized = 65242,
    resInitError = 65243,
    resInitialized = 65244,
    resLibraryInitializing = 65245,
    resAlreadyRunning = 65246,
};

// The text of a string resource; empty for an unknown number.
std::u16string_view LoadResString(int id);
