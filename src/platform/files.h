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
// Size in bytes, or -1 when the file cannot be queried.
int64_t FileSize(const std::string& path);
bool DeleteFile(const std::string& path);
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
bool AppendToFile(const std::string& path, std::string_view data);
// The log writer's step: opens `path` for appending (created when missing, close-on-exec) and
// looks at its size on the open file. Larger than `limit` bytes: closes it unwritten and reports
// OverLimit, so the caller can move it aside first. Otherwise appends `data` as AppendToFile does.
enum class AppendResult { Appended, OverLimit, Failed };
AppendResult AppendToFileUpTo(const std::string& path, int64_t limit, std::string_view data);
// Creates or truncates `path` and writes `data`.
bool WriteWholeFile(const std::string& path, std::string_view data);
// Reads the whole file; false when it cannot be opened or read.
bool ReadWholeFile(const std::string& path, std::string& data);
// A fresh, empty temporary folder (with trailing separator) for tests and tools.
std::string MakeTempDir(const std::string& prefix);
bool RemoveTree(const std::string& path);
// Replaces the whole contents of `path` so that readers only ever see the old file or the new one:
// `data` goes to a fresh temporary file in the same folder, reaches the disk, and is renamed over
// `path`. An existing file keeps its permission bits (a symbolic link is followed and its target
// replaced); a new one gets those of a file created by WriteWholeFile. On failure the temporary
// file is removed and `path` is left as it was.
bool ReplaceFileContents(const std::string& path, std::string_view data);

}  // namespace platform
