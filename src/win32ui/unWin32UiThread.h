// The UI thread of the Win32 windows: tasks posted from any thread through a message-only window,
// and single-shot frame timers on it.
#pragma once
#include <windows.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>

#include "ui/unUiThread.h"

namespace win32ui {

// Made on the thread that will own the windows, and destroyed there. A task is queued under a lock
// and one wake message is posted while none is on its way. Posted messages come out of the queue
// before input and paint, so a turn that finds input or a paint waiting leaves the tasks to a
// timer message, which comes after them: a stream of posts never starves the window.
class TWin32UiThread final : public TUiThread {
public:
    TWin32UiThread();
    ~TWin32UiThread() override;
    TWin32UiThread(const TWin32UiThread&) = delete;
    TWin32UiThread& operator=(const TWin32UiThread&) = delete;

    bool IsCurrent() const override;
    void Post(std::function<void()> task) override;

    // The message-only window that receives the wake messages and the timers.
    HWND Handle() const { return window_; }
    // UI thread: runs every task waiting now, at once (for a loop that ends, and for tests).
    void RunPending();

    // Timers on this thread's window; the identifier is the timer's own. UI thread only.
    uintptr_t StartTimer(std::chrono::milliseconds delay, std::function<void()> fire, uintptr_t id = 0);
    void StopTimer(uintptr_t id);
    bool TimerActive(uintptr_t id) const;

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void Wake();
    void RunTurn();

    DWORD threadId_ = 0;
    HWND window_ = nullptr;
    mutable std::mutex mutex_;
    std::deque<std::function<void()>> tasks_;  // under mutex_
    bool wakePosted_ = false;                  // under mutex_
    bool closed_ = false;                      // under mutex_
    std::map<uintptr_t, std::function<void()>> timers_;
    uintptr_t nextTimer_ = 16;
};

// A single-shot timer of TWin32UiThread; starting it again replaces the pending shot.
class TWin32FrameTimer final : public TFrameTimer {
public:
    explicit TWin32FrameTimer(TWin32UiThread& thread) : thread_(thread) {}
    ~TWin32FrameTimer() override { Stop(); }
    TWin32FrameTimer(const TWin32FrameTimer&) = delete;
    TWin32FrameTimer& operator=(const TWin32FrameTimer&) = delete;

    void Start(std::chrono::milliseconds delay, std::function<void()> fire) override;
    void Stop() override;
    bool Active() const override;

private:
    TWin32UiThread& thread_;
    uintptr_t id_ = 0;
};

}  // namespace win32ui
