// The single-instance lock: flock on a per-user lock file; the kernel drops it with the process.
#include "platform/instance.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

InstanceLock::~InstanceLock() { Release(); }

InstanceLock::Result InstanceLock::Acquire(const std::string& name) {
    if (fd_ >= 0) return Result::Acquired;
    std::string dir;
    if (const char* rt = ::getenv("XDG_RUNTIME_DIR"); rt && *rt) {
        dir = rt;
    } else {
        const char* tmp = ::getenv("TMPDIR");
        dir = tmp && *tmp ? tmp : "/tmp";
    }
    // The user id keeps two users of a shared temp folder apart.
    std::string path = dir + "/" + name + "." + std::to_string(::getuid()) + ".lock";
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return Result::Failed;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int err = errno;
        ::close(fd);
        return err == EWOULDBLOCK ? Result::AlreadyExists : Result::Failed;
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
