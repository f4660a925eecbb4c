// The single-instance lock: a per-user named lock that the kernel drops when its holder dies.
#pragma once
#include <string>

namespace platform {

class InstanceLock {
public:
    enum class Result { Acquired, AlreadyExists, Failed };
    InstanceLock() = default;
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;
    ~InstanceLock();

    // Takes the lock `name` for this process. AlreadyExists: another live process holds it.
    Result Acquire(const std::string& name);
    void Release();
    bool Held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

}  // namespace platform
