// Windows are found by class only through the windowing layer's hook.
#include "platform/activation.h"

namespace platform {

bool SystemBringWindowToFront(const std::string&) { return false; }

}  // namespace platform
