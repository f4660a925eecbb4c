// What the POSIX file sources share: whole writes, opening regular files only, and the rule that
// decides whether a file at a name may be someone else's passed off as ours.
#pragma once
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <string_view>

namespace platform::posixfs {

// `written` (when given) receives how much of `data` went out, also when it fails part-way.
inline bool WriteAll(int fd, std::string_view data, size_t* written = nullptr) {
    const char* p = data.data();
    size_t left = data.size();
    bool ok = true;
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        if (n == 0) {
            ok = false;
            break;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    if (written) *written = data.size() - left;
    return ok;
}

// Opens `path` without waiting and keeps the descriptor only for a regular file. A blocking open
// of a FIFO waits for its peer, maybe for ever, and writing into one whose reader has gone raises
// SIGPIPE; a device is no file either. O_NONBLOCK changes nothing for a regular file, so it stays.
inline int OpenRegular(const std::string& path, int flags, struct stat& st) {
    int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Whether others than the effective user may add, remove or rename entries of the folder `st`
// describes, and so put something of their choosing at a name in it. Mode bits only: an access
// list that lets others write shows as group write bits.
inline bool OthersMayWriteFolder(const struct stat& st) {
    return st.st_uid != ::geteuid() || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

// Whether the file `st` describes, at a name in the folder `folder` describes, may be another's
// file passed off as ours. In a folder that only we can change, whatever is at the name was put
// there by us. Elsewhere a second name (a hard link made to a file of ours that lies somewhere
// else) or another owner means someone else chose the file; the system's link protections may
// forbid making such a link, but we do not count on them being on.
inline bool MayBeSomeoneElses(const struct stat& folder, const struct stat& st) {
    return OthersMayWriteFolder(folder) && (st.st_nlink > 1 || st.st_uid != ::geteuid());
}

}  // namespace platform::posixfs
