// The UI thread's posting and timers on a message-only window.
#include "win32ui/unWin32UiThread.h"

#include <utility>
#include <vector>

namespace win32ui {
namespace {

const wchar_t kClassName[] = L"ZE_Dadadi.UiThread";
constexpr UINT kWakeMessage = WM_APP + 0x51;
// The timer that carries a turn behind waiting input and paints; other timers count up from 16.
constexpr uintptr_t kDeferredTurn = 1;

void RegisterClassOnce() {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    if (::GetClassInfoExW(::GetModuleHandleW(nullptr), kClassName, &wc)) return;
    wc.lpfnWndProc = ::DefWindowProcW;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.lpszClassName = kClassName;
    ::RegisterClassExW(&wc);
}

}  // namespace

TWin32UiThread::TWin32UiThread() : threadId_(::GetCurrentThreadId()) {
    RegisterClassOnce();
    window_ = ::CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                ::GetModuleHandleW(nullptr), nullptr);
    ::SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    ::SetWindowLongPtrW(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&TWin32UiThread::WindowProc));
}

TWin32UiThread::~TWin32UiThread() {
    // Posts that come later are dropped; the window goes before the tasks it might still run.
    {
        std::lock_guard<std::mutex> lock(mutex_);
        closed_ = true;
        tasks_.clear();
    }
    for (auto& [id, fire] : timers_) ::KillTimer(window_, id);
    timers_.clear();
    ::SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
    ::DestroyWindow(window_);
}

bool TWin32UiThread::IsCurrent() const { return ::GetCurrentThreadId() == threadId_; }

void TWin32UiThread::Post(std::function<void()> task) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (closed_) return;
        tasks_.push_back(std::move(task));
        if (wakePosted_) return;
        wakePosted_ = true;
    }
    // Outside the lock: posting is a call into the system (under wine a round trip to its server),
    // and the UI thread takes the same lock for every turn. Should the window be gone meanwhile,
    // the message goes nowhere and so do the tasks.
    // PostMessage fails only when the queue is full (10000 messages); one is ever on its way.
    if (!::PostMessageW(window_, kWakeMessage, 0, 0)) {
        std::lock_guard<std::mutex> lock(mutex_);
        wakePosted_ = false;
    }
}

void TWin32UiThread::RunTurn() {
    std::deque<std::function<void()>> turn;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        turn.swap(tasks_);
        wakePosted_ = false;
    }
    // Tasks posted while these run wait for the next turn.
    for (auto& task : turn) task();
}

void TWin32UiThread::Wake() {
    // Input or a paint waiting: they go first, and the tasks follow on a timer message.
    if (HIWORD(::GetQueueStatus(QS_INPUT | QS_PAINT)) != 0) {
        ::SetTimer(window_, kDeferredTurn, USER_TIMER_MINIMUM, nullptr);
        return;
    }
    RunTurn();
}

void TWin32UiThread::RunPending() {
    ::KillTimer(window_, kDeferredTurn);
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (tasks_.empty()) return;
        }
        RunTurn();
    }
}

uintptr_t TWin32UiThread::StartTimer(std::chrono::milliseconds delay, std::function<void()> fire, uintptr_t id) {
    if (id == 0) id = nextTimer_++;
    timers_[id] = std::move(fire);
    const auto ms = delay.count() < USER_TIMER_MINIMUM ? USER_TIMER_MINIMUM : static_cast<UINT>(delay.count());
    ::SetTimer(window_, id, ms, nullptr);
    return id;
}

void TWin32UiThread::StopTimer(uintptr_t id) {
    if (timers_.erase(id)) ::KillTimer(window_, id);
}

bool TWin32UiThread::TimerActive(uintptr_t id) const { return timers_.count(id) != 0; }

LRESULT CALLBACK TWin32UiThread::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<TWin32UiThread*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!self) return ::DefWindowProcW(window, message, wParam, lParam);
    if (message == kWakeMessage) {
        self->Wake();
        return 0;
    }
    if (message == WM_TIMER) {
        const uintptr_t id = wParam;
        ::KillTimer(window, id);
        if (id == kDeferredTurn) {
            self->RunTurn();
            return 0;
        }
        auto found = self->timers_.find(id);
        if (found == self->timers_.end()) return 0;
        // Single shot: the timer is over before it fires, so the callback may start it again.
        std::function<void()> fire = std::move(found->second);
        self->timers_.erase(found);
        if (fire) fire();
        return 0;
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

void TWin32FrameTimer::Start(std::chrono::milliseconds delay, std::function<void()> fire) {
    Stop();
    id_ = thread_.StartTimer(delay, std::move(fire));
}

void TWin32FrameTimer::Stop() {
    if (id_) thread_.StopTimer(id_);
    id_ = 0;
}

bool TWin32FrameTimer::Active() const { return id_ && thread_.TimerActive(id_); }

}  // namespace win32ui
