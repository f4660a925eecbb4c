// Readying the system's font configuration ahead of the first window.
#pragma once
#include <thread>

namespace platform {

// Reads the system's font configuration (fontconfig's files and caches) on a thread of its own,
// from construction until Wait or destruction. The window system reads it when the first text is
// measured, on the GUI thread, which would otherwise spend the first milliseconds of every start
// there; the configuration is process-wide, so what this thread loaded is what the window system
// then finds. Where there is nothing to ready (no fontconfig, another system) it does nothing.
class FontWarmUp {
public:
    FontWarmUp();
    ~FontWarmUp() { Wait(); }
    FontWarmUp(const FontWarmUp&) = delete;
    FontWarmUp& operator=(const FontWarmUp&) = delete;

    // Until the configuration is read (or the attempt has failed); at once the second time.
    void Wait();

private:
    std::thread thread_;
};

}  // namespace platform
