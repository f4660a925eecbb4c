// The single-instance lock: a per-user named lock that the kernel drops when its holder dies, and
// the private folder it shares with the window-activation socket. On Windows the lock is a named
// mutex in the session's namespace.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// A folder that only this user can enter, for what instance `name` keeps there (the activation
// socket). It depends on the user alone, not on what the environment or the login session says,
// so that every start of the same user finds it, also under su, from cron or after the last
// logout: /tmp/<name>-<uid>, made with mode 0700 when missing and taken only when it is a real
// folder (no symlink) of ours with exactly that mode; where another user planted that name first,
// /run/user/<uid> while it is a real folder of ours that nobody else may enter. Empty when neither
// can be had, and `why` (when given) says what was found. The variable RuntimeDirEnvironmentName,
// when set, names the folder instead (for a separate instance, as the tests run), taken only when
// it is a real folder of ours closed to others.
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

    // Takes the lock `name` for this process: on POSIX a file in each of the user's private folders
    // (both of /tmp/<name>-<uid> and /run/user/<uid> that can be had, so that an instance started
    // while the session's folder was there, or not, is seen either way); on Windows the mutex
    // Local\<name>. AlreadyExists: another live process of this user holds it (on Windows: of this
    // session). Failed: no lock could be made; Error() says why.
    Result Acquire(const std::string& name);
    // POSIX: the same in the folders given (the tests lay out their own).
    Result AcquireIn(const std::string& name, const std::vector<std::string>& dirs);
    void Release();
    bool Held() const { return handle_ != kNotHeld; }
    const std::string& Error() const { return error_; }

private:
    static constexpr intptr_t kNotHeld = -1;
    // What holds the lock, as each system keeps it: the locked file's descriptor, the mutex's
    // handle.
    intptr_t handle_ = kNotHeld;
    // POSIX: the lock in the second private folder, when there is one.
    intptr_t second_ = kNotHeld;
    std::string error_;
};

}  // namespace platform
