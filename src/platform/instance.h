// The single-instance lock: a per-user named lock that the kernel drops when its holder dies, and
// the private folder it shares with the window-activation socket. On Windows the lock is a named
// mutex in the session's namespace.
#pragma once
#include <cstdint>
#include <string>

namespace platform {

// A folder that only this user can enter, for what instance `name` keeps there. It depends on
// the user alone, not on what the environment says, so that every start of the same user finds
// it, also under su or from cron: /run/user/<uid> when it is a real folder of ours that nobody
// else may enter, else /tmp/<name>-<uid>, made with mode 0700 when missing and taken only when it
// is a real folder (no symlink) of ours with exactly that mode. Another user can plant that name
// first, so a refusal is possible: then the result is empty and `why` (when given) says what was
// found. The variable RuntimeDirEnvironmentName, when set, names the folder instead (for a separate
// instance, as the tests run), taken only when it is a real folder of ours closed to others.
// On Windows: <local application data>\<name>, made when missing; the variable is not read.
inline constexpr const char* RuntimeDirEnvironmentName = "ZE_DADADI_RUNTIME_DIR";
std::string PrivateRuntimeDir(const std::string& name, std::string* why = nullptr);

class InstanceLock {
public:
    enum class Result { Acquired, AlreadyExists, Failed };
    InstanceLock() = default;
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;
    ~InstanceLock();

    // Takes the lock `name` (a file in PrivateRuntimeDir(name); on Windows the mutex Local\<name>)
    // for this process. AlreadyExists: another live process of this user holds it (on Windows:
    // of this session). Failed: no lock could be made; Error() says why.
    Result Acquire(const std::string& name);
    void Release();
    bool Held() const { return handle_ != kNotHeld; }
    const std::string& Error() const { return error_; }

private:
    static constexpr intptr_t kNotHeld = -1;
    // What holds the lock, as each system keeps it: the locked file's descriptor, the mutex's
    // handle.
    intptr_t handle_ = kNotHeld;
    std::string error_;
};

}  // namespace platform
