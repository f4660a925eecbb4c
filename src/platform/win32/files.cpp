// Files and folders through the wide Win32 calls. Every file is opened with all three share
// modes, so that another process may read, write, rename or delete a log between two lines.
#include "platform/files.h"

#include <windows.h>

#include <atomic>
#include <string>

#include "platform/win32/wide.h"

namespace platform {
namespace {

using win32::Handle;
using win32::Widen;

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

DWORD Attributes(const std::string& path) {
    if (path.empty()) return INVALID_FILE_ATTRIBUTES;
    return ::GetFileAttributesW(Widen(path).c_str());
}

// Opens `path` and keeps the handle only for a file on a disk: a pipe, a console or a device at
// that name is no file to write a log into or read a document from.
HANDLE OpenDiskFile(const std::string& path, DWORD access, DWORD disposition) {
    if (path.empty()) return INVALID_HANDLE_VALUE;
    HANDLE h = ::CreateFileW(Widen(path).c_str(), access, kShareAll, nullptr, disposition, FILE_ATTRIBUTE_NORMAL,
                             nullptr);
    if (h != INVALID_HANDLE_VALUE && ::GetFileType(h) != FILE_TYPE_DISK) {
        ::CloseHandle(h);
        return INVALID_HANDLE_VALUE;
    }
    return h;
}

bool SizeOf(HANDLE h, int64_t& size) {
    LARGE_INTEGER li{};
    if (!::GetFileSizeEx(h, &li)) return false;
    size = li.QuadPart;
    return true;
}

// `written` (when given) receives how much of `data` went out, also when it fails part-way.
bool WriteAll(HANDLE h, std::string_view data, size_t* written = nullptr) {
    const char* p = data.data();
    size_t left = data.size();
    bool ok = true;
    while (left > 0) {
        const DWORD chunk = left > (1u << 30) ? (1u << 30) : static_cast<DWORD>(left);
        DWORD n = 0;
        if (!::WriteFile(h, p, chunk, &n, nullptr) || n == 0) {
            ok = false;
            break;
        }
        p += n;
        left -= n;
    }
    if (written) *written = data.size() - left;
    return ok;
}

// The log's open: appending only (every write lands at the end, whoever else appends), created
// when missing.
HANDLE OpenForAppend(const std::string& path) {
    return OpenDiskFile(path, FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE, OPEN_ALWAYS);
}

// Appends all of `data` to `h` (open for appending, `size` bytes long before) and closes it. A
// full disk or a quota lets a write stop part-way; the piece that went out is cut off again, so
// the file never ends in a torn line. When the file has grown by more than that piece someone else
// appended meanwhile, and the file is left as it is.
bool AppendWholeAndClose(HANDLE h, int64_t size, std::string_view data) {
    Handle file(h);
    size_t written = 0;
    bool ok = WriteAll(h, data, &written);
    int64_t now = 0;
    if (!ok && written > 0 && SizeOf(h, now) && now == size + static_cast<int64_t>(written)) {
        // Cutting needs the right to write anywhere, which an appending handle has not.
        Handle writer(::ReOpenFile(h, GENERIC_WRITE, kShareAll, 0));
        if (writer.valid()) {
            FILE_END_OF_FILE_INFO end{};
            end.EndOfFile.QuadPart = size;
            ::SetFileInformationByHandle(writer.get(), FileEndOfFileInfo, &end, sizeof end);
        }
    }
    if (!file.Close()) ok = false;
    return ok;
}

// The same file: same volume, same file index.
bool SameFile(HANDLE a, HANDLE b) {
    BY_HANDLE_FILE_INFORMATION x{}, y{};
    return ::GetFileInformationByHandle(a, &x) && ::GetFileInformationByHandle(b, &y) &&
           x.dwVolumeSerialNumber == y.dwVolumeSerialNumber && x.nFileIndexHigh == y.nFileIndexHigh &&
           x.nFileIndexLow == y.nFileIndexLow;
}

std::string WithoutTrailingDelims(std::string p) {
    while (p.size() > 3 && (p.back() == '\\' || p.back() == '/')) p.pop_back();
    return p;
}

}  // namespace

bool FileExists(const std::string& path) {
    const DWORD a = Attributes(path);
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

bool DirectoryExists(const std::string& path) {
    const DWORD a = Attributes(path);
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

bool PathExists(const std::string& path) { return Attributes(path) != INVALID_FILE_ATTRIBUTES; }

bool FolderWritable(const std::string& path) {
    if (!DirectoryExists(path)) return false;
    // Asking for the right to add a file checks the folder's access list and makes nothing.
    Handle folder(::CreateFileW(Widen(WithoutTrailingDelims(path)).c_str(), FILE_ADD_FILE, kShareAll, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    return folder.valid();
}

int64_t FileSize(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (path.empty() || !::GetFileAttributesExW(Widen(path).c_str(), GetFileExInfoStandard, &data)) return -1;
    return (static_cast<int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

bool RemoveFile(const std::string& path) { return !path.empty() && ::DeleteFileW(Widen(path).c_str()) != 0; }

bool RenameFile(const std::string& from, const std::string& to) {
    return !from.empty() && !to.empty() &&
           ::MoveFileExW(Widen(from).c_str(), Widen(to).c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

bool CopyFileBytes(const std::string& from, const std::string& to) {
    Handle in(OpenDiskFile(from, GENERIC_READ, OPEN_EXISTING));
    if (!in.valid()) return false;
    Handle out(OpenDiskFile(to, GENERIC_WRITE, CREATE_ALWAYS));
    if (!out.valid()) return false;
    char buf[65536];
    for (;;) {
        DWORD n = 0;
        if (!::ReadFile(in.get(), buf, sizeof buf, &n, nullptr)) return false;
        if (n == 0) break;
        if (!WriteAll(out.get(), std::string_view(buf, n))) return false;
    }
    return out.Close();
}

bool CreateDir(const std::string& path) { return !path.empty() && ::CreateDirectoryW(Widen(path).c_str(), nullptr); }

bool SetCurrentDir(const std::string& path) {
    return !path.empty() && ::SetCurrentDirectoryW(Widen(path).c_str()) != 0;
}

bool AppendToFile(const std::string& path, std::string_view data) {
    HANDLE h = OpenForAppend(path);
    if (h == INVALID_HANDLE_VALUE) return false;
    int64_t size = 0;
    if (!SizeOf(h, size)) {
        ::CloseHandle(h);
        return false;
    }
    return AppendWholeAndClose(h, size, data);
}

AppendResult AppendToFileUpTo(const std::string& path, int64_t limit, std::string_view data) {
    HANDLE h = OpenForAppend(path);
    if (h == INVALID_HANDLE_VALUE) return AppendResult::Failed;
    int64_t size = 0;
    if (!SizeOf(h, size)) {
        ::CloseHandle(h);
        return AppendResult::Failed;
    }
    if (size > limit) {
        ::CloseHandle(h);
        return AppendResult::OverLimit;
    }
    return AppendWholeAndClose(h, size, data) ? AppendResult::Appended : AppendResult::Failed;
}

namespace {

// What the kept file's fields hold here: the volume's serial number and the file's index say which
// file it is; `mode` holds the attributes that decide whether it may be written (read-only, a
// folder). Windows has no owner ids to compare, so `user` and `group` stay 0.
constexpr DWORD kWriteAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY;

bool Describe(HANDLE h, AppendFile& file, int64_t& size) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(h, &info)) return false;
    file.volume = info.dwVolumeSerialNumber;
    file.index = (uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    file.mode = info.dwFileAttributes & kWriteAttributes;
    size = (int64_t(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    return true;
}

}  // namespace

AppendOpen OpenForAppending(const std::string& path, AppendFile& file) {
    CloseAppended(file);
    HANDLE h = OpenForAppend(path);
    if (h == INVALID_HANDLE_VALUE) return AppendOpen::Failed;
    // Not inherited by programs we start (the default for CreateFileW without security attributes).
    AppendFile opened;
    int64_t size = 0;
    if (!Describe(h, opened, size)) {
        ::CloseHandle(h);
        return AppendOpen::Failed;
    }
    opened.handle = reinterpret_cast<intptr_t>(h);
    opened.size = size;
    file = opened;
    return AppendOpen::Opened;
}

void CloseAppended(AppendFile& file) {
    if (!file.IsOpen()) return;
    ::CloseHandle(reinterpret_cast<HANDLE>(file.handle));
    file.handle = -1;
}

bool PathNamesFile(const std::string& path, AppendFile& file) {
    if (!file.IsOpen() || path.empty()) return false;
    // Windows tells which file a name leads to only through a handle; one that asks for no access
    // at all opens also a file that others hold open for writing. A deleted file that is still
    // open somewhere cannot be opened at all, and counts as gone.
    Handle named(::CreateFileW(Widen(path).c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!named.valid()) return false;
    AppendFile now;
    int64_t size = 0;
    if (!Describe(named.get(), now, size)) return false;
    if (now.volume != file.volume || now.index != file.index || now.mode != file.mode || size < file.size)
        return false;
    file.size = size;
    return true;
}

bool AppendWhole(AppendFile& file, std::string_view data) {
    if (!file.IsOpen()) return false;
    const HANDLE h = reinterpret_cast<HANDLE>(file.handle);
    size_t written = 0;
    if (WriteAll(h, data, &written)) {
        file.size += static_cast<int64_t>(data.size());
        return true;
    }
    // As in AppendWholeAndClose: only our own piece is cut off, and only while nothing else came.
    int64_t now = 0;
    if (written > 0 && SizeOf(h, now) && now == file.size + static_cast<int64_t>(written)) {
        Handle writer(::ReOpenFile(h, GENERIC_WRITE, kShareAll, 0));
        if (writer.valid()) {
            FILE_END_OF_FILE_INFO end{};
            end.EndOfFile.QuadPart = file.size;
            ::SetFileInformationByHandle(writer.get(), FileEndOfFileInfo, &end, sizeof end);
        }
    }
    return false;
}

bool RenameIfLarger(const std::string& path, int64_t limit, const std::string& to) {
    if (path.empty() || to.empty()) return false;
    // Opened for appending like the writers themselves, so whoever could append can rotate.
    Handle held(OpenDiskFile(path, FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE, OPEN_EXISTING));
    if (!held.valid()) return false;
    // Byte-range locks are binding on Windows, so the lock is taken on one byte far past any end a
    // log reaches: it stops no writer, only other rotators. Not waited for: a lock held by another
    // rotator ends with its rename, and the caller's line then goes to whatever file the name
    // leads to.
    OVERLAPPED at{};
    at.Offset = 0xFFFFFFFEu;
    at.OffsetHigh = 0x7FFFFFFFu;
    if (!::LockFileEx(held.get(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) return false;
    bool renamed = false;
    int64_t size = 0;
    if (SizeOf(held.get(), size) && size > limit) {
        // The name must still lead to the file found too large.
        Handle named(::CreateFileW(Widen(path).c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
        if (named.valid() && SameFile(held.get(), named.get())) {
            named.Close();
            renamed = ::MoveFileExW(Widen(path).c_str(), Widen(to).c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
        }
    }
    ::UnlockFileEx(held.get(), 0, 1, 0, &at);
    return renamed;
}

// Windows has no signal for a pipe whose reader has gone nor for a file-size limit: such a write
// fails by itself.
void IgnoreWriteSignals() {}

bool WriteWholeFile(const std::string& path, std::string_view data) {
    Handle h(path.empty() ? INVALID_HANDLE_VALUE
                          : ::CreateFileW(Widen(path).c_str(), GENERIC_WRITE, kShareAll, nullptr, CREATE_ALWAYS,
                                          FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h.valid()) return false;
    bool ok = WriteAll(h.get(), data);
    if (!h.Close()) ok = false;
    return ok;
}

bool ReadWholeFile(const std::string& path, std::string& data) {
    data.clear();
    Handle h(OpenDiskFile(path, GENERIC_READ, OPEN_EXISTING));
    if (!h.valid()) return false;
    char buf[65536];
    for (;;) {
        DWORD n = 0;
        if (!::ReadFile(h.get(), buf, sizeof buf, &n, nullptr)) return false;
        if (n == 0) break;
        data.append(buf, n);
    }
    return true;
}

std::string MakeTempDir(const std::string& prefix) {
    wchar_t base[MAX_PATH + 1] = {};
    const DWORD n = ::GetTempPathW(MAX_PATH + 1, base);
    if (n == 0 || n > MAX_PATH) return {};
    const std::string folder = win32::Narrow(base);
    static std::atomic<unsigned> counter{0};
    for (unsigned attempt = 0; attempt < 1000; ++attempt) {
        const unsigned long long tag = (static_cast<unsigned long long>(::GetCurrentProcessId()) << 20) ^
                                       (::GetTickCount64() << 8) ^ counter++ ^ (attempt * 2654435761u);
        char suffix[17];
        static const char kDigits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
        unsigned long long v = tag;
        for (int i = 0; i < 6; ++i, v /= 36) suffix[i] = kDigits[v % 36];
        suffix[6] = '\0';
        const std::string dir = folder + prefix + suffix;
        if (::CreateDirectoryW(Widen(dir).c_str(), nullptr)) return dir + "\\";
        if (::GetLastError() != ERROR_ALREADY_EXISTS) return {};
    }
    return {};
}

namespace {

// The tree under a wide path: the names found in it never pass through the 8-bit code page, which
// might not spell them.
bool RemoveWideTree(const std::wstring& wide) {
    const DWORD a = ::GetFileAttributesW(wide.c_str());
    if (a == INVALID_FILE_ATTRIBUTES) {
        const DWORD e = ::GetLastError();
        return e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND;
    }
    // A test may have made it read-only.
    if (a & FILE_ATTRIBUTE_READONLY) ::SetFileAttributesW(wide.c_str(), a & ~FILE_ATTRIBUTE_READONLY);
    if (!(a & FILE_ATTRIBUTE_DIRECTORY) || (a & FILE_ATTRIBUTE_REPARSE_POINT))
        return (a & FILE_ATTRIBUTE_DIRECTORY) ? ::RemoveDirectoryW(wide.c_str()) != 0 : ::DeleteFileW(wide.c_str()) != 0;
    bool ok = true;
    WIN32_FIND_DATAW found{};
    HANDLE search = ::FindFirstFileW((wide + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = found.cFileName;
            if (name == L"." || name == L"..") continue;
            ok = RemoveWideTree(wide + L"\\" + name) && ok;
        } while (::FindNextFileW(search, &found));
        ::FindClose(search);
    }
    return ::RemoveDirectoryW(wide.c_str()) != 0 && ok;
}

}  // namespace

bool RemoveTree(const std::string& path) {
    return RemoveWideTree(Widen(WithoutTrailingDelims(path)));
}

namespace {

// A name beside `path` that no one else uses: hidden by its dot, and telling whose it is.
std::string TemporaryNameBeside(const std::string& path, unsigned attempt) {
    static std::atomic<unsigned> counter{0};
    const size_t slash = path.find_last_of("\\/:");
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    return folder + "." + base + ".tmp-" + std::to_string(::GetCurrentProcessId()) + "-" +
           std::to_string(counter++) + "-" + std::to_string(attempt);
}

}  // namespace

bool ReplaceFileContents(const std::string& path, std::string_view data, ReplaceFailure& failure) {
    failure = ReplaceFailure::Failed;
    if (path.empty()) return false;
    const std::wstring target = Widen(path);
    const DWORD attributes = ::GetFileAttributesW(target.c_str());
    const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
    if (exists && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
    // The user marked it so that nothing writes it: a save does not take the mark off.
    if (exists && (attributes & FILE_ATTRIBUTE_READONLY)) {
        failure = ReplaceFailure::ReadOnly;
        return false;
    }
    if (exists) {
        // A device or a pipe cannot be replaced and is written as it is.
        Handle probe(::CreateFileW(target.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
        if (probe.valid() && ::GetFileType(probe.get()) != FILE_TYPE_DISK) {
            probe.Close();
            const bool written = WriteWholeFile(path, data);
            if (written) failure = ReplaceFailure::None;
            return written;
        }
    }
    std::string temporary;
    Handle file;
    for (unsigned attempt = 0; !file.valid() && attempt < 100; ++attempt) {
        temporary = TemporaryNameBeside(path, attempt);
        // CREATE_NEW: never write into a file that someone else made under this name.
        HANDLE h = ::CreateFileW(Widen(temporary).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE && ::GetLastError() != ERROR_FILE_EXISTS) return false;
        file.Reset(h);
    }
    if (!file.valid()) return false;
    const std::wstring wideTemporary = Widen(temporary);
    bool ok = WriteAll(file.get(), data) && ::FlushFileBuffers(file.get());
    if (!file.Close()) ok = false;
    ok = ok && ::MoveFileExW(wideTemporary.c_str(), target.c_str(),
                             MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
    if (!ok) {
        ::DeleteFileW(wideTemporary.c_str());
        return false;
    }
    // The replacement keeps the marks the old file had.
    const DWORD kept = exists ? attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE) : 0;
    if (kept) ::SetFileAttributesW(target.c_str(), kept);
    failure = ReplaceFailure::None;
    return true;
}

bool ReplaceFileContents(const std::string& path, std::string_view data) {
    ReplaceFailure failure = ReplaceFailure::None;
    return ReplaceFileContents(path, data, failure);
}

}  // namespace platform
