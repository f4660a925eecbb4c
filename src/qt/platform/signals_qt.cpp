// SIGINT and SIGTERM through a self-pipe into the GUI thread.
#include "qt/platform/signals_qt.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>

namespace platform {
namespace {

// Process-wide, because a signal handler is given no object to work on. Handler writes to [1],
// OnReadable reads from [0]; the pair stays open for a later object to reuse.
int g_pipe[2] = {-1, -1};

void Handler(int sig) {
    // Only async-signal-safe work here: one byte naming the signal.
    unsigned char b = static_cast<unsigned char>(sig);
    ssize_t n = ::write(g_pipe[1], &b, 1);
    (void)n;
}

}  // namespace

TerminationSignals::TerminationSignals(std::function<void(int)> onSignal, QObject* parent)
    : QObject(parent), onSignal_(std::move(onSignal)) {
    // Non-blocking, so a full buffer cannot stall Handler and an empty one ends the loop in
    // OnReadable. On failure no handler is installed and the signals keep their earlier action.
    if (g_pipe[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_pipe) != 0) return;
    notifier_ = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &TerminationSignals::OnReadable);
    struct sigaction sa {};
    sa.sa_handler = Handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &sa, nullptr);
    ::sigaction(SIGTERM, &sa, nullptr);
}

TerminationSignals::~TerminationSignals() {
    ::signal(SIGINT, SIG_DFL);
    ::signal(SIGTERM, SIG_DFL);
}

void TerminationSignals::OnReadable() {
    unsigned char b = 0;
    // Drains all that has gathered: SIGINT then SIGTERM gives onSignal_(2), then onSignal_(15).
    while (::read(g_pipe[0], &b, 1) == 1) {
        if (onSignal_) onSignal_(b);
    }
}

}  // namespace platform
