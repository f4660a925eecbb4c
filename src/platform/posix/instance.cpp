// The single-instance lock: flock on a lock file in the user's private folder; the kernel drops
// the lock with the process.
#include "platform/instance.h"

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

// Ours and closed to everyone else: what $XDG_RUNTIME_DIR must be to hold the lock.
bool UsableRuntimeDir(const char* dir) {
    if (!dir || dir[0] != '/') return false;
    struct stat st {};
    return ::stat(dir, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 022) == 0;
}

}  // namespace

std::string PrivateRuntimeDir(const std::string& name, std::string* why) {
    if (const char* rt = ::getenv("XDG_RUNTIME_DIR"); UsableRuntimeDir(rt)) return rt;
    const char* tmp = ::getenv("TMPDIR");
    const std::string dir = std::string(tmp && tmp[0] == '/' ? tmp : "/tmp") + "/" + name + "-" + std::to_string(::geteuid());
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
        else if (st.st_uid != ::geteuid())
            reason = dir + " belongs to another user";
        else if ((st.st_mode & 07777) != 0700)
            reason = dir + " is open to other users";
    }
    if (reason.empty()) return dir;
    if (why) *why = reason;
    return {};
}

InstanceLock::~InstanceLock() { Release(); }

InstanceLock::Result InstanceLock::Acquire(const std::string& name) {
    if (fd_ >= 0) return Result::Acquired;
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
    fd_ = fd;
    return Result::Acquired;
}

void InstanceLock::Release() {
    if (fd_ >= 0) {
        ::flock(fd_, LOCK_UN);
        ::close(fd_);
        fd_ = -1;
    }
}

}  // namespace platform
