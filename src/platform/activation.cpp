// The window-activation hook registry.
#include "platform/activation.h"

#include "platform/hook.h"

namespace platform {
namespace {
// Keeps one replaceable hook for bringing a window to the front, created on first use, and falls
// back to the system's own way when none is set.
Hook<bool(const std::string&)>& Installed() {
    static Hook<bool(const std::string&)> hook;
    return hook;
}
}  // namespace

void SetActivationHook(ActivationHook hook) { Installed().Set(std::move(hook)); }

bool BringWindowToFront(const std::string& className) {
    ActivationHook hook = Installed().Get();
    try {
        return hook ? hook(className) : SystemBringWindowToFront(className);
    } catch (...) {
        // Whatever the hook or the system call raises becomes a plain false.
        return false;
    }
}

}  // namespace platform
