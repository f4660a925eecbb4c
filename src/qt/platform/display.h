// Whether a windowing display can be reached, checked before any window system is started.
#pragma once
#include <string>

namespace platform {
// True when one of the window systems Qt would try (QT_QPA_PLATFORM, a list separated by ";", or
// else Wayland in a Wayland session, then X) can be used: an X server that completes the
// connection handshake, a Wayland socket that accepts a connection, or a platform that needs no
// display (offscreen, minimal, vnc) or drives the hardware itself (linuxfb, eglfs, ...). A
// platform name Qt does not ship is not available. When none is, `why` (when given) says why.
bool DisplayAvailable(std::string* why = nullptr);
}  // namespace platform
