// The single-instance lock: a named mutex in the session's namespace, which the system closes
// with the process.
#include "platform/instance.h"

#include <windows.h>

#include "platform/paths.h"
#include "platform/win32/wide.h"

namespace platform {

// Creates or reuses one folder under the user's state folder and returns its path without a
// trailing delimiter. An empty result means failure, with the reason in why unless that is null.
std::string PrivateRuntimeDir(const std::string& name, std::string* why) {
    const std::string base = UserStateDir();
    if (base.empty()) {
        if (why) *why = "the user's local application data folder is not known";
        return {};
    }
    const std::string dir = base + name;
    const std::wstring wide = win32::Widen(dir);
    if (!::CreateDirectoryW(wide.c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS) {
        if (why) *why = dir + ": " + win32::SystemMessage(::GetLastError());
        return {};
    }
    // An existing name also passes the creation step, so it may be a file or a junction. These
    // attributes describe a link itself, not its target, which lets the test refuse links.
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY) ||
        (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        if (why) *why = dir + " is not a folder";
        return {};
    }
    return dir;
}

InstanceLock::~InstanceLock() { Release(); }

InstanceLock::Result InstanceLock::Acquire(const std::string& name) {
    if (Held()) return Result::Acquired;
    error_.clear();
    const std::wstring mutexName = L"Local\\" + win32::Widen(name);
    HANDLE h = ::CreateMutexW(nullptr, TRUE, mutexName.c_str());
    // Read at once: a successful call reports an existing mutex only through this code, and a
    // later system call could overwrite it.
    const DWORD code = ::GetLastError();
    if (!h) {
        // A name taken by another kind of object, or a mutex we may not open.
        if (code == ERROR_ACCESS_DENIED) return Result::AlreadyExists;
        error_ = "the mutex " + name + ": " + win32::SystemMessage(code);
        return Result::Failed;
    }
    // The handle is valid here, but the initial ownership asked for was ignored. Keeping it open
    // would hold the name after the first instance ends.
    if (code == ERROR_ALREADY_EXISTS) {
        ::CloseHandle(h);
        return Result::AlreadyExists;
    }
    handle_ = reinterpret_cast<intptr_t>(h);
    return Result::Acquired;
}

// Call on the thread that acquired the lock, since a mutex can be released only by its owner.
// Repeated calls do nothing.
void InstanceLock::Release() {
    if (Held()) {
        HANDLE h = reinterpret_cast<HANDLE>(handle_);
        ::ReleaseMutex(h);
        ::CloseHandle(h);
        handle_ = kNotHeld;
    }
}

}  // namespace platform
