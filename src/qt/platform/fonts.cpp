// The font configuration read ahead: fontconfig's FcInit on a thread of its own.
#include "qt/platform/fonts.h"

#include <dlfcn.h>

namespace platform {
namespace {

// fontconfig is the window system's (Qt links it), so it is already in the process when Qt is;
// it is looked up rather than linked, so a system without it simply skips this. FcInit may be
// called from any thread and more than once: a second caller finds the configuration loaded, and
// two loading at the same time only duplicate work, of which one result is kept.
void LoadFontConfiguration() {
    void* lib = ::dlopen("libfontconfig.so.1", RTLD_LAZY | RTLD_LOCAL);
    if (!lib) return;
    using Init = int (*)();
    if (auto init = reinterpret_cast<Init>(::dlsym(lib, "FcInit"))) init();
    // Not closed: the configuration lives in the library, which the window system keeps loaded.
}

}  // namespace

FontWarmUp::FontWarmUp() {
    try {
        thread_ = std::thread(LoadFontConfiguration);
    } catch (...) {
        // Without a thread the window system reads the configuration itself, as it always could.
    }
}

void FontWarmUp::Wait() {
    if (thread_.joinable()) thread_.join();
}

}  // namespace platform
