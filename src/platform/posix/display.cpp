// Whether a windowing display can be reached.
#include "platform/display.h"

#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <string>

namespace platform {
namespace {

bool ConnectUnix(const std::string& path, bool abstract) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    size_t off = abstract ? 1 : 0;
    // The >= leaves a byte for the closing zero of a file name; longer names are refused, not cut.
    if (path.size() + off >= sizeof addr.sun_path) {
        ::close(fd);
        return false;
    }
    std::memcpy(addr.sun_path + off, path.data(), path.size());
    // An abstract name's length is part of the name, so no closing zero is counted:
    // "/tmp/.X11-unix/X0" adds 1 + 17 there and 17 + 1 as a file.
    socklen_t len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + off + path.size() + (abstract ? 0 : 1));
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), len) == 0;
    ::close(fd);
    return ok;
}

}  // namespace

bool DisplayAvailable() {
    const char* qpa = ::getenv("QT_QPA_PLATFORM");
    if (qpa && *qpa) return true;
    const char* wl = ::getenv("WAYLAND_DISPLAY");
    if (wl && *wl) return true;
    const char* d = ::getenv("DISPLAY");
    if (!d || !*d) return false;
    std::string disp = d;
    // Erases four characters to keep the colon: "unix:0" becomes ":0".
    if (disp.rfind("unix:", 0) == 0) disp.erase(0, 4);
    if (disp.empty() || disp[0] != ':') return true;  // host:n, reached over the network
    std::string num = disp.substr(1);
    // The socket belongs to the display, not the screen, so ":0.1" leads to X0.
    num = num.substr(0, num.find('.'));
    if (num.empty()) return false;
    const std::string path = "/tmp/.X11-unix/X" + num;
    // A server may listen on either kind of socket, so one answer is enough.
    return ConnectUnix(path, false) || ConnectUnix(path, true);
}

}  // namespace platform
