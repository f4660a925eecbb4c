// The window-activation hook registry.
#include "platform/activation.h"

#include <mutex>

namespace platform {
namespace {
std::mutex g_mutex;
ActivationHook g_hook;
}  // namespace

void SetActivationHook(ActivationHook hook) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_hook = std::move(hook);
}

bool BringWindowToFront(const std::string& className) {
    ActivationHook hook;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        hook = g_hook;
    }
    try {
        return hook ? hook(className) : false;
    } catch (...) {
        return false;
    }
}

}  // namespace platform
