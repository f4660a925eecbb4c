// No automation transport of the platform's own here: the Qt layer installs one.
#include "platform/automation.h"

namespace platform {

std::unique_ptr<AutomationObject> CreatePlatformAutomationObject(const std::string&, std::string& error) {
    error = "no automation transport installed";
    return nullptr;
}

}  // namespace platform
