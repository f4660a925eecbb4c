// TLogLineQueue: the door through which any thread hands the log window its lines.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/unGlobals.h"
#include "ui/logwindow/unLogBacklog.h"
#include "ui/logwindow/unLogWindowLine.h"

class TFormLog;
class TUiThread;

// A caller on any thread formats its line with its time on its own thread and appends it to a
// pending list; when no drain is on its way it posts one to the UI thread. The UI thread then
// takes the whole list over and inserts lines for at most the window's drain budget per turn of
// its loop, posting the next turn while lines are left, so that a storm of lines never stalls
// input and painting. Nobody ever waits for the UI thread. Lines of one thread keep their order.
// Once the window is gone, lines are dropped. A caller on the UI thread inserts at once when
// nothing is waiting, else after what is waiting.
class TLogLineQueue : public std::enable_shared_from_this<TLogLineQueue> {
public:
    ~TLogLineQueue();
    TLogLineQueue(const TLogLineQueue&) = delete;
    TLogLineQueue& operator=(const TLogLineQueue&) = delete;

    // The window's AddToLogW: one message line, ID 0 at the top level; always 1.
    int32_t AddToLogW(TLogGroupMessage group, TLogTypeMessage type, const std::u16string& format, const TArgs& args);
    // The window's AddEntry, without handing back the node.
    void AddEntry(TLogTypeMessage type, int32_t id, int32_t parentID, const std::u16string& text);
    // False once the window has been destroyed.
    bool HasWindow() const;
    // Lines logged and not yet in the window.
    std::size_t PendingCount() const;

private:
    friend class TFormLog;
    // `thread` belongs to the window and is used only while the window is there.
    TLogLineQueue(TFormLog* window, TUiThread* thread);
    void Post(TLogWindowLine line);
    // The posted call: one turn's worth of lines.
    void DrainTurn();
    // UI thread: everything waiting, at once.
    void DrainAll();
    // UI thread, before the window paints: the turn that is due now, if any (see
    // TFormLog::DrainBeforePaint). What is posted stays posted.
    void DrainBeforePaint();
    // UI thread: the pending list joins the backlog; false once the window is gone. A turn that
    // was posted is over unless `stillPosted`.
    bool TakePending(TFormLog*& window, bool stillPosted = false);
    // Under mutex_: the thread to post the next turn to, unless one is on its way or the window
    // is gone. The post itself is PostDrain's, after the lock: it is a call into the system, and
    // the UI thread takes mutex_ every turn. Until it is done Detach waits.
    TUiThread* DrainToPostLocked();
    void PostDrain(TUiThread* thread);
    void Discard();
    void Detach();

    mutable std::mutex mutex_;
    TFormLog* window_;     // read and cleared only under mutex_
    TUiThread* thread_;    // read and cleared only under mutex_
    int posting_ = 0;      // posts under way outside mutex_
    std::condition_variable posted_;
    std::vector<TLogWindowLine> pending_;
    std::size_t pendingNested_ = 0;
    bool drainPosted_ = false;
    // The UI thread's own; its size is kept where PendingCount can see it.
    TLogBacklog backlog_;
    std::atomic<std::size_t> backlogSize_{0};
};
