// Dynamic libraries through LoadLibraryW, GetProcAddress and FreeLibrary.
#include "platform/dynlib.h"

#include <windows.h>

#include "platform/win32/wide.h"

namespace platform {

// GetLastError's ERROR_FILE_NOT_FOUND, ERROR_MOD_NOT_FOUND and ERROR_BAD_EXE_FORMAT.
const int ErrorFileNotFound = ERROR_FILE_NOT_FOUND;
const int ErrorModuleNotFound = ERROR_MOD_NOT_FOUND;
const int ErrorBadFormat = ERROR_BAD_EXE_FORMAT;

LibraryHandle OpenLibrary(const std::string& fileName, int& error, std::string* reason) {
    error = 0;
    if (reason) reason->clear();
    if (fileName.empty()) {
        error = ErrorFileNotFound;
        if (reason) *reason = "no file name";
        return InvalidLibrary;
    }
    // A "?" from a name the code page could not spell: the file it stood for cannot be named, and
    // the system would only say the name is bad, or that no such module exists.
    if (win32::SpelledWithLoss(fileName)) {
        error = ERROR_INVALID_NAME;
        if (reason) *reason = win32::LossyPathReason();
        return InvalidLibrary;
    }
    // No "cannot find the library" box from the system: the caller reports the failure.
    DWORD oldMode = 0;
    const bool modeSet = ::SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &oldMode) != 0;
    HMODULE h = ::LoadLibraryW(win32::Widen(fileName).c_str());
    const DWORD code = h ? 0 : ::GetLastError();
    if (modeSet) ::SetThreadErrorMode(oldMode, nullptr);
    if (h) return reinterpret_cast<LibraryHandle>(h);
    error = static_cast<int>(code);
    if (reason) *reason = win32::SystemMessage(code);
    return InvalidLibrary;
}

void* FindSymbol(LibraryHandle lib, const std::string& name) {
    if (lib == InvalidLibrary) return nullptr;
    return reinterpret_cast<void*>(::GetProcAddress(reinterpret_cast<HMODULE>(lib), name.c_str()));
}

bool CloseLibrary(LibraryHandle lib) {
    if (lib == InvalidLibrary) return false;
    return ::FreeLibrary(reinterpret_cast<HMODULE>(lib)) != 0;
}

}  // namespace platform
