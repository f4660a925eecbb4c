// Saving and reading whole files through POSIX calls: the configuration's replace-by-rename, the
// save in place with its copy of the old contents and the lock saves and reads share.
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

using namespace posixfs;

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
