// Whether a window system can be reached, asked before Qt starts one.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

#include "qt/platform/display.h"
#include "test_support.h"

namespace {

// A TCP listener on 127.0.0.1 that takes connections and hangs up at once, as a port that
// answers but holds no X server does.
class HangUpListener {
public:
    HangUpListener() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), len) != 0 || ::listen(fd_, 4) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
            return;
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread([this] {
            while (!stop_) {
                int c = ::accept(fd_, nullptr, nullptr);
                if (c >= 0) ::close(c);
            }
        });
    }
    ~HangUpListener() {
        stop_ = true;
        ::shutdown(fd_, SHUT_RDWR);
        if (thread_.joinable()) thread_.join();
        ::close(fd_);
    }
    // The X display number whose TCP port (6000 + n) this is.
    int DisplayNumber() const { return port_ - 6000; }

private:
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// A local port that nothing listens on, as a display number.
int SilentDisplayNumber() {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), len);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port) - 6000;
}

// Whether a window system can be reached, for what the environment may name. "@HANGUP" and
// "@SILENT" in DISPLAY stand for the number of a port that hangs up and of one that is closed.
struct DisplayCase {
    const char* qpa;
    const char* display;
    const char* wayland;
    const char* session;
    bool available;
};

void PrintTo(const DisplayCase& c, std::ostream* os) {
    *os << "QT_QPA_PLATFORM=" << (c.qpa ? c.qpa : "-") << " DISPLAY=" << (c.display ? c.display : "-")
        << " WAYLAND_DISPLAY=" << (c.wayland ? c.wayland : "-") << " XDG_SESSION_TYPE=" << (c.session ? c.session : "-");
}

class DisplayTable : public ::testing::TestWithParam<DisplayCase> {};

TEST_P(DisplayTable, AvailableOnlyWhenItAnswers) {
    const DisplayCase& c = GetParam();
    testsupport::TempDir runtime;  // holds no Wayland socket
    HangUpListener hangUp;
    std::string display = c.display ? c.display : "";
    if (auto p = display.find("@HANGUP"); p != std::string::npos)
        display.replace(p, 7, std::to_string(hangUp.DisplayNumber()));
    if (auto p = display.find("@SILENT"); p != std::string::npos)
        display.replace(p, 7, std::to_string(SilentDisplayNumber()));
    testsupport::EnvScope env;
    env.Set("QT_QPA_PLATFORM", c.qpa);
    env.Set("DISPLAY", c.display ? display.c_str() : nullptr);
    env.Set("WAYLAND_DISPLAY", c.wayland);
    env.Set("XDG_SESSION_TYPE", c.session);
    env.Set("XDG_RUNTIME_DIR", runtime.path().c_str());
    std::string why;
    EXPECT_EQ(platform::DisplayAvailable(&why), c.available);
    if (!c.available) {
        EXPECT_FALSE(why.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    All, DisplayTable,
    ::testing::Values(DisplayCase{nullptr, nullptr, nullptr, nullptr, false},
                      DisplayCase{nullptr, "127.0.0.1:@SILENT", nullptr, nullptr, false},
                      DisplayCase{nullptr, "127.0.0.1:@HANGUP.0", nullptr, nullptr, false},
                      DisplayCase{nullptr, "not a display", nullptr, nullptr, false},
                      DisplayCase{"xcb", nullptr, nullptr, nullptr, false},
                      DisplayCase{"xcb", "127.0.0.1:@HANGUP", nullptr, nullptr, false},
                      DisplayCase{"wayland", nullptr, "wayland-7", nullptr, false},
                      DisplayCase{nullptr, nullptr, "wayland-7", "wayland", false},
                      DisplayCase{"no-such-platform", nullptr, nullptr, nullptr, false},
                      DisplayCase{"offscreen", nullptr, nullptr, nullptr, true},
                      DisplayCase{"minimal:enable_fonts", nullptr, nullptr, nullptr, true},
                      DisplayCase{"wayland;offscreen", nullptr, nullptr, nullptr, true}),
    [](const ::testing::TestParamInfo<DisplayCase>& info) { return "case" + std::to_string(info.index); });

}  // namespace
