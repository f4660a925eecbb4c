// Files and folders through POSIX calls.
#include "platform/files.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>

namespace platform {
namespace {

// `written` (when given) receives how much of `data` went out, also when it fails part-way.
bool WriteAll(int fd, std::string_view data, size_t* written = nullptr) {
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

bool WriteFd(int fd, std::string_view data) {
    if (fd < 0) return false;
    bool ok = WriteAll(fd, data);
    if (::close(fd) != 0) ok = false;
    return ok;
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
            (void)::ftruncate(fd, static_cast<off_t>(size));
    }
    if (::close(fd) != 0) ok = false;
    return ok;
}

// Opens `path` without waiting and keeps the descriptor only for a regular file. A blocking open
// of a FIFO waits for its peer, maybe for ever, and writing into one whose reader has gone raises
// SIGPIPE; a device is no file either. O_NONBLOCK changes nothing for a regular file, so it stays.
int OpenRegular(const std::string& path, int flags, struct stat& st) {
    int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Opens `path` for appending (created when missing) and reads its size.
int OpenForAppend(const std::string& path, struct stat& st) {
    return OpenRegular(path, O_WRONLY | O_APPEND | O_CREAT, st);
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
    int fd = OpenForAppend(path, st);
    if (fd < 0) return false;
    return AppendWholeAndClose(fd, static_cast<int64_t>(st.st_size), data);
}

AppendResult AppendToFileUpTo(const std::string& path, int64_t limit, std::string_view data) {
    if (path.empty()) return AppendResult::Failed;
    struct stat st {};
    int fd = OpenForAppend(path, st);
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

bool OpenForAppending(const std::string& path, AppendFile& file) {
    CloseAppended(file);
    if (path.empty()) return false;
    struct stat st {};
    int fd = OpenForAppend(path, st);
    if (fd < 0) return false;
    Remember(file, fd, st);
    return true;
}

void CloseAppended(AppendFile& file) {
    if (!file.IsOpen()) return;
    ::close(static_cast<int>(file.handle));
    file = AppendFile();
}

bool PathNamesFile(const std::string& path, AppendFile& file) {
    struct stat st {};
    // The mode and owners are what an open would check our rights against: a file made read-only
    // since it was opened refuses lines as it would to a fresh open.
    if (!file.IsOpen() || path.empty() || ::stat(path.c_str(), &st) != 0 ||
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
        (void)::ftruncate(fd, static_cast<off_t>(file.size));
    return false;
}

bool RenameIfLarger(const std::string& path, int64_t limit, const std::string& to) {
    if (path.empty() || to.empty()) return false;
    // Opened for writing like the writers themselves, so whoever could append can rotate.
    struct stat held {};
    int fd = OpenRegular(path, O_WRONLY | O_APPEND, held);
    if (fd < 0) return false;
    bool renamed = false;
    // Not waiting: a lock held by another rotator ends with its rename, and the caller's line then
    // goes to whatever file the name leads to; a lock that some other program keeps only delays
    // the rotation.
    struct stat named {};
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &held) == 0 &&
        static_cast<int64_t>(held.st_size) > limit && ::stat(path.c_str(), &named) == 0 &&
        named.st_dev == held.st_dev && named.st_ino == held.st_ino)
        renamed = ::rename(path.c_str(), to.c_str()) == 0;
    ::close(fd);  // and with it the lock
    return renamed;
}

void IgnoreBrokenPipes() { ::signal(SIGPIPE, SIG_IGN); }

bool WriteWholeFile(const std::string& path, std::string_view data) {
    if (path.empty()) return false;
    return WriteFd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666), data);
}

bool ReadWholeFile(const std::string& path, std::string& data) {
    data.clear();
    struct stat st {};
    int fd = OpenRegular(path, O_RDONLY, st);
    if (fd < 0) return false;
    char buf[65536];
    bool ok = true;
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        if (n == 0) break;
        data.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return ok;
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

namespace {

// A name beside `path` that no one else uses: hidden, and telling whose it is.
std::string TemporaryNameBeside(const std::string& path, unsigned attempt) {
    static std::atomic<unsigned> counter{0};
    size_t slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    return folder + "." + base + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-" +
           std::to_string(attempt);
}

// Makes the rename of a file in the folder of `path` durable; the file itself is already on disk.
void SyncFolderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    (void)::fsync(fd);
    ::close(fd);
}

}  // namespace

bool ReplaceFileContents(const std::string& path, std::string_view data) {
    if (path.empty()) return false;
    std::string target = path;
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        // Writing used to go through the link; the link stays and its target is replaced.
        if (char* resolved = ::realpath(path.c_str(), nullptr)) {
            target = resolved;
            ::free(resolved);
        }
    }
    const bool exists = ::stat(target.c_str(), &st) == 0;
    // A folder fails here; a device or a pipe cannot be replaced and is written as it is.
    if (exists && !S_ISREG(st.st_mode)) return WriteWholeFile(target, data);

    std::string temporary;
    int fd = -1;
    for (unsigned attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        temporary = TemporaryNameBeside(target, attempt);
        // O_EXCL: never write into a file that someone else made under this name.
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) return false;
    }
    if (fd < 0) return false;
    bool ok = !exists || ::fchmod(fd, st.st_mode & 07777) == 0;
    ok = ok && WriteAll(fd, data);
    ok = ok && ::fsync(fd) == 0;
    if (::close(fd) != 0) ok = false;
    ok = ok && ::rename(temporary.c_str(), target.c_str()) == 0;
    if (!ok) {
        (void)::unlink(temporary.c_str());
        return false;
    }
    SyncFolderOf(target);
    return true;
}

}  // namespace platform
