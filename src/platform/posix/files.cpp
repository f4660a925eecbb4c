// Files and folders through POSIX calls.
#include "platform/files.h"

#include "platform/paths.h"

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

// Whether others than the effective user may add, remove or rename entries of the folder `st`
// describes, and so put something of their choosing at a name in it. Mode bits only: an access
// list that lets others write shows as group write bits.
bool OthersMayWriteFolder(const struct stat& st) {
    return st.st_uid != ::geteuid() || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

// Whether the file `st` describes, at a name in the folder `folder` describes, may be another's
// file passed off as ours. In a folder that only we can change, whatever is at the name was put
// there by us. Elsewhere a second name (a hard link made to a file of ours that lies somewhere
// else) or another owner means someone else chose the file; the system's link protections may
// forbid making such a link, but we do not count on them being on.
bool MayBeSomeoneElses(const struct stat& folder, const struct stat& st) {
    return OthersMayWriteFolder(folder) && (st.st_nlink > 1 || st.st_uid != ::geteuid());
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

namespace {

// The folder part of `path` as a name to open: "." or "/" where it has none of its own.
std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// `path` with "." before its file part and `suffix` after it: a hidden name beside it.
std::string HiddenNameBeside(const std::string& path, const std::string& suffix) {
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    return folder + "." + base + suffix;
}

// A name beside `path` that no one else uses: hidden, and telling whose it is.
std::string TemporaryNameBeside(const std::string& path, unsigned attempt) {
    static std::atomic<unsigned> counter{0};
    return HiddenNameBeside(path, ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-" +
                                      std::to_string(attempt));
}

// Makes a change of the entries of the folder of `path` durable (a file renamed into it, made or
// removed); the file itself is already on disk.
void SyncFolderOf(const std::string& path) {
    int fd = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    (void)::fsync(fd);
    ::close(fd);
}

// The name that writing to `path` would write: the symbolic links at its end followed one by one,
// also to a name where nothing is yet (which realpath would not give), so that a save creates the
// file a dangling link names instead of putting a file in place of the link. Links among the
// folders above are left to the system. Empty when the links go round in circles.
// With `foreign` given, a link that may have been put there by someone else is not followed: one
// in a folder that others than the caller may change, which is not the caller's own or has a
// second name, the same rule by which the text log refuses a file at its name
// (MayBeSomeoneElses). Then `*foreign` is set and the result is empty.
std::string FollowLinksAtEnd(const std::string& path, bool* foreign) {
    std::string name = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(name.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return name;
        struct stat folder {};
        if (foreign && (::stat(FolderOf(name).c_str(), &folder) != 0 || MayBeSomeoneElses(folder, st))) {
            *foreign = true;
            return {};
        }
        std::string to(st.st_size > 0 ? static_cast<size_t>(st.st_size) + 1 : 256, '\0');
        for (;;) {
            ssize_t n = ::readlink(name.c_str(), to.data(), to.size());
            if (n < 0) return name;  // gone meanwhile: the name itself is what is written
            if (static_cast<size_t>(n) < to.size()) {
                to.resize(static_cast<size_t>(n));
                break;
            }
            to.resize(to.size() * 2);
        }
        // A relative link is read from the folder that holds it.
        const size_t slash = name.rfind('/');
        name = to.front() == '/' || slash == std::string::npos ? to : name.substr(0, slash + 1) + to;
    }
    return {};
}

// The permission bits a file created now with mode 0666 would get.
mode_t NewFileMode() {
    mode_t mask = 022;
    bool known = false;
    // Read, not set and put back: setting it, even for a moment, would give files that another
    // thread creates meanwhile the wrong mode.
    if (std::FILE* status = std::fopen("/proc/self/status", "re")) {
        char line[256];
        unsigned value = 0;
        while (std::fgets(line, sizeof line, status))
            if (std::sscanf(line, "Umask: %o", &value) == 1) {
                mask = static_cast<mode_t>(value);
                known = true;
                break;
            }
        std::fclose(status);
    }
    if (!known) {
        mask = ::umask(022);
        ::umask(mask);
    }
    return 0666 & ~mask;
}

// True when a file of `size` bytes is larger than this process may write. Such a write would end
// the process with SIGXFSZ unless that is ignored, and then fail part-way; found out beforehand,
// nothing is written at all.
bool BeyondFileSizeLimit(size_t size) {
    struct rlimit limit {};
    return ::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
           static_cast<rlim_t>(size) > limit.rlim_cur;
}

// Whether the effective user may write the file `st` describes at `path`, by its permission bits
// and access list. The superuser passes every such check; for it a file whose own user may not
// write it is read-only all the same, as `chmod u-w` or `a-w` means it to be.
bool MayWriteFile(const std::string& path, const struct stat& st) {
    if (::geteuid() == 0) return (st.st_mode & S_IWUSR) != 0;
    return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
}

bool PWriteAll(int fd, std::string_view data, off_t at) {
    while (!data.empty()) {
        ssize_t n = ::pwrite(fd, data.data(), data.size(), at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data.remove_prefix(static_cast<size_t>(n));
        at += n;
    }
    return true;
}

// Reads from `fd` up to its end.
bool ReadToEnd(int fd, std::string& data) {
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) return true;
        data.append(buf, static_cast<size_t>(n));
    }
}

// Replaces what the file open at `fd` holds with `data`, on the disk when this returns true.
bool OverwriteWith(int fd, std::string_view data) {
    return PWriteAll(fd, data, 0) && ::ftruncate(fd, static_cast<off_t>(data.size())) == 0 && ::fsync(fd) == 0;
}

// ---- The lock of saves and reads ----
//
// A save that writes a file in place holds a write lock on it from before it looks for a journal
// until its journal is gone, and a read through ReadWholeFile holds a read lock while it reads: of
// the open file description (F_OFD_SETLK, as the log's rotation lock), so that threads of one
// process exclude each other too. The lock reaches from the file's first byte to the last offset
// but one that a file can have: for the system and every other program a lock of the whole file,
// but told apart by its range from another program's whole-file lock. So saves and reads wait
// for each other's locks, which end as soon as the save or read does, and not for a lock that
// some other program may keep for as long as it runs (a log writer's, say): that file is saved and
// read as it would be with no lock at all.

constexpr off_t kSaveLockLength = std::numeric_limits<off_t>::max();

// Takes the saves' lock of `type` (F_RDLCK or F_WRLCK) on `fd`, waiting while another save or
// read holds one in the way. False, at once, when some other program's lock is in the way or the
// system keeps no such locks; the caller then goes on without.
bool LockAgainstSaves(int fd, short type) {
    struct flock ours {};
    ours.l_type = type;
    ours.l_whence = SEEK_SET;
    ours.l_start = 0;
    ours.l_len = kSaveLockLength;
    for (;;) {
        struct flock attempt = ours;
        if (::fcntl(fd, F_OFD_SETLK, &attempt) == 0) return true;
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EACCES) return false;
        struct flock inTheWay = ours;
        if (::fcntl(fd, F_OFD_GETLK, &inTheWay) != 0) return false;
        if (inTheWay.l_type == F_UNLCK) continue;  // given up meanwhile
        if (inTheWay.l_start != 0 || inTheWay.l_len != kSaveLockLength) return false;
        attempt = ours;
        if (::fcntl(fd, F_OFD_SETLKW, &attempt) == 0) return true;
        if (errno != EINTR) return false;
    }
}

// ---- The copy of the old contents that a save in place keeps ----
//
// Before the first byte of a file is written in place, a complete copy of its old contents (the
// file's journal) is on the disk, with the folder entry that names it. Only once the new contents
// are on the disk is the journal removed, and that removal made durable, before the save reports
// success. All of it happens under the save's write lock on the file. So whoever next takes that
// lock, or a read lock (no save is under way then), and finds a whole journal of that same file
// knows that a save was cut short (killed, or the machine stopped), and puts the old contents
// back from it. A journal that is not whole was itself being written when its save ended, before
// the file was touched, and is only removed.
//
// The journal lies beside the file as ".NAME.save-journal" where that folder takes a new file,
// else in the user's state folder (UserStateDir()/ZE_Dadadi/, made private to the user) as
// "save-DEVICE-NUMBER.journal". It is the saver's own file, which no one else may read. Its text:
//   "ZE_Dadadi save journal 1\n"
//   "DEVICE NUMBER BORN-SECONDS BORN-NANOSECONDS SIZE SUM\n"   the file's identity, the size of
//                                                               the old contents, their checksum
//   the SIZE bytes of the old contents
// The birth time (zero where the file system keeps none) tells a file apart from a later one that
// got the same number. SUM is the 64-bit FNV-1a of the second line up to SIZE, and the contents.
// A journal is believed only when it is the saver's own or belongs to the file's owner, who may
// write the file anyway: one that someone else put there is left alone.

constexpr std::string_view kJournalMagic = "ZE_Dadadi save journal 1\n";
// The folder of the state folder where journals go that cannot lie beside their file; the log's
// folder there has the same name.
constexpr std::string_view kStateFolderName = "ZE_Dadadi/";

uint64_t Fnv1a(uint64_t sum, std::string_view bytes) {
    for (unsigned char c : bytes) {
        sum ^= c;
        sum *= 1099511628211ULL;
    }
    return sum;
}
constexpr uint64_t kFnvStart = 14695981039346656037ULL;

// Which file is open at `fd`, with `st` its status.
struct FileIdentity {
    uint64_t volume = 0;
    uint64_t index = 0;
    int64_t bornSeconds = 0;
    uint32_t bornNanoseconds = 0;
    bool operator==(const FileIdentity&) const = default;
};

FileIdentity IdentityOf(int fd, const struct stat& st) {
    FileIdentity id;
    id.volume = static_cast<uint64_t>(st.st_dev);
    id.index = static_cast<uint64_t>(st.st_ino);
    struct statx sx {};
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_BTIME, &sx) == 0 && (sx.stx_mask & STATX_BTIME)) {
        id.bornSeconds = sx.stx_btime.tv_sec;
        id.bornNanoseconds = sx.stx_btime.tv_nsec;
    }
    return id;
}

// The second line up to SIZE.
std::string JournalFields(const FileIdentity& id, size_t size) {
    return std::to_string(id.volume) + " " + std::to_string(id.index) + " " + std::to_string(id.bornSeconds) + " " +
           std::to_string(id.bornNanoseconds) + " " + std::to_string(size);
}

// The places where the journal of the file at `target` (`st`) may lie: beside it, and in the state
// folder (empty when no state folder is known).
std::string JournalBeside(const std::string& target) { return HiddenNameBeside(target, ".save-journal"); }

std::string StateJournalFolder() {
    const std::string state = UserStateDir();
    return state.empty() ? state : state + std::string(kStateFolderName);
}

std::string JournalInStateFolder(const struct stat& st) {
    const std::string folder = StateJournalFolder();
    if (folder.empty()) return folder;
    return folder + "save-" + std::to_string(static_cast<uint64_t>(st.st_dev)) + "-" +
           std::to_string(static_cast<uint64_t>(st.st_ino)) + ".journal";
}

// A journal as found at `path`.
struct FoundJournal {
    enum Kind {
        Missing,  // nothing there
        Foreign,  // not to be believed or not to be read: left alone
        Broken,   // the saver's, but not whole or of another file: to be removed
        Whole     // the old contents of the file, in `old`
    } kind = Missing;
    std::string old;
};

// Reads the journal at `path` and checks it against the file `id`, whose owner is `owner`.
FoundJournal ReadJournal(const std::string& path, const FileIdentity& id, uid_t owner) {
    FoundJournal found;
    struct stat at {};
    if (path.empty() || ::lstat(path.c_str(), &at) != 0) return found;
    found.kind = FoundJournal::Foreign;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return found;
    struct stat st {};
    std::string text;
    const bool believed = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1 &&
                          (st.st_uid == ::geteuid() || st.st_uid == owner) && ReadToEnd(fd, text);
    ::close(fd);
    if (!believed) return found;
    found.kind = FoundJournal::Broken;
    if (text.compare(0, kJournalMagic.size(), kJournalMagic) != 0) return found;
    const size_t fieldsAt = kJournalMagic.size();
    const size_t lineEnd = text.find('\n', fieldsAt);
    if (lineEnd == std::string::npos) return found;
    unsigned long long volume = 0, index = 0, size = 0, sum = 0;
    long long bornSeconds = 0;
    unsigned bornNanoseconds = 0;
    const std::string line = text.substr(fieldsAt, lineEnd - fieldsAt);
    if (std::sscanf(line.c_str(), "%llu %llu %lld %u %llu %llu", &volume, &index, &bornSeconds, &bornNanoseconds,
                    &size, &sum) != 6)
        return found;
    const size_t contentAt = lineEnd + 1;
    if (text.size() - contentAt != size) return found;
    FileIdentity of;
    of.volume = volume;
    of.index = index;
    of.bornSeconds = bornSeconds;
    of.bornNanoseconds = bornNanoseconds;
    const std::string_view content = std::string_view(text).substr(contentAt);
    if (!(of == id) || Fnv1a(Fnv1a(kFnvStart, JournalFields(of, size)), content) != sum) return found;
    found.kind = FoundJournal::Whole;
    found.old.assign(content);
    return found;
}

// Removes the journal at `path`, for good: once this returns true no one will find it again.
bool RemoveJournal(const std::string& path) {
    if (::unlink(path.c_str()) != 0) return errno == ENOENT;
    SyncFolderOf(path);
    return true;
}

// Puts back what a save cut short changed in the file open at `fd` (for writing, under its write
// lock; `st` its status, `target` the name it was saved under) and removes the journals found.
// False when old contents were found and could not be put back; the journal stays then.
bool FinishInterruptedSave(int fd, const struct stat& st, const std::string& target) {
    const FileIdentity id = IdentityOf(fd, st);
    for (const std::string& path : {JournalBeside(target), JournalInStateFolder(st)}) {
        FoundJournal found = ReadJournal(path, id, st.st_uid);
        if (found.kind == FoundJournal::Broken) {
            (void)RemoveJournal(path);
        } else if (found.kind == FoundJournal::Whole) {
            if (!OverwriteWith(fd, found.old) || !RemoveJournal(path)) return false;
        }
    }
    return true;
}

// Whether anything lies where a journal of the file at `target` (`st`) would.
bool MayHaveJournal(const std::string& target, const struct stat& st) {
    struct stat at {};
    const std::string inState = JournalInStateFolder(st);
    return ::lstat(JournalBeside(target).c_str(), &at) == 0 || (!inState.empty() && ::lstat(inState.c_str(), &at) == 0);
}

// Makes `folder` (and what is missing above it) for the user alone, and checks that it is a
// folder that no one else may change.
bool MakePrivateFolder(const std::string& folder) {
    for (size_t slash = folder.find('/', 1); slash != std::string::npos; slash = folder.find('/', slash + 1)) {
        const std::string part = folder.substr(0, slash);
        struct stat st {};
        if (::lstat(part.c_str(), &st) != 0 && errno == ENOENT && ::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    struct stat st {};
    return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && !OthersMayWriteFolder(st);
}

// A journal being kept for a save under way.
struct KeptJournal {
    std::string path;
    int fd = -1;
};

// Keeps `old`, the contents of the file open at `fd` (`st`, saved under `target`), in a journal on
// the disk: beside the file where its folder takes a new file, else in the state folder. False,
// with nothing made, where neither takes all of it.
bool KeepOldContents(int fd, const struct stat& st, const std::string& target, std::string_view old,
                     KeptJournal& kept) {
    const FileIdentity id = IdentityOf(fd, st);
    const std::string fields = JournalFields(id, old.size());
    const std::string head = std::string(kJournalMagic) + fields + " " +
                             std::to_string(Fnv1a(Fnv1a(kFnvStart, fields), old)) + "\n";
    if (BeyondFileSizeLimit(head.size() + old.size())) return false;
    const std::string inState = JournalInStateFolder(st);
    for (const std::string& path : {JournalBeside(target), inState}) {
        if (path.empty() || (path == inState && !MakePrivateFolder(StateJournalFolder()))) continue;
        // O_EXCL and O_NOFOLLOW, 0600: the saver's own file, which no one else may read.
        const int journal = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (journal < 0) continue;
        if (WriteAll(journal, head) && WriteAll(journal, old) && ::fsync(journal) == 0) {
            SyncFolderOf(path);
            kept.path = path;
            kept.fd = journal;
            return true;
        }
        ::close(journal);
        (void)::unlink(path.c_str());
    }
    return false;
}

// Ends the journal of a save whose new contents are on the disk. Where it cannot be removed it is
// cut to nothing, which no one takes for old contents. False when it may still be found whole.
bool DropJournal(KeptJournal& kept) {
    bool gone = RemoveJournal(kept.path);
    if (!gone) gone = ::ftruncate(kept.fd, 0) == 0 && ::fsync(kept.fd) == 0;
    ::close(kept.fd);
    kept.fd = -1;
    return gone;
}

// The existing file a save replaces, open for writing and held under its write lock until the save
// ends, so that no other save of it and no read of it (ReadWholeFile) runs meanwhile.
class HeldFile {
public:
    HeldFile() = default;
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;
    ~HeldFile() { Close(); }
    // Opens `target` (no symbolic link) for reading too where that is allowed, and takes its
    // write lock (LockAgainstSaves); where that cannot be had the save goes on without.
    bool Open(const std::string& target) {
        Close();
        fd_ = ::open(target.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        readable_ = fd_ >= 0;
        if (fd_ < 0 && errno == EACCES) fd_ = ::open(target.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd_ < 0) return false;
        (void)LockAgainstSaves(fd_, F_WRLCK);
        return true;
    }
    void Close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    int fd() const { return fd_; }
    bool readable() const { return readable_; }

private:
    int fd_ = -1;
    bool readable_ = false;
};

// Writes `data` into the file `held` (`st`, at `target`) itself, so that it stays the same file:
// its owner, group, permission bits and other names are untouched. A complete copy of the old
// contents is on the disk first (KeepOldContents), so a save cut short anywhere is undone by
// whoever next reads or saves the file; a save that fails puts the old contents back at once.
// Where no such copy can be kept (the file cannot be read, nowhere takes the copy) nothing is
// written: `failure` says NoSafeCopy.
bool WriteInPlace(const HeldFile& held, const struct stat& st, const std::string& target, std::string_view data,
                  ReplaceFailure& failure) {
    if (!held.readable()) {
        failure = ReplaceFailure::NoSafeCopy;
        return false;
    }
    const int fd = held.fd();
    std::string old(static_cast<size_t>(st.st_size), '\0');
    size_t got = 0;
    while (got < old.size()) {
        ssize_t n = ::pread(fd, old.data() + got, old.size() - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    if (got != old.size()) return false;
    KeptJournal kept;
    if (!KeepOldContents(fd, st, target, old, kept)) {
        failure = ReplaceFailure::NoSafeCopy;
        return false;
    }
    if (OverwriteWith(fd, data) && DropJournal(kept)) {
        failure = ReplaceFailure::None;
        return true;
    }
    // Put back at once; should even that fail, the journal stays for the next reader to do it.
    const bool back = OverwriteWith(fd, old);
    if (kept.fd >= 0) {
        if (back) {
            (void)DropJournal(kept);
        } else {
            ::close(kept.fd);
        }
    }
    return false;
}

}  // namespace

bool ReplaceFileContents(const std::string& path, std::string_view data, ReplaceFailure& failure) {
    failure = ReplaceFailure::Failed;
    if (path.empty()) return false;
    // Through a link, the file it names is written and the link stays.
    bool foreign = false;
    const std::string target = FollowLinksAtEnd(path, &foreign);
    if (foreign) failure = ReplaceFailure::UntrustedLink;
    if (target.empty() || BeyondFileSizeLimit(data.size())) return false;
    struct stat st {};
    bool exists = false;
    HeldFile held;
    for (int attempt = 0;; ++attempt) {
        exists = ::stat(target.c_str(), &st) == 0;
        if (!exists) break;
        // A folder fails here; a device or a pipe cannot be replaced and is written as it is.
        if (!S_ISREG(st.st_mode)) {
            if (!WriteWholeFile(target, data)) return false;
            failure = ReplaceFailure::None;
            return true;
        }
        if (!MayWriteFile(target, st)) {
            failure = ReplaceFailure::ReadOnly;
            return false;
        }
        if (!held.Open(target)) {
            if (errno == EACCES) failure = ReplaceFailure::ReadOnly;
            return false;
        }
        // Held only while the name still leads to the file that was locked: another save may have
        // put a new file there while this one waited.
        struct stat named {};
        if (::fstat(held.fd(), &st) == 0 && S_ISREG(st.st_mode) && ::lstat(target.c_str(), &named) == 0 &&
            named.st_dev == st.st_dev && named.st_ino == st.st_ino)
            break;
        if (attempt == 10) return false;
    }
    // A save of this file that was cut short is undone first, whichever way this one goes.
    if (exists && !FinishInterruptedSave(held.fd(), st, target)) return false;

    std::string temporary;
    int fd = -1;
    for (unsigned attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        temporary = TemporaryNameBeside(target, attempt);
        // O_EXCL and O_NOFOLLOW: never write into a file or link that someone else made under this
        // name. 0600: no one else may open it while it fills, whatever the umask; it gets the old
        // file's bits (never more) only when written.
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST) break;
    }
    // The folder takes no new file (read-only, or not ours to write into): the file is written
    // where it is.
    if (fd < 0) return exists && WriteInPlace(held, st, target, data, failure);
    auto giveUp = [&] {
        ::close(fd);
        (void)::unlink(temporary.c_str());
    };
    if (exists) {
        // A new file would be the saver's own, in the saver's group, and only under this one name.
        // Where it cannot take the old file's owner and group, or the old file has other names
        // that a rename would leave with the old contents, the file is written in place instead.
        struct stat made {};
        const bool sameOwners = ::fstat(fd, &made) == 0 && made.st_uid == st.st_uid && made.st_gid == st.st_gid;
        if (st.st_nlink > 1 || (!sameOwners && ::fchown(fd, st.st_uid, st.st_gid) != 0)) {
            giveUp();
            return WriteInPlace(held, st, target, data, failure);
        }
    }
    bool ok = WriteAll(fd, data);
    // Set after the owners: a change of owner clears the set-user and set-group bits.
    ok = ok && ::fchmod(fd, exists ? st.st_mode & 07777 : NewFileMode()) == 0;
    ok = ok && ::fsync(fd) == 0;
    if (::close(fd) != 0) ok = false;
    if (!ok) {
        (void)::unlink(temporary.c_str());
        return false;
    }
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        // A sticky folder lets only the owner of a file replace it; anyone who may write the
        // file may still write into it.
        const int error = errno;
        (void)::unlink(temporary.c_str());
        return exists && (error == EPERM || error == EACCES) && WriteInPlace(held, st, target, data, failure);
    }
    SyncFolderOf(target);
    failure = ReplaceFailure::None;
    return true;
}

bool ReplaceFileContents(const std::string& path, std::string_view data) {
    ReplaceFailure failure = ReplaceFailure::None;
    return ReplaceFileContents(path, data, failure);
}

bool ReadWholeFile(const std::string& path, std::string& data) {
    data.clear();
    struct stat st {};
    int fd = OpenRegular(path, O_RDONLY, st);
    if (fd < 0) return false;
    // A save in place holds the file's write lock until its new contents are whole; under the
    // read lock none is under way, and a journal found then is one that a save cut short left.
    // Where the lock cannot be had (LockAgainstSaves) the file is read as it is.
    (void)LockAgainstSaves(fd, F_RDLCK);
    const std::string target = FollowLinksAtEnd(path, nullptr);
    if (!target.empty() && MayHaveJournal(target, st)) {
        // The old contents go back in under the write lock, which our own read lock would keep
        // out. A reader who may not write the file reads them from the journal instead.
        const int writer = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        struct stat ws {};
        bool finished = false;
        if (writer >= 0 && ::fstat(writer, &ws) == 0 && ws.st_dev == st.st_dev && ws.st_ino == st.st_ino) {
            ::close(fd);
            fd = writer;
            finished = LockAgainstSaves(fd, F_WRLCK) && ::fstat(fd, &st) == 0 && FinishInterruptedSave(fd, st, target);
        } else if (writer >= 0) {
            ::close(writer);
        }
        if (!finished) {
            const FileIdentity id = IdentityOf(fd, st);
            for (const std::string& journal : {JournalBeside(target), JournalInStateFolder(st)}) {
                FoundJournal found = ReadJournal(journal, id, st.st_uid);
                if (found.kind == FoundJournal::Whole) {
                    ::close(fd);
                    data = std::move(found.old);
                    return true;
                }
            }
        }
    }
    const bool ok = ::lseek(fd, 0, SEEK_SET) == 0 && ReadToEnd(fd, data);
    ::close(fd);
    if (!ok) data.clear();
    return ok;
}

}  // namespace platform
