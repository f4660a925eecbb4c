// Dynamic libraries: load by file name, resolve entry points by name, unload.
#pragma once
#include <cstdint>
#include <string>

namespace platform {

using LibraryHandle = uintptr_t;   // 0: not loaded
constexpr LibraryHandle InvalidLibrary = 0;

// Error codes reported for a failed load.
constexpr int ErrorFileNotFound = 2;
constexpr int ErrorBadFormat = 8;

// Loads the library; on failure returns InvalidLibrary and sets `error` (2: no such file,
// 8: the file exists but cannot be loaded, as anything that is not a regular file) and `reason`
// (when given) to the loader's own words. A bare name is searched the system's usual way.
LibraryHandle OpenLibrary(const std::string& fileName, int& error, std::string* reason = nullptr);
void* FindSymbol(LibraryHandle lib, const std::string& name);
bool CloseLibrary(LibraryHandle lib);

}  // namespace platform
