// No component platform here: nothing to start.
#include "platform/com.h"

namespace platform {
void CoInitializeThread() {}
}  // namespace platform
