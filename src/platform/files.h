// Files and folders: existence, size, deletion, copying, renaming, appending, folder creation.
// Paths are 8-bit text in the process's code page.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

bool FileExists(const std::string& path);        // exists and is not a directory
bool DirectoryExists(const std::string& path);   // exists and is a directory
bool PathExists(const std::string& path);        // anything at all
// True when `path` is a folder this process may make files in: the effective user may write into
// and enter it, its file system is not mounted read-only, and it has at least one write bit (so a
// folder made read-only counts as such also for the superuser). Nothing is created to find out.
bool FolderWritable(const std::string& path);
// Size in bytes, or -1 when the file cannot be queried.
int64_t FileSize(const std::string& path);
bool RemoveFile(const std::string& path);
// Atomically replaces `to` with `from` (same file system).
bool RenameFile(const std::string& from, const std::string& to);
// Creates or truncates `to` and copies every byte of `from` into it.
bool CopyFileBytes(const std::string& from, const std::string& to);
// Creates one directory; its parent must exist.
bool CreateDir(const std::string& path);
// Makes `path` the process's current folder.
bool SetCurrentDir(const std::string& path);
// Opens `path` for appending (created when missing, close-on-exec), writes all of `data`, closes.
// False when any of it fails; a write that stops part-way (disk full, file-size limit) is
// reported as failure and what it wrote is cut off again, so the file keeps only whole appends.
// Only a regular file is written: a FIFO or a device at `path` is refused without waiting for a
// peer, as a file that cannot be written. Nor is a file that may not be the caller's own (see
// AppendOpen::Refused).
bool AppendToFile(const std::string& path, std::string_view data);
// A size-limited append: opens `path` for appending as AppendToFile does and looks at its size on
// the open file. Larger than `limit` bytes: closes it unwritten and reports OverLimit, so the
// caller can move it aside first. Otherwise appends `data` as AppendToFile does.
enum class AppendResult { Appended, OverLimit, Failed };
AppendResult AppendToFileUpTo(const std::string& path, int64_t limit, std::string_view data);
// A file kept open between appends (the text log's), with what was last seen of it. A closed one
// has no handle. The fields say which file it is and who may write it, so that a later look at
// its name can tell whether the name still leads to it; each platform fills them its own way.
struct AppendFile {
    intptr_t handle = -1;  // the open file; -1 while closed
    uint64_t volume = 0;   // which file: the file system and the file's number on it
    uint64_t index = 0;
    uint32_t mode = 0;  // who may write it: kind and permission bits, owner, group
    uint32_t user = 0;
    uint32_t group = 0;
    // Its size when last looked at, plus what was appended through it since. The file shrinks
    // only when someone cuts it.
    int64_t size = 0;
    bool IsOpen() const { return handle != -1; }
};
// How an open for appending ended. Refused: what the name leads to may be someone else's file
// passed off as the caller's, and is not written into whatever its permissions allow: a symbolic
// link at the name (never followed), or, in a folder that others than the caller may write to
// (another owner, or a group or world write bit), a file with more than one name or one that
// belongs to another user. The answer is the same whatever the system's link protections are.
// Windows refuses nothing.
enum class AppendOpen { Opened, Failed, Refused };
// Opens `path` for appending as AppendToFile does (created when missing, close-on-exec, only a
// regular file, without waiting for a FIFO's peer, nothing that is refused) and keeps it open in
// `file`, closing what `file` held before. Unless Opened, `file` is closed.
AppendOpen OpenForAppending(const std::string& path, AppendFile& file);
// Closes the file; nothing when it is closed already.
void CloseAppended(AppendFile& file);
// One look at `path`, opening nothing and following no symbolic link at the name: true when the
// name still leads to the open `file` as it was opened: the same file, still regular, with the
// same permission bits and owners, and not shorter than `file.size`. Then `file.size` becomes the
// size found. False when the name leads to anything else or to nothing (moved, deleted, replaced,
// cut, made read-only, a link put there) or `file` is closed; a writer then closes it and opens
// the name again.
bool PathNamesFile(const std::string& path, AppendFile& file);
// Appends all of `data` to the open `file` in one write, so that whole appends of several writers
// never interleave. False when it fails; a write that stops part-way is cut off again as in
// AppendToFile. Adds what it appended to `file.size`.
bool AppendWhole(AppendFile& file, std::string_view data);
// Renames `path` to `to` when it is a regular file larger than `limit` bytes, as one step with
// every other caller in any process: under a lock on the file that only a writer of it can take,
// and only while the name still leads to the file that was found too large. So of several
// processes that saw the same file too large one moves it, and none moves the fresh file another
// has begun in its place. While another writer holds a lock on the file nothing is renamed; a
// lock that a reader holds does not keep the file from moving. A symbolic link at `path` is not
// followed and not renamed. True when it renamed.
bool RenameIfLarger(const std::string& path, int64_t limit, const std::string& to);
// Writing into a pipe or socket whose reader has gone then fails with EPIPE, and writing a file
// past the process's file-size limit fails with EFBIG, instead of ending the process. For the
// whole process; called once at start.
void IgnoreWriteSignals();
// Creates or truncates `path` and writes `data`.
bool WriteWholeFile(const std::string& path, std::string_view data);
// Reads the whole file; false when it cannot be opened or read, or is not a regular file (a FIFO
// or a device is refused without waiting for a peer). A file that ReplaceFileContents writes in
// place is read whole, old or new: the read waits while such a save is under way, and where one
// was cut short (the saver killed, the machine stopped) it first puts the old contents back, or,
// when the reader may not write the file, reads them from the copy that save kept.
bool ReadWholeFile(const std::string& path, std::string& data);
// A fresh, empty temporary folder (with trailing separator) for tests and tools.
std::string MakeTempDir(const std::string& prefix);
bool RemoveTree(const std::string& path);
// Replaces the whole contents of `path` so that readers only ever see the old file or the new one,
// also when the saver is killed or the machine stops at any moment: `data` goes to a fresh
// temporary file in the same folder, readable by no one else while it is written, reaches the
// disk, and is renamed over `path`. An existing file keeps its permission bits; a new one gets
// those of a file created by WriteWholeFile. A symbolic link is followed (also one that names no
// file yet, and what it names is written), but on POSIX only one that no one else may have put
// there (the rule of AppendOpen::Refused for a file at the name); any other is refused. An
// existing file that its user may not write is refused: on POSIX one whose permission bits say
// so, also for the superuser, whom no bit stops; on Windows one marked read-only.
// On POSIX an existing file also keeps its owner and group and its other names: where the
// replacement cannot have them or cannot be made (a folder that takes no new file, a sticky
// folder), the file is written in place under a write lock on the whole file (of the kind that
// RenameIfLarger takes), for which another such save and a read through ReadWholeFile wait; a
// lock that another program holds on the file is not waited for. A complete copy
// of the old contents reaches the disk first: beside the file, or where its folder takes no new
// file, in the user's state folder (UserStateDir()); the next save or ReadWholeFile of the file
// finds the copy of a save that was cut short and puts the old contents back. Where no such copy
// can be kept the save is refused. `data` larger than the process's file-size limit fails before
// anything is written. On failure no temporary file stays, `path` is left as it was, and
// `failure` says why.
enum class ReplaceFailure {
    None,
    Failed,         // the system refused a step: no such folder, no room, no right to make the file
    ReadOnly,       // the file's permission bits do not let its user write it
    UntrustedLink,  // a symbolic link at the name that someone else may have put there
    NoSafeCopy,     // to be written in place, and no copy of its old contents could be kept
};
bool ReplaceFileContents(const std::string& path, std::string_view data, ReplaceFailure& failure);
bool ReplaceFileContents(const std::string& path, std::string_view data);

}  // namespace platform
