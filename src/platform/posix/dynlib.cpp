// Dynamic libraries through dlopen, dlsym and dlclose.
#include "platform/dynlib.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cstring>

namespace platform {

LibraryHandle LoadLibrary(const std::string& fileName, int& error) {
    error = 0;
    if (fileName.empty()) {
        error = ErrorFileNotFound;
        return InvalidLibrary;
    }
    void* h = ::dlopen(fileName.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (h) return reinterpret_cast<LibraryHandle>(h);
    const char* msg = ::dlerror();
    if (fileName.find('/') != std::string::npos) {
        struct stat st {};
        error = ::stat(fileName.c_str(), &st) == 0 ? ErrorBadFormat : ErrorFileNotFound;
    } else {
        error = msg && std::strstr(msg, "No such file") ? ErrorFileNotFound : ErrorBadFormat;
    }
    return InvalidLibrary;
}

void* GetProcAddress(LibraryHandle lib, const std::string& name) {
    if (lib == InvalidLibrary) return nullptr;
    return ::dlsym(reinterpret_cast<void*>(lib), name.c_str());
}

bool FreeLibrary(LibraryHandle lib) {
    if (lib == InvalidLibrary) return false;
    return ::dlclose(reinterpret_cast<void*>(lib)) == 0;
}

}  // namespace platform
