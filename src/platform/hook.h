// A hook: a callable that a higher layer installs at start and a lower one calls, or finds empty.
#pragma once
#include <functional>
#include <mutex>
#include <utility>

namespace platform {

// Installing and reading take one lock. Callers run a copy with the lock released, so a hook may
// wait (for a peer, for a window) while other threads install it or call it.
template <class Signature>
class Hook {
public:
    using Function = std::function<Signature>;

    void Set(Function function) {
        std::lock_guard<std::mutex> lock(mutex_);
        function_ = std::move(function);
    }
    Function Get() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return function_;
    }

private:
    mutable std::mutex mutex_;
    Function function_;
};

}  // namespace platform
