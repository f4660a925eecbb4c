// Shared pieces of the fault tests: running a case in a forked child (to change its limits or its
// user without touching the test process) and reading a log file back as whole lines.
#pragma once
#include <gtest/gtest.h>

#include <grp.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "program/program_support.h"

namespace faulttest {

// The unprivileged user a child of a test run as the superuser switches to.
constexpr uid_t kNobody = 65534;

// Checks made in a child process; what failed travels back to the parent's test as text.
class ChildChecks {
public:
    void Expect(bool ok, const std::string& what) {
        if (!ok) failures_ += what + "\n";
    }
    template <class A, class B>
    void ExpectEq(const A& actual, const B& expected, const std::string& what) {
        if (!(actual == expected)) failures_ += what + ": got " + ::testing::PrintToString(actual) +
                                                ", expected " + ::testing::PrintToString(expected) + "\n";
    }
    // Ends the child's checks early: the parent skips the test with this reason.
    void Skip(const std::string& why) { skip_ = why; }

    bool Skipped() const { return !skip_.empty(); }
    std::string Report() const { return skip_.empty() ? failures_ : "SKIP " + skip_; }

private:
    std::string failures_;
    std::string skip_;
};

struct ChildOutcome {
    bool skipped = false;
    std::string text;  // failures, the reason of a skip, or how the child died
};

// Runs `body` in a forked child and collects its checks. The child ends with _exit, so nothing of
// the test process (its files, its leak check) runs twice. Fork only while this process has no
// other thread.
inline ChildOutcome RunInChild(const std::function<void(ChildChecks&)>& body) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return {false, "pipe failed"};
    const pid_t pid = ::fork();
    if (pid < 0) return {false, "fork failed"};
    if (pid == 0) {
        ::close(pipeFds[0]);
        ChildChecks checks;
        try {
            body(checks);
        } catch (const std::exception& e) {
            checks.Expect(false, std::string("raised: ") + e.what());
        } catch (...) {
            checks.Expect(false, "raised an unknown error");
        }
        const std::string report = checks.Report();
        size_t done = 0;
        while (done < report.size()) {
            ssize_t n = ::write(pipeFds[1], report.data() + done, report.size() - done);
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    std::string report;
    char buf[4096];
    for (;;) {
        ssize_t n = ::read(pipeFds[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        report.append(buf, static_cast<size_t>(n));
    }
    ::close(pipeFds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFSIGNALED(status)) return {false, report + "the child died of signal " + std::to_string(WTERMSIG(status))};
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {false, report + "the child exited with " + std::to_string(WEXITSTATUS(status))};
    if (report.rfind("SKIP ", 0) == 0) return {true, report.substr(5)};
    return {false, report};
}

// In a child: become kNobody when running as the superuser, so that file permissions bite.
// False when that is not allowed here.
inline bool DropToUnprivileged() {
    if (::geteuid() != 0) return true;
    return ::setgroups(0, nullptr) == 0 && ::setresgid(kNobody, kNobody, kNobody) == 0 &&
           ::setresuid(kNobody, kNobody, kNobody) == 0 && ::geteuid() == kNobody;
}

// Before forking such a child: lets kNobody have `path` when running as the superuser.
inline bool HandToUnprivileged(const std::string& path) {
    return ::geteuid() != 0 || ::chown(path.c_str(), kNobody, kNobody) == 0;
}

// Every line of a log file, checked to be whole: laid out as a log line and ended by CR LF.
struct WholeLines {
    std::vector<programtest::FileLine> lines;
    std::string broken;  // the first piece that is not a whole line, or empty
};

inline WholeLines ReadWholeLines(const std::string& path) {
    WholeLines out;
    const std::string all = testsupport::ReadFile(path);
    size_t pos = 0;
    while (pos < all.size()) {
        const size_t end = all.find("\r\n", pos);
        if (end == std::string::npos) {
            out.broken = all.substr(pos, 120);
            break;
        }
        programtest::FileLine line = programtest::ParseLogLine(all.substr(pos, end - pos));
        if (line.type == -1) {
            out.broken = line.text.substr(0, 120);
            break;
        }
        out.lines.push_back(std::move(line));
        pos = end + 2;
    }
    return out;
}

// The texts of the lines, for comparing with what was logged.
inline std::vector<std::string> Texts(const std::vector<programtest::FileLine>& lines) {
    std::vector<std::string> texts;
    for (const programtest::FileLine& l : lines) texts.push_back(l.text);
    return texts;
}

}  // namespace faulttest
