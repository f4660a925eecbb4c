// A private session bus for the D-Bus tests: a dbus-daemon of its own whose service folder holds
// the build's .service files, so ulm-logsystem is started on demand; what activated services
// write to standard output lands in a file the tests read. A test program built with an empty
// ZE_DBUS_SERVICE_DIR gets a bus with no service folder at all, which can start nothing.
#pragma once
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QString>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "test_support.h"

namespace testsupport {

inline bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

class PrivateBus {
public:
    // Starts the daemon and points DBUS_SESSION_BUS_ADDRESS at it. Check Running() after.
    PrivateBus() {
        serviceDir_ = ZE_DBUS_SERVICE_DIR;
        std::string config = dir_ / "bus.conf";
        std::ofstream(config) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                                 " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                                 "<busconfig>\n  <type>session</type>\n"
                              << "  <listen>unix:dir=" << dir_.path() << "</listen>\n"
                              << (serviceDir_.empty() ? "" : "  <servicedir>" + serviceDir_ + "</servicedir>\n")
                              << "  <policy context=\"default\">\n"
                                 "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                                 "    <allow eavesdrop=\"true\"/>\n    <allow own=\"*\"/>\n"
                                 "  </policy>\n</busconfig>\n";
        outPath_ = dir_ / "service.out";
        std::string errPath = dir_ / "daemon.err";
        int addressPipe[2];
        if (pipe2(addressPipe, O_CLOEXEC) != 0) return;
        std::string printAddress = "--print-address=" + std::to_string(addressPipe[1]);
        std::string configArg = "--config-file=" + config;
        pid_ = fork();
        if (pid_ == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            int out = open(outPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (out >= 0) dup2(out, 1);
            if (err >= 0) dup2(err, 2);
            fcntl(addressPipe[1], F_SETFD, 0);
            execlp("dbus-daemon", "dbus-daemon", configArg.c_str(), "--nofork", printAddress.c_str(), (char*)nullptr);
            _exit(127);
        }
        close(addressPipe[1]);
        if (pid_ > 0) {
            std::string line;
            pollfd p{addressPipe[0], POLLIN, 0};
            char c;
            while (poll(&p, 1, 10000) > 0 && read(addressPipe[0], &c, 1) == 1 && c != '\n') line += c;
            address_ = line;
        }
        close(addressPipe[0]);
        if (!address_.empty()) setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
    }

    ~PrivateBus() {
        for (pid_t p : services_) {
            kill(p, SIGKILL);
            kill(p, SIGCONT);
        }
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        QDBusConnection::disconnectFromBus(QStringLiteral("ze_test_probe"));
    }

    bool Running() const { return !address_.empty(); }
    const std::string& Address() const { return address_; }
    const std::string& ServiceDir() const { return serviceDir_; }

    // The test's own look at the bus, apart from the connection under test.
    QDBusConnection Probe() const {
        return QDBusConnection::connectToBus(QString::fromStdString(address_), QStringLiteral("ze_test_probe"));
    }

    // The process owning `name`, or 0. Remembered, so that the bus's end also ends it.
    pid_t OwnerPid(const std::string& name) {
        QDBusMessage m = QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                        "org.freedesktop.DBus", "GetConnectionUnixProcessID");
        m << QString::fromStdString(name);
        QDBusMessage r = Probe().call(m, QDBus::Block, 2000);
        if (r.type() != QDBusMessage::ReplyMessage || r.arguments().isEmpty()) return 0;
        pid_t pid = static_cast<pid_t>(r.arguments().first().toUInt());
        services_.insert(pid);
        return pid;
    }

    bool HasOwner(const std::string& name) {
        return Probe().interface()->isServiceRegistered(QString::fromStdString(name)).value();
    }

    // Ends the service owning `name` (if any) and waits until the bus has noticed.
    void KillOwner(const std::string& name) {
        pid_t pid = OwnerPid(name);
        if (pid <= 0) return;
        kill(pid, SIGKILL);
        kill(pid, SIGCONT);
        WaitUntil([&] { return !HasOwner(name); });
    }

    // Starts `program` with `args` on this bus by hand, its standard output going to `outPath` and
    // its standard error beside it (`outPath`.err). ulm-logsystem writes to standard output only
    // when told to.
    pid_t Spawn(const std::string& program, const std::string& outPath,
                const std::vector<std::string>& args = {"--stdout"}) {
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        pid_t pid = fork();
        if (pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            int err = open((outPath + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (out >= 0) dup2(out, 1);
            if (err >= 0) dup2(err, 2);
            execv(program.c_str(), argv.data());
            _exit(127);
        }
        if (pid > 0) services_.insert(pid);
        return pid;
    }

    // The lines activated services have written so far.
    std::vector<std::string> OutputLines() const { return ReadLines(outPath_); }

    static std::vector<std::string> ReadLines(const std::string& path) {
        std::ifstream in(path);
        std::vector<std::string> lines;
        std::string line;
        while (std::getline(in, line)) lines.push_back(line);
        return lines;
    }

    std::string TempPath(const std::string& name) const { return dir_ / name; }

private:
    TempDir dir_{"ze_bus_"};
    std::string serviceDir_;
    std::string outPath_;
    std::string address_;
    pid_t pid_ = -1;
    std::set<pid_t> services_;
};

}  // namespace testsupport
