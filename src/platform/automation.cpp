// The registry of the automation transport.
#include "platform/automation.h"

#include <exception>
#include <mutex>

namespace platform {
namespace {
std::mutex g_mutex;
AutomationFactory g_factory;
}  // namespace

void SetAutomationFactory(AutomationFactory factory) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_factory = std::move(factory);
}

std::unique_ptr<AutomationObject> CreateAutomationObject(const std::string& progId, std::string* error) {
    std::string reason;
    std::unique_ptr<AutomationObject> object;
    try {
        AutomationFactory factory;
        {
            // The factory runs unlocked: creation may wait for the peer, and other threads must
            // be able to create objects meanwhile.
            std::lock_guard<std::mutex> lock(g_mutex);
            factory = g_factory;
        }
        if (!factory)
            reason = "no automation transport installed";
        else
            object = factory(progId, reason);
        if (!object && reason.empty()) reason = "the automation object could not be created";
    } catch (const std::exception& e) {
        object.reset();
        reason = e.what();
    } catch (...) {
        object.reset();
        reason = "the automation object could not be created";
    }
    if (error) *error = object ? std::string() : reason;
    return object;
}

}  // namespace platform
