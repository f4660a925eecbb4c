// The single-instance lock: flock on a lock file in the user's private folder; the kernel drops
// the lock with the process.
#include "platform/instance.h"
#include "platform/posix/runtime_dir.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace platform {
namespace {

std::string Describe(const std::string& path, int err) { return path + ": " + std::strerror(err); }

// A real folder (no symlink) of `uid` that nobody else may enter, read or write.
bool ClosedFolderOf(const std::string& dir, uid_t uid) {
    struct stat st {};
    return ::lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == uid && (st.st_mode & 077) == 0;
}

// What the user's own system places are on Linux.
constexpr char kUserRuntimeBase[] = "/run/user";
constexpr char kTempBase[] = "/tmp";

}  // namespace

std::vector<std::string> PrivateRuntimeDirsIn(const std::string& name, const std::string& userRuntimeBase,
                                              const std::string& tempBase, uid_t uid, std::string* why) {
    std::vector<std::string> dirs;
    // Not $TMPDIR: su and cron leave it out or keep another user's.
    const std::string dir = tempBase + "/" + name + "-" + std::to_string(uid);
    // The temp folder is shared: the name may already be taken, by us or by someone else, so
    // what is there is looked at (without following a link) before it is trusted.
    std::string reason;
    if (::mkdir(dir.c_str(), 0700) == 0) {
        ::chmod(dir.c_str(), 0700);  // a narrow umask must not leave it unusable
    } else if (errno != EEXIST) {
        reason = Describe(dir, errno);
    }
    struct stat st {};
    if (reason.empty() && ::lstat(dir.c_str(), &st) != 0) reason = Describe(dir, errno);
    if (reason.empty()) {
        if (!S_ISDIR(st.st_mode))
            reason = dir + " is not a folder";
        else if (st.st_uid != uid)
            reason = dir + " belongs to another user";
        else if ((st.st_mode & 07777) != 0700)
            reason = dir + " is open to other users";
    }
    if (reason.empty()) dirs.push_back(dir);
    // The session's run-time folder, while the user has one; $XDG_RUNTIME_DIR usually names it, but
    // su and cron leave that variable out or keep another user's, so it is found by the uid.
    const std::string runtime = userRuntimeBase + "/" + std::to_string(uid);
    if (ClosedFolderOf(runtime, uid)) dirs.push_back(runtime);
    if (dirs.empty() && why) *why = reason;
    return dirs;
}

std::string PrivateRuntimeDirIn(const std::string& name, const std::string& userRuntimeBase,
                                const std::string& tempBase, uid_t uid, std::string* why) {
    const std::vector<std::string> dirs = PrivateRuntimeDirsIn(name, userRuntimeBase, tempBase, uid, why);
    return dirs.empty() ? std::string() : dirs.front();
}

namespace {

// Named on purpose, for a separate instance (the tests run the program side by side): that folder
// or none, never one that is not closed to others. Empty when not named.
std::vector<std::string> ChosenOrSystemDirs(const std::string& name, std::string* why) {
    if (const char* chosen = ::getenv(RuntimeDirEnvironmentName); chosen && chosen[0]) {
        if (chosen[0] == '/' && ClosedFolderOf(chosen, ::geteuid())) return {chosen};
        if (why)
            *why = std::string(chosen) + " (" + RuntimeDirEnvironmentName + ") is not a folder of ours closed to others";
        return {};
    }
    return PrivateRuntimeDirsIn(name, kUserRuntimeBase, kTempBase, ::geteuid(), why);
}

}  // namespace

std::string PrivateRuntimeDir(const std::string& name, std::string* why) {
    const std::vector<std::string> dirs = ChosenOrSystemDirs(name, why);
    return dirs.empty() ? std::string() : dirs.front();
}

InstanceLock::~InstanceLock() { Release(); }

InstanceLock::Result InstanceLock::Acquire(const std::string& name) {
    if (Held()) return Result::Acquired;
    error_.clear();
    const std::vector<std::string> dirs = ChosenOrSystemDirs(name, &error_);
    if (dirs.empty()) return Result::Failed;
    return AcquireIn(name, dirs);
}

InstanceLock::Result InstanceLock::AcquireIn(const std::string& name, const std::vector<std::string>& dirs) {
    if (Held()) return Result::Acquired;
    error_.clear();
    std::vector<int> held;
    auto letGo = [&held] {
        for (int fd : held) ::close(fd);  // closing drops the lock
    };
    for (const std::string& dir : dirs) {
        const std::string path = dir + "/" + name + ".lock";
        int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) {
            // The other places still decide; only none at all is a failure.
            error_ = Describe(path, errno);
            continue;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int err = errno;
            ::close(fd);
            if (err == EWOULDBLOCK) {
                letGo();
                error_.clear();
                return Result::AlreadyExists;
            }
            error_ = Describe(path, err);
            continue;
        }
        held.push_back(fd);
    }
    if (held.empty()) return Result::Failed;
    error_.clear();
    handle_ = held[0];
    if (held.size() > 1) second_ = held[1];
    for (size_t i = 2; i < held.size(); ++i) ::close(held[i]);  // only two places exist
    return Result::Acquired;
}

void InstanceLock::Release() {
    for (intptr_t* handle : {&second_, &handle_}) {
        if (*handle == kNotHeld) continue;
        const int fd = static_cast<int>(*handle);
        ::flock(fd, LOCK_UN);
        ::close(fd);
        *handle = kNotHeld;
    }
}

}  // namespace platform
