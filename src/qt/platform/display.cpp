// Whether a windowing display can be reached.
#include "qt/platform/display.h"

#include <dlfcn.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

namespace platform {
namespace {

bool ConnectUnix(const std::string& path) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof addr.sun_path) {
        ::close(fd);
        return false;
    }
    std::memcpy(addr.sun_path, path.data(), path.size());
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}

std::string Env(const char* name) {
    const char* v = ::getenv(name);
    return v ? v : "";
}

// Connects to the X server the way Qt's xcb platform does, through libxcb, so that a name that
// points nowhere, a port without an X server behind it and a server that refuses us all count
// as no display. Without libxcb Qt's xcb platform cannot load either.
bool XServerAnswers(std::string& why) {
    const std::string display = Env("DISPLAY");
    if (display.empty()) {
        why = "DISPLAY is not set";
        return false;
    }
    void* lib = ::dlopen("libxcb.so.1", RTLD_LAZY | RTLD_LOCAL);
    if (!lib) {
        why = "the X client library libxcb.so.1 is missing";
        return false;
    }
    using Connect = void* (*)(const char*, int*);
    using HasError = int (*)(void*);
    using Disconnect = void (*)(void*);
    auto connect = reinterpret_cast<Connect>(::dlsym(lib, "xcb_connect"));
    auto hasError = reinterpret_cast<HasError>(::dlsym(lib, "xcb_connection_has_error"));
    auto disconnect = reinterpret_cast<Disconnect>(::dlsym(lib, "xcb_disconnect"));
    bool ok = false;
    if (connect && hasError && disconnect) {
        // Even a failed connection is an object of its own that must be given back.
        if (void* c = connect(display.c_str(), nullptr)) {
            ok = hasError(c) == 0;
            disconnect(c);
        }
    }
    ::dlclose(lib);
    if (!ok) why = "the X display \"" + display + "\" does not answer";
    return ok;
}

bool WaylandAnswers(std::string& why) {
    std::string socket = Env("WAYLAND_DISPLAY");
    if (socket.empty()) socket = "wayland-0";
    if (socket[0] != '/') {
        const std::string runtime = Env("XDG_RUNTIME_DIR");
        if (runtime.empty()) {
            why = "no Wayland socket: XDG_RUNTIME_DIR is not set";
            return false;
        }
        socket = runtime + "/" + socket;
    }
    if (ConnectUnix(socket)) return true;
    why = "the Wayland display " + socket + " does not answer";
    return false;
}

// One entry of QT_QPA_PLATFORM: a platform name, possibly followed by ":" and its options.
bool PlatformAvailable(const std::string& entry, std::string& why) {
    const std::string name = entry.substr(0, entry.find(':'));
    if (name == "xcb") return XServerAnswers(why);
    if (name.rfind("wayland", 0) == 0) return WaylandAnswers(why);
    // These need no display, or open the graphics hardware themselves; chosen on purpose, they
    // are left to Qt.
    for (const char* known : {"offscreen", "minimal", "vnc", "linuxfb", "eglfs", "minimalegl", "vkkhrdisplay"})
        if (name == known) return true;
    why = "there is no window system \"" + name + "\"";
    return false;
}

}  // namespace

bool DisplayAvailable(std::string* why) {
    // The platforms Qt tries, in its order: the list it is told to use, or else Wayland in a
    // Wayland session, then X.
    std::vector<std::string> platforms;
    const std::string forced = Env("QT_QPA_PLATFORM");
    if (!forced.empty()) {
        for (size_t start = 0; start <= forced.size();) {
            size_t end = forced.find(';', start);
            if (end == std::string::npos) end = forced.size();
            if (end > start) platforms.push_back(forced.substr(start, end - start));
            start = end + 1;
        }
    } else {
        if (Env("XDG_SESSION_TYPE") == "wayland") platforms.push_back("wayland");
        platforms.push_back("xcb");
    }
    std::string reasons;
    for (const std::string& platform : platforms) {
        std::string reason;
        if (PlatformAvailable(platform, reason)) return true;
        reasons += (reasons.empty() ? "" : "; ") + reason;
    }
    if (why) *why = reasons.empty() ? "no window system is named" : reasons;
    return false;
}

}  // namespace platform
