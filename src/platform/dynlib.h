// Dynamic libraries: load by file name, resolve entry points by name, unload.
#pragma once
#include <cstdint>
#include <string>

namespace platform {

using LibraryHandle = uintptr_t;   // 0: not loaded
constexpr LibraryHandle InvalidLibrary = 0;

// Error codes reported for a failed load, each system's own, set by its implementation. On
// Windows those of GetLastError: ERROR_FILE_NOT_FOUND (2), ERROR_MOD_NOT_FOUND (126: the file, or
// a library it needs, is missing) and ERROR_BAD_EXE_FORMAT (193); others are passed on as they
// come. Elsewhere 2 for a missing file (ErrorModuleNotFound is the same code) and 8 for one that
// cannot be loaded.
extern const int ErrorFileNotFound;
extern const int ErrorModuleNotFound;
extern const int ErrorBadFormat;

// Loads the library; on failure returns InvalidLibrary and sets `error` (2: no such file,
// 8: the file exists but cannot be loaded, as anything that is not a regular file; on Windows
// whatever the system's loader reports, and ERROR_INVALID_NAME, unloaded, for a path with a "?",
// which stands for a character the code page cannot spell) and `reason` (when given) to the
// loader's own words. A bare name is searched the system's usual way.
LibraryHandle OpenLibrary(const std::string& fileName, int& error, std::string* reason = nullptr);
void* FindSymbol(LibraryHandle lib, const std::string& name);
bool CloseLibrary(LibraryHandle lib);

}  // namespace platform
