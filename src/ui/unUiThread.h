// The UI thread as the windows' logic sees it: posting work to it from any thread, and a frame
// timer on it. Each toolkit implements both on its own event loop.
#pragma once
#include <chrono>
#include <functional>

class TUiThread {
public:
    virtual ~TUiThread() = default;
    // True on the thread that owns the windows.
    virtual bool IsCurrent() const = 0;
    // Any thread. Runs `task` on the UI thread on a later turn of its loop, behind the input and
    // paint events already waiting; never waits for that thread. Tasks run in the order posted.
    virtual void Post(std::function<void()> task) = 0;
};

// A single-shot timer on the UI thread; starting it again replaces the pending shot.
class TFrameTimer {
public:
    virtual ~TFrameTimer() = default;
    virtual void Start(std::chrono::milliseconds delay, std::function<void()> fire) = 0;
    virtual void Stop() = 0;
    virtual bool Active() const = 0;
};
