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

std::string PrivateRuntimeDirIn(const std::string& name, const std::string& userRuntimeBase,
                                const std::string& tempBase, uid_t uid, std::string* why) {
    // The session's run-time folder, while the user has one; $XDG_RUNTIME_DIR usually names it, but
    // su and cron leave that variable out or keep another user's, so it is found by the uid.
    const std::string runtime = userRuntimeBase + "/" + std::to_string(uid);
    if (ClosedFolderOf(runtime, uid)) return runtime;
    // Not $TMPDIR either, for the same reason.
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
    if (reason.empty()) return dir;
    if (why) *why = reason;
    return {};
}

std::string PrivateRuntimeDir(const std::string& name, std::string* why) {
    // Named on purpose, for a separate instance (the tests run the program side by side): that
    // folder or none, never one that is not closed to others.
    if (const char* chosen = ::getenv(RuntimeDirEnvironmentName); chosen && chosen[0]) {
        if (chosen[0] == '/' && ClosedFolderOf(chosen, ::geteuid())) return chosen;
        if (why)
            *why = std::string(chosen) + " (" + RuntimeDirEnvironmentName + ") is not a folder of ours closed to others";
        return {};
    }
    return PrivateRuntimeDirIn(name, kUserRuntimeBase, kTempBase, ::geteuid(), why);
}

InstanceLock::~InstanceLock() { Release(); }

InstanceLock::Result InstanceLock::Acquire(const std::string& name) {
    if (Held()) return Result::Acquired;
    error_.clear();
    const std::string dir = PrivateRuntimeDir(name, &error_);
    if (dir.empty()) return Result::Failed;
    const std::string path = dir + "/" + name + ".lock";
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        error_ = Describe(path, errno);
        return Result::Failed;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int err = errno;
        ::close(fd);
        if (err == EWOULDBLOCK) return Result::AlreadyExists;
        error_ = Describe(path, err);
        return Result::Failed;
    }
    handle_ = fd;
    return Result::Acquired;
}

void InstanceLock::Release() {
    if (Held()) {
        const int fd = static_cast<int>(handle_);
        ::flock(fd, LOCK_UN);
        ::close(fd);
        handle_ = kNotHeld;
    }
}

}  // namespace platform
