// Small helpers shared by the tests: temporary folders, file contents, UTF-8 literals.
#pragma once
#include <stdlib.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/paths.h"

#ifndef _WIN32
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#endif

#ifdef _WIN32
// The C runtime's environment, spelt the POSIX way for the tests shared with Linux.
inline int setenv(const char* name, const char* value, int overwrite) {
    if (!overwrite && std::getenv(name)) return 0;
    return ::_putenv_s(name, value);
}
inline int unsetenv(const char* name) { return ::_putenv_s(name, ""); }
#endif

namespace testsupport {

// A relative path written with "/", in this system's own separators.
inline std::string Native(std::string path) {
    for (char& c : path)
        if (c == '/') c = platform::PathDelim;
    return path;
}

// A folder whose files cannot be made: it cannot be created, nor anything in it.
#ifdef _WIN32
inline constexpr const char* kUnwritableFolder = "NUL\\ze_no_such_folder\\";
#else
inline constexpr const char* kUnwritableFolder = "/proc/ze_no_such_folder/";
#endif

// The variable that names the user's state folder (platform::UserStateDir).
#ifdef _WIN32
inline constexpr const char* kStateDirVariable = "LOCALAPPDATA";
#else
inline constexpr const char* kStateDirVariable = "XDG_STATE_HOME";
#endif

// Whether a folder's mode bits keep this process from writing into it: not for the superuser, and
// not on Windows, where access lists decide and chmod only sets the read-only attribute.
inline bool ModeBitsBind() {
#ifdef _WIN32
    return false;
#else
    return ::geteuid() != 0;
#endif
}

// A fresh temporary folder, removed with everything in it at the end of the scope.
class TempDir {
public:
    explicit TempDir(const std::string& prefix = "ze_test_") : path_(platform::MakeTempDir(prefix)) {}
    ~TempDir() { platform::RemoveTree(path_); }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    // With trailing separator.
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + name; }

private:
    std::string path_;
};

inline std::string ReadFile(const std::string& path) {
    std::string s;
    platform::ReadWholeFile(path, s);
    return s;
}

// The names of everything in a folder, sorted.
inline std::vector<std::string> FolderEntries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Environment variables set or removed for a scope, and given their values back at its end.
class EnvScope {
public:
    EnvScope() = default;
    ~EnvScope() {
        // Newest first, so a name changed twice gets its original value back.
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            const auto& [name, value, had] = *it;
            if (had)
                ::setenv(name.c_str(), value.c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }
    EnvScope(const EnvScope&) = delete;
    EnvScope& operator=(const EnvScope&) = delete;

    // A null value removes the variable.
    void Set(const std::string& name, const char* value) {
        const char* old = std::getenv(name.c_str());
        saved_.emplace_back(name, old ? old : "", old != nullptr);
        if (value)
            ::setenv(name.c_str(), value, 1);
        else
            ::unsetenv(name.c_str());
    }

private:
    std::vector<std::tuple<std::string, std::string, bool>> saved_;
};

inline std::string U8(std::u16string_view s) { return platform::Utf16ToUtf8(s); }
inline std::u16string U16(std::string_view s) { return platform::Utf8ToUtf16(s); }

#ifndef _WIN32
// An ordinary user's uid and gid on Debian ("nobody").
inline constexpr uid_t kNobody = 65534;

// Runs `check` in a forked child and gives back what it returned (what went wrong, or a result to
// compare). With `asOrdinaryUser` the child first becomes kNobody when the test runs as the
// superuser (whom no mode bit stops); otherwise it stays the test's own user.
inline std::string InChild(const std::function<std::string()>& check, bool asOrdinaryUser = true) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return "pipe";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipeFds[0]);
        std::string result;
        if (asOrdinaryUser && ::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setresgid(kNobody, kNobody, kNobody) != 0 ||
             ::setresuid(kNobody, kNobody, kNobody) != 0))
            result = "cannot become an ordinary user";
        else
            result = check();
        (void)!::write(pipeFds[1], result.data(), result.size());
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    std::string result;
    char buf[1024];
    ssize_t n;
    while ((n = ::read(pipeFds[0], buf, sizeof buf)) > 0) result.append(buf, static_cast<size_t>(n));
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status)) result += "the child ended abnormally";
    return result;
}
#endif

}  // namespace testsupport
