// Files and folders through POSIX calls.
#include "platform/files.h"

#include "platform/paths.h"
#include "platform/posix/file_checks.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

namespace platform {
namespace {

using namespace posixfs;

bool WriteFd(int fd, std::string_view data) {
    if (fd < 0) return false;
    bool ok = WriteAll(fd, data);
    if (::close(fd) != 0) ok = false;
    return ok;
}

// Cuts `fd` back to `size` after a write that failed. When even that fails nothing more can be
// done; the caller reports the write's failure either way.
void CutBack(int fd, off_t size) {
    if (::ftruncate(fd, size) != 0) return;
}

// Appends all of `data` to `fd` (open for appending, `size` bytes long before) and closes it. A
// full disk or a file-size limit lets a write stop part-way; the piece that went out is cut off
// again, so the file never ends in a torn line. When the file has grown by more than that piece
// someone else appended meanwhile, and the file is left as it is.
bool AppendWholeAndClose(int fd, int64_t size, std::string_view data) {
    size_t written = 0;
    bool ok = WriteAll(fd, data, &written);
    if (!ok && written > 0) {
        struct stat st {};
        if (::fstat(fd, &st) == 0 && static_cast<int64_t>(st.st_size) == size + static_cast<int64_t>(written))
            CutBack(fd, static_cast<off_t>(size));
    }
    if (::close(fd) != 0) ok = false;
    return ok;
}

// Opens `path` for appending (created when missing) and reads its size, in the folder that was
// looked at: the folder is opened first and the name is opened in it, so a folder renamed or
// replaced meanwhile cannot hand us a file its check never saw. `refused` says that the name
// leads to something not to be written into (AppendOpen::Refused), as opposed to a plain failure.
// The name is looked at before the open too: a file of another user would otherwise be opened
// (and, where the system forbids that, refused with an error like any other) depending on the
// machine's protected_regular setting.
int OpenForAppend(const std::string& path, struct stat& st, bool& refused) {
    refused = false;
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const int dir = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return -1;
    struct stat in {};
    int fd = -1;
    if (::fstat(dir, &in) == 0) {
        struct stat found {};
        if (::fstatat(dir, name.c_str(), &found, AT_SYMLINK_NOFOLLOW) == 0)
            refused = S_ISLNK(found.st_mode) || (S_ISREG(found.st_mode) && MayBeSomeoneElses(in, found));
        if (!refused) {
            // O_NOFOLLOW: a link put at the name between the look and the open fails it (ELOOP).
            fd = ::openat(dir, name.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                          0666);
            if (fd < 0) {
                refused = errno == ELOOP;
            } else if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
                ::close(fd);
                fd = -1;
            } else if (MayBeSomeoneElses(in, st)) {
                refused = true;
                ::close(fd);
                fd = -1;
            }
        }
    }
    ::close(dir);
    return fd;
}

}  // namespace

bool FileExists(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool DirectoryExists(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool FolderWritable(const std::string& path) {
    // Asked of the effective user, as a create would be; a probe file would itself write into a
    // folder that may be an installed program's.
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    // The superuser passes any access check; a folder whose write bits are all off has been made
    // read-only on purpose, and is not written into by anyone.
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return false;
    return ::faccessat(AT_FDCWD, path.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

bool PathExists(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::lstat(path.c_str(), &st) == 0;
}

int64_t FileSize(const std::string& path) {
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0) return -1;
    return static_cast<int64_t>(st.st_size);
}

bool RemoveFile(const std::string& path) { return !path.empty() && ::unlink(path.c_str()) == 0; }

bool RenameFile(const std::string& from, const std::string& to) {
    return !from.empty() && !to.empty() && ::rename(from.c_str(), to.c_str()) == 0;
}

bool CopyFileBytes(const std::string& from, const std::string& to) {
    int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (out < 0) {
        ::close(in);
        return false;
    }
    bool ok = true;
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(in, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        if (n == 0) break;
        if (!WriteAll(out, std::string_view(buf, static_cast<size_t>(n)))) {
            ok = false;
            break;
        }
    }
    ::close(in);
    if (::close(out) != 0) ok = false;
    return ok;
}

bool CreateDir(const std::string& path) { return !path.empty() && ::mkdir(path.c_str(), 0777) == 0; }

bool SetCurrentDir(const std::string& path) { return !path.empty() && ::chdir(path.c_str()) == 0; }

bool AppendToFile(const std::string& path, std::string_view data) {
    if (path.empty()) return false;
    struct stat st {};
    bool refused = false;
    int fd = OpenForAppend(path, st, refused);
    if (fd < 0) return false;
    return AppendWholeAndClose(fd, static_cast<int64_t>(st.st_size), data);
}

AppendResult AppendToFileUpTo(const std::string& path, int64_t limit, std::string_view data) {
    if (path.empty()) return AppendResult::Failed;
    struct stat st {};
    bool refused = false;
    int fd = OpenForAppend(path, st, refused);
    if (fd < 0) return AppendResult::Failed;
    if (static_cast<int64_t>(st.st_size) > limit) {
        ::close(fd);
        return AppendResult::OverLimit;
    }
    return AppendWholeAndClose(fd, static_cast<int64_t>(st.st_size), data) ? AppendResult::Appended
                                                                            : AppendResult::Failed;
}

namespace {

void Remember(AppendFile& file, int fd, const struct stat& st) {
    file.handle = fd;
    file.volume = static_cast<uint64_t>(st.st_dev);
    file.index = static_cast<uint64_t>(st.st_ino);
    file.mode = static_cast<uint32_t>(st.st_mode);
    file.user = static_cast<uint32_t>(st.st_uid);
    file.group = static_cast<uint32_t>(st.st_gid);
    file.size = static_cast<int64_t>(st.st_size);
}

}  // namespace

AppendOpen OpenForAppending(const std::string& path, AppendFile& file) {
    CloseAppended(file);
    if (path.empty()) return AppendOpen::Failed;
    struct stat st {};
    bool refused = false;
    int fd = OpenForAppend(path, st, refused);
    if (fd < 0) return refused ? AppendOpen::Refused : AppendOpen::Failed;
    Remember(file, fd, st);
    return AppendOpen::Opened;
}

void CloseAppended(AppendFile& file) {
    if (!file.IsOpen()) return;
    ::close(static_cast<int>(file.handle));
    file = AppendFile();
}

bool PathNamesFile(const std::string& path, AppendFile& file) {
    struct stat st {};
    // The mode and owners are what an open would check our rights against: a file made read-only
    // since it was opened refuses lines as it would to a fresh open. lstat: a link put at the name
    // since is a file of its own kind, and the open that follows refuses it.
    if (!file.IsOpen() || path.empty() || ::lstat(path.c_str(), &st) != 0 ||
        static_cast<uint64_t>(st.st_dev) != file.volume || static_cast<uint64_t>(st.st_ino) != file.index ||
        static_cast<uint32_t>(st.st_mode) != file.mode || static_cast<uint32_t>(st.st_uid) != file.user ||
        static_cast<uint32_t>(st.st_gid) != file.group || static_cast<int64_t>(st.st_size) < file.size)
        return false;
    file.size = static_cast<int64_t>(st.st_size);
    return true;
}

bool AppendWhole(AppendFile& file, std::string_view data) {
    if (!file.IsOpen()) return false;
    const int fd = static_cast<int>(file.handle);
    size_t written = 0;
    if (WriteAll(fd, data, &written)) {
        file.size += static_cast<int64_t>(data.size());
        return true;
    }
    // As in AppendWholeAndClose: only our own piece is cut off, and only while nothing else came.
    struct stat st {};
    if (written > 0 && ::fstat(fd, &st) == 0 &&
        static_cast<int64_t>(st.st_size) == file.size + static_cast<int64_t>(written))
        CutBack(fd, static_cast<off_t>(file.size));
    return false;
}

namespace {

// Takes the rotation lock on `fd`, which is open for writing: a write lock on the whole file, of
// the open file description (F_OFD_SETLK), so that two descriptors of one process (two threads'
// rotations) exclude each other too and closing some other descriptor of the file does not drop
// it. A write lock needs a descriptor open for writing, so a reader cannot take it; but any
// reader may hold a read lock, which keeps every write lock out. A file held only by such read
// locks is no writer's, so the rotation goes on without the lock then, rather than never: the
// name check right before the rename still keeps it from moving a fresh file, but for the moment
// between that look and the rename. Not waiting: a lock held by another rotator ends with its
// rename, and the caller's line then goes to whatever file the name leads to; a write lock that
// some other program keeps only delays the rotation.
bool LockForRotation(int fd) {
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    if (::fcntl(fd, F_OFD_SETLK, &whole) == 0) return true;
    if (errno != EAGAIN && errno != EACCES) return false;
    // A read lock is in the way; asked as a reader, only a write lock conflicts.
    struct flock writers {};
    writers.l_type = F_RDLCK;
    writers.l_whence = SEEK_SET;
    return ::fcntl(fd, F_OFD_GETLK, &writers) == 0 && writers.l_type == F_UNLCK;
}

}  // namespace

bool RenameIfLarger(const std::string& path, int64_t limit, const std::string& to) {
    if (path.empty() || to.empty()) return false;
    // Opened for writing like the writers themselves, so whoever could append can rotate; never
    // through a link at the name.
    struct stat held {};
    int fd = OpenRegular(path, O_WRONLY | O_APPEND | O_NOFOLLOW, held);
    if (fd < 0) return false;
    bool renamed = false;
    struct stat named {};
    if (LockForRotation(fd) && ::fstat(fd, &held) == 0 && static_cast<int64_t>(held.st_size) > limit &&
        ::lstat(path.c_str(), &named) == 0 && named.st_dev == held.st_dev && named.st_ino == held.st_ino)
        renamed = ::rename(path.c_str(), to.c_str()) == 0;
    ::close(fd);  // and with it the lock
    return renamed;
}

void IgnoreWriteSignals() {
    ::signal(SIGPIPE, SIG_IGN);
    ::signal(SIGXFSZ, SIG_IGN);
}

bool WriteWholeFile(const std::string& path, std::string_view data) {
    if (path.empty()) return false;
    return WriteFd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666), data);
}

std::string MakeTempDir(const std::string& prefix) {
    const char* base = ::getenv("TMPDIR");
    std::string templ = std::string(base && *base ? base : "/tmp") + "/" + prefix + "XXXXXX";
    if (!::mkdtemp(templ.data())) return {};
    return templ + "/";
}

bool RemoveTree(const std::string& path) {
    std::string p = path;
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0) return errno == ENOENT;
    if (!S_ISDIR(st.st_mode)) return ::unlink(p.c_str()) == 0;
    ::chmod(p.c_str(), 0700);  // a test may have taken our own rights away
    bool ok = true;
    if (DIR* d = ::opendir(p.c_str())) {
        while (struct dirent* e = ::readdir(d)) {
            std::string name = e->d_name;
            if (name == "." || name == "..") continue;
            ok = RemoveTree(p + "/" + name) && ok;
        }
        ::closedir(d);
    }
    return ::rmdir(p.c_str()) == 0 && ok;
}

}  // namespace platform
