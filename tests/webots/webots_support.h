// Shared pieces of the robot-binding tests: where the built controller libraries are, a log
// recorder for both log-call shapes, and a recorder for the controller's callbacks.
#pragma once
#ifndef _WIN32
#include <dlfcn.h>
#include <unistd.h>
#endif
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/unGlobals.h"
#include "platform/codepage.h"
#include "test_support.h"
#include "webots/Nord_WeBot_Controller_Library.h"

#ifdef _WIN32
// The loader calls these tests make, on the Windows loader (webots_win32.cpp, which may include
// <windows.h>; the binding's headers cannot share a file with it).
inline constexpr int RTLD_LAZY = 1, RTLD_NOW = 2, RTLD_LOCAL = 0, RTLD_NOLOAD = 4;
void* dlopen(const char* path, int flags);
void* dlsym(void* handle, const char* name);
int dlclose(void* handle);
// The calling thread's system-wide identifier.
pid_t gettid();
#endif

namespace webotstest {
// True under wine, whose file calls each take a trip to its server: a test of 100,000 log lines
// then runs for many minutes.
#ifdef _WIN32
bool RunningUnderWine();
#else
inline bool RunningUnderWine() { return false; }
#endif
}  // namespace webotstest

namespace webotstest {

// variant: "" for the full library, or "_nodie", "_noopt", "_throw", "_storm".
inline std::string ControllerPath(const std::string& variant = "") {
    // The build tree this test was built in, when CTest does not say.
    const char* build = std::getenv("ZE_BUILD_DIR");
    std::string dir = build && *build ? build : ZE_WEBOTS_BUILD_DIR;
#ifdef _WIN32
    return dir + "/bin/Controller" + variant + ".dll";
#else
    return dir + "/lib/libController" + variant + ".so";
#endif
}

// True when the library is mapped in this process right now.
inline bool IsLoaded(const std::string& path) {
    void* h = ::dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    if (!h) return false;
    ::dlclose(h);
    return true;
}

// True once the kernel thread is gone; a joined thread may linger there for a moment.
#ifdef _WIN32
bool ThreadGone(pid_t tid, std::chrono::milliseconds patience = std::chrono::seconds(2));
#else
inline bool ThreadGone(pid_t tid, std::chrono::milliseconds patience = std::chrono::seconds(2)) {
    const std::string task = "/proc/self/task/" + std::to_string(tid);
    const auto until = std::chrono::steady_clock::now() + patience;
    while (std::filesystem::exists(task)) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}
#endif

struct LogLine {
    TLogGroupMessage group;
    TLogTypeMessage type;
    std::string text;  // formatted, UTF-8
    bool operator==(const LogLine&) const = default;
};

inline void PrintTo(const LogLine& l, std::ostream* os) {
    *os << "{" << int(l.group) << "," << int(l.type) << ",\"" << l.text << "\"}";
}

// Formats every message it is handed, as a log document would, and keeps the lines.
class LogRecorder {
public:
    TAddToLogW Wide() {
        return [this](TLogGroupMessage g, TLogTypeMessage t, const std::u16string& format, const TArgs& args) {
            Add(g, t, platform::ToAnsi(format), args);
            return int32_t(0);
        };
    }
    TAddToLog Narrow() {
        return [this](TLogGroupMessage g, TLogTypeMessage t, const std::string& format, const TArgs& args) {
            Add(g, t, format, args);
            return true;
        };
    }
    std::vector<LogLine> Lines() const {
        std::lock_guard<std::mutex> lk(m_);
        return lines_;
    }
    std::vector<std::string> Texts() const {
        std::vector<std::string> out;
        for (const auto& l : Lines()) out.push_back(l.text);
        return out;
    }
    void Clear() {
        std::lock_guard<std::mutex> lk(m_);
        lines_.clear();
    }

private:
    void Add(TLogGroupMessage g, TLogTypeMessage t, const std::string& format, const TArgs& args) {
        std::string out;
        std::string text = FormatLogText(format, args, out) ? testsupport::U8(platform::FromAnsi(out)) : "<format failed>";
        std::lock_guard<std::mutex> lk(m_);
        lines_.push_back({g, t, std::move(text)});
    }
    mutable std::mutex m_;
    std::vector<LogLine> lines_;
};

// Sets the controller's environment for this test and restores it afterwards.
class ControllerEnv : public testsupport::EnvScope {
public:
    // Without arguments: none of the three is set.
    ControllerEnv() {
        for (const char* name : {"ZE_CONTROLLER_STEP_MS", "ZE_CONTROLLER_STEPS", "ZE_CONTROLLER_REALTIME"})
            Set(name, nullptr);
    }
    ControllerEnv(int stepMs, long steps, bool realtime) {
        Set("ZE_CONTROLLER_STEP_MS", std::to_string(stepMs));
        Set("ZE_CONTROLLER_STEPS", std::to_string(steps));
        Set("ZE_CONTROLLER_REALTIME", realtime ? "1" : "0");
    }

    using EnvScope::Set;
    void Set(const std::string& name, const std::string& value) { EnvScope::Set(name, value.c_str()); }
};

// What the controller's callbacks received, in order, and on which thread.
struct CallbackEvent {
    char kind;  // 'i' init, 'r' run, 'd' die
    int32_t ms;
    void* data;
    std::thread::id thread;
    pid_t tid;
};

class CallbackRecorder {
public:
    static CallbackRecorder& Instance() {
        static CallbackRecorder r;
        return r;
    }
    static void ZE_STDCALL Init(void* data) { Instance().Add({'i', 0, data, std::this_thread::get_id(), ::gettid()}); }
    static void ZE_STDCALL Die(void* data) { Instance().Add({'d', 0, data, std::this_thread::get_id(), ::gettid()}); }
    static int32_t ZE_STDCALL Run(void* data, int32_t ms) {
        Instance().Add({'r', ms, data, std::this_thread::get_id(), ::gettid()});
        return 0;
    }

    void Reset() {
        std::lock_guard<std::mutex> lk(m_);
        events_.clear();
        events_.reserve(110000);
        counts_.fill(0);
    }
    std::vector<CallbackEvent> Events() const {
        std::lock_guard<std::mutex> lk(m_);
        return events_;
    }
    size_t Count(char kind) const {
        std::lock_guard<std::mutex> lk(m_);
        return counts_[static_cast<unsigned char>(kind)];
    }
    // Waits until `n` events of `kind` arrived; false after the timeout.
    bool WaitFor(char kind, size_t n, std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
        std::unique_lock<std::mutex> lk(m_);
        return cv_.wait_for(lk, timeout, [&] { return counts_[static_cast<unsigned char>(kind)] >= n; });
    }

private:
    void Add(const CallbackEvent& e) {
        std::lock_guard<std::mutex> lk(m_);
        events_.push_back(e);
        ++counts_[static_cast<unsigned char>(e.kind)];
        cv_.notify_all();
    }
    mutable std::mutex m_;
    std::condition_variable cv_;
    std::vector<CallbackEvent> events_;
    std::array<size_t, 256> counts_{};
};

}  // namespace webotstest
