// The registry of the automation transport.
#include "platform/automation.h"

#include <exception>

#include "platform/hook.h"

namespace platform {
namespace {
// The hook is a local static, built on first use, so a factory may be installed even while other
// files' static objects are being constructed.
Hook<AutomationFactory::result_type(const std::string&, std::string&)>& Installed() {
    static Hook<AutomationFactory::result_type(const std::string&, std::string&)> hook;
    return hook;
}
}  // namespace

void SetAutomationFactory(AutomationFactory factory) { Installed().Set(std::move(factory)); }

std::unique_ptr<AutomationObject> CreateAutomationObject(const std::string& progId, std::string* error) {
    std::string reason;
    std::unique_ptr<AutomationObject> object;
    try {
        // Creation may wait for the peer; other threads create objects meanwhile.
        AutomationFactory factory = Installed().Get();
        if (factory)
            object = factory(progId, reason);
        else
            object = CreatePlatformAutomationObject(progId, reason);
        // A factory may return null and leave the reason empty; the caller still gets a text to
        // show.
        if (!object && reason.empty()) reason = "the automation object could not be created";
    } catch (const std::exception& e) {
        object.reset();
        reason = e.what();
    } catch (...) {
        object.reset();
        reason = "the automation object could not be created";
    }
    // Success clears the caller's string, so neither an old message nor a reason left by the
    // factory accompanies a live object.
    if (error) *error = object ? std::string() : reason;
    return object;
}

}  // namespace platform
