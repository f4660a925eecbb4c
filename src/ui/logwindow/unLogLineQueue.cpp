// The log window's thread-safe entry.
#include "ui/logwindow/unLogLineQueue.h"

#include "ui/logwindow/unFormLog.h"
#include "ui/logwindow/unLogLineText.h"
#include "ui/unUiThread.h"

TLogLineQueue::TLogLineQueue(TFormLog* window, TUiThread* thread) : window_(window), thread_(thread) {}

TLogLineQueue::~TLogLineQueue() = default;

int32_t TLogLineQueue::AddToLogW(TLogGroupMessage group, TLogTypeMessage type, const std::u16string& format,
                                 const TArgs& args) {
    Post(StampedMessageLine(group, type, format, args));
    return 1;
}

void TLogLineQueue::AddEntry(TLogTypeMessage type, int32_t id, int32_t parentID, const std::u16string& text) {
    Post(StampedLogLine(type, id, parentID, text));
}

bool TLogLineQueue::HasWindow() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return window_ != nullptr;
}

std::size_t TLogLineQueue::PendingCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return pending_.size() + backlogSize_.load(std::memory_order_relaxed);
}

TUiThread* TLogLineQueue::DrainToPostLocked() {
    if (drainPosted_ || !window_)
        return nullptr;
    drainPosted_ = true;
    ++posting_;
    return thread_;
}

void TLogLineQueue::PostDrain(TUiThread* thread) {
    if (!thread)
        return;
    // A posted call goes behind the input and paint events already waiting, so each turn of
    // lines leaves the loop to them first. It holds the queue, not the window, and finds out then
    // whether the window is still there.
    thread->Post([self = shared_from_this()] { self->DrainTurn(); });
    std::lock_guard<std::mutex> lock(mutex_);
    if (--posting_ == 0)
        posted_.notify_all();
}

void TLogLineQueue::Post(TLogWindowLine line) {
    TFormLog* window = nullptr;
    TUiThread* drainOn = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!window_)
            return;
        if (!thread_->IsCurrent() || !pending_.empty() || backlogSize_.load(std::memory_order_relaxed) != 0) {
            if (line.ParentID != 0)
                ++pendingNested_;
            pending_.push_back(std::move(line));
            drainOn = DrainToPostLocked();
        } else {
            window = window_;
        }
    }
    if (!window) {
        PostDrain(drainOn);
        return;
    }
    // The UI thread with nothing waiting: at once. Only the UI thread destroys the window.
    std::vector<TLogWindowLine> one;
    one.push_back(std::move(line));
    window->InsertLines(one);
}

bool TLogLineQueue::TakePending(TFormLog*& window, bool stillPosted) {
    std::vector<TLogWindowLine> fresh;
    std::size_t nested = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!stillPosted) drainPosted_ = false;
        window = window_;
        if (!window)
            return false;
        fresh.swap(pending_);
        std::swap(nested, pendingNested_);
        backlog_.Add(std::move(fresh), nested);
        backlogSize_.store(backlog_.Size(), std::memory_order_relaxed);
    }
    return true;
}

void TLogLineQueue::DrainTurn() {
    TFormLog* window = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        window = window_;
    }
    // Caught up, the window takes lines once a frame; the drain stays posted meanwhile, so
    // nobody posts another.
    if (!window || (backlog_.Empty() && window->WaitForFrame()))
        return;
    if (!TakePending(window))
        return;
    window->DrainTurn(backlog_);
    TUiThread* drainOn = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        backlogSize_.store(backlog_.Size(), std::memory_order_relaxed);
        if (!backlog_.Empty())
            drainOn = DrainToPostLocked();
    }
    PostDrain(drainOn);
}

void TLogLineQueue::DrainBeforePaint() {
    TFormLog* window = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        window = window_;
        // Whatever waits has a turn posted (or on the frame timer) for it.
        if (!window || (pending_.empty() && backlog_.Empty())) return;
    }
    // Caught up, lines still go in once a frame.
    if (backlog_.Empty() && !window->TakeFrame()) return;
    if (!TakePending(window, true)) return;
    window->DrainTurn(backlog_);
    backlogSize_.store(backlog_.Size(), std::memory_order_relaxed);
}

void TLogLineQueue::DrainAll() {
    TFormLog* window = nullptr;
    if (!TakePending(window))
        return;
    window->DrainAll(backlog_);
    backlogSize_.store(0, std::memory_order_relaxed);
}

void TLogLineQueue::Discard() {
    std::lock_guard<std::mutex> lock(mutex_);
    pending_.clear();
    pendingNested_ = 0;
    backlog_.Clear();
    backlogSize_.store(0, std::memory_order_relaxed);
}

void TLogLineQueue::Detach() {
    std::unique_lock<std::mutex> lock(mutex_);
    window_ = nullptr;
    thread_ = nullptr;
    // The window's thread object goes after this: no post may still be on its way to it.
    posted_.wait(lock, [this] { return posting_ == 0; });
    pending_.clear();
    pendingNested_ = 0;
    backlog_.Clear();
    backlogSize_.store(0, std::memory_order_relaxed);
}
