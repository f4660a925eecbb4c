// Whether a windowing display can be reached, checked before any window system is started.
#pragma once

namespace platform {
// True when QT_QPA_PLATFORM names a platform, a Wayland display is set, or DISPLAY names an X
// server whose local socket accepts a connection (a remote DISPLAY is taken on trust).
bool DisplayAvailable();
}  // namespace platform
