// Start-up of the component platform for a thread. Nothing needs starting here.
#pragma once

namespace platform {
inline void CoInitializeThread() {}
}  // namespace platform
