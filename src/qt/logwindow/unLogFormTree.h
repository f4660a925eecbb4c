// TFormLog, the log window: a tree of message lines, newest first, and a hidden command entry;
// TLogLineQueue, the door through which any thread hands it lines; TLogForm, the hub's window
// document that owns the window.
#pragma once
#include <QModelIndex>
#include <QPointer>
#include <QString>
#include <QtGlobal>

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/unGlobals.h"
#include "logging/unLogGlobals.h"
#include "platform/clock.h"
#include "qt/logwindow/unFormShablon.h"
#include "qt/logwindow/unLogLineModel.h"

class QAction;
class QLineEdit;
class QMenu;
class QThread;
class QTimer;
class QTreeView;
class TFormLog;

// Lines handed over to the GUI thread and not yet in the window, oldest first: the lists as the
// queue handed them over, so that taking them over costs nothing per line.
class TLogBacklog {
public:
    bool Empty() const { return size_ == 0; }
    std::size_t Size() const { return size_; }
    // Lines with a parent ID among them.
    std::size_t Nested() const { return nested_; }
    void Add(std::vector<TLogWindowLine>&& lines, std::size_t nested);
    // Moves up to `count` of the oldest lines to the end of `out`; returns how many.
    std::size_t Take(std::vector<TLogWindowLine>& out, std::size_t count);
    // Drops up to `count` of the oldest lines; returns how many.
    std::size_t Drop(std::size_t count);
    void Clear();

private:
    void PopEmptyFront();

    std::deque<std::vector<TLogWindowLine>> lists_;
    std::size_t front_ = 0;  // lines of lists_.front() already gone
    std::size_t size_ = 0;
    std::size_t nested_ = 0;
};

// The window's thread-safe entry. A caller on any thread formats its line with its time on its
// own thread and appends it to a pending list; when no drain is on its way it posts one queued
// call. The GUI thread then takes the whole list over and inserts lines for at most the window's
// drain budget per turn of its event loop, posting the next turn while lines are left, so that a
// storm of lines never stalls input and painting. Nobody ever waits for the GUI thread. Lines of
// one thread keep their order. Once the window is gone, lines are dropped. A caller on the GUI
// thread inserts at once when nothing is waiting, else after what is waiting.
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
    explicit TLogLineQueue(TFormLog* window);
    void Post(TLogWindowLine line);
    // The queued call: one turn's worth of lines.
    void DrainTurn();
    // GUI thread: everything waiting, at once.
    void DrainAll();
    // GUI thread: the pending list joins the backlog; false once the window is gone.
    bool TakePending(TFormLog*& window);
    // Posts the next turn unless one is on its way; under mutex_.
    void PostDrainLocked();
    void Discard();
    void Detach();

    mutable std::mutex mutex_;
    QPointer<TFormLog> window_;  // read and cleared only under mutex_
    QThread* guiThread_ = nullptr;
    std::vector<TLogWindowLine> pending_;
    std::size_t pendingNested_ = 0;
    bool drainPosted_ = false;
    // The GUI thread's own; its size is kept where PendingCount can see it.
    TLogBacklog backlog_;
    std::atomic<std::size_t> backlogSize_{0};
};

class TFormLog : public TfmShablon {
    Q_OBJECT
public:
    using TLogEntry = ::TLogEntry;
    using TClock = std::function<std::chrono::steady_clock::time_point()>;
    // The window holds at most this many lines; the oldest go first.
    static constexpr std::size_t MaxLines = 10001;
    // Image of a line by message type; -1 is none.
    static constexpr int EntryImageIndex[LogTypeCount] = {2, 4, 3, -1};
    // The time lines may take of one turn of the event loop; the rest waits for the next turn.
    static constexpr std::chrono::microseconds DrainBudget{3000};
    // A turn that finds nothing waiting before it comes this long after the last such turn:
    // lines that come steadily are taken once a frame.
    static constexpr std::chrono::milliseconds DrainInterval{16};
    // Lines taken between two looks at the clock.
    static constexpr std::size_t DrainChunk = 64;
    // Lines dropped unseen between two looks at the clock: those with a window's worth of newer
    // lines behind them, which would be pushed out before they were ever painted.
    static constexpr std::size_t DropChunk = 1024;

    explicit TFormLog(QWidget* parent = nullptr);
    ~TFormLog() override;

    QLineEdit* FCommandLine = nullptr;
    // The lines, newest first, and the tree view over them.
    TLogLineModel* const FModel;
    // Every line, oldest first: its ID and its node.
    const std::deque<TLogEntry>& FEntries;
    TNordMessage OnCommand;
    QTreeView* FTree = nullptr;
    TLogLineFilter* FFilter = nullptr;

    // The tree's context menu and its commands, also reachable by their keys.
    QMenu* FMenu = nullptr;
    QAction* FCopyAction = nullptr;
    QAction* FSelectAllAction = nullptr;
    QAction* FFindAction = nullptr;
    QAction* FFindNextAction = nullptr;
    QAction* FPauseAction = nullptr;
    QAction* FSaveAction = nullptr;
    QAction* FClearAction = nullptr;
    std::array<QAction*, LogTypeCount> FTypeActions{};
    std::array<QAction*, LogGroupCount> FGroupActions{};

    // GUI thread only. Inserts a line stamped with the current time, after every line waiting;
    // returns its node.
    TLogLine* AddEntry(TLogTypeMessage type, int32_t id, int32_t parentID, const std::u16string& text);
    // Any thread: "[letter] code: text" with the time; always 1.
    int32_t AddToLogW(TLogGroupMessage group, TLogTypeMessage type, const std::u16string& format, const TArgs& args);
    // GUI thread only. Removes every line, including lines logged but not yet shown.
    void NClearClick();
    // The command entry's key handler; the key is never consumed.
    void CommandKeyDown(int key, Qt::KeyboardModifiers modifiers);

    // The selected lines as the text log file has them, oldest first, one a line.
    QString SelectedFileText() const;
    // Puts SelectedFileText on the clipboard; nothing when nothing is selected.
    void CopySelection();
    // Writes the lines shown (those the filter lets through) as the text log file has them,
    // oldest first, in the 8-bit code page; a failure is told in the message box. True when
    // written.
    bool SaveAsText(const QString& fileName);
    // Asks for a file name (SaveFileNameHook, else the file dialog) and saves.
    void SaveAsTextClick();
    // While paused, new lines go in but the view keeps the rows it shows; else it shows the newest.
    void SetPaused(bool paused);
    bool Paused() const { return paused_; }
    void SetTypeShown(TLogTypeMessage type, bool shown);
    void SetGroupShown(TLogGroupMessage group, bool shown);
    // Selects the next line below the current one (wrapping round) that contains `text`, case
    // ignored; false when no line shown does.
    bool Find(const QString& text);
    bool FindNext();
    // Asks for the text to find and finds it.
    void FindClick();

    // Stands in for the file dialog of SaveAsTextClick when set.
    std::function<QString()> SaveFileNameHook;
    // Called on the GUI thread around each turn of lines: true before, false after.
    std::function<void(bool starting)> OnDrainTurn;
    // The drain's budget per turn and the clock it reads (the steady clock by default).
    void SetDrainBudget(std::chrono::nanoseconds budget, TClock clock = {});
    // Lines the last turn took off the backlog, shown or dropped unseen.
    std::size_t LastDrainLines() const { return lastDrainLines_; }

    // The entry for other threads; it outlives the window and then drops lines.
    std::shared_ptr<TLogLineQueue> LineQueue() const { return queue_; }

    // "[I] Gen: " and the formatted message (the format itself when formatting fails); a
    // group or type outside its table shows "?" for its code.
    static std::u16string MessageText(TLogGroupMessage group, TLogTypeMessage type, const std::u16string& format,
                                      const TArgs& args);
    // Minutes, seconds and milliseconds: "nn:ss:zzz".
    static std::u16string TimeText(const platform::LocalDateTime& time);
    static int ImageIndex(TLogTypeMessage type);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class TLogLineQueue;
    void BuildMenu();
    // GUI thread: inserts lines in order as one batch, keeping the view on the newest line or,
    // while paused, on the rows it shows. Returns the last line's node.
    TLogLine* InsertLines(std::vector<TLogWindowLine>& lines);
    // GUI thread: one turn's worth of the backlog, within the budget.
    void DrainTurn(TLogBacklog& backlog);
    // GUI thread: all of it.
    void DrainAll(TLogBacklog& backlog);
    // Takes from the backlog what is worth inserting, up to `limit` lines at a time.
    std::size_t TakeChunk(TLogBacklog& backlog, std::vector<TLogWindowLine>& batch);
    // True when the last turn that started caught up was less than DrainInterval ago; the
    // next turn is then on the frame timer.
    bool WaitForFrame();
    bool Shown(const TLogLine* node) const;
    // Between the view's indexes and the model's, whether the filter stands between or not.
    QModelIndex ToSource(const QModelIndex& index) const;
    QModelIndex FromSource(const QModelIndex& index) const;
    // Puts the filter between the model and the view, or takes it away.
    void ShowFiltered(bool filtered);
    void LetGoOfCurrentIn(const QModelIndex& parent, int first, int last);

    std::shared_ptr<TLogLineQueue> queue_;
    bool paused_ = false;
    QString findText_;
    std::chrono::nanoseconds budget_ = DrainBudget;
    TClock clock_;
    std::size_t lastDrainLines_ = 0;
    // The lines a turn's budget affords, as turns so far cost; none known at first.
    std::size_t linesPerTurn_ = SIZE_MAX;
    std::chrono::steady_clock::time_point nextTurn_ = std::chrono::steady_clock::time_point::min();
    QTimer* frameTimer_ = nullptr;
};

// The hub's window document: owns one TFormLog, hidden until Show. Log calls and NewNode may come
// from any thread (they go through the window's line queue); Show, Close and Dispose belong to
// the GUI thread, as do construction and destruction.
class TLogForm : public TLogDocumentA {
public:
    TLogForm();
    ~TLogForm() override;

    // The window, or none once disposed of.
    TFormLog* Window() const { return FWindow.get(); }

    // Destroys the window (a failure there is swallowed), then the base Dispose.
    void Dispose() override;
    // The window's AddToLogW: always 1; after Dispose the line is dropped.
    int32_t AddToLogW(TLogGroupMessage group, TLogTypeMessage type, const std::u16string& format,
                      const TArgs& args) override;
    // The base Close, then hides the window.
    bool Close() override;
    // Numbered NextNodeID whatever `id` says; the window shows it under the line of `parentID`.
    TLogNode* NewNode(TLogTypeMessage type, const std::u16string& text, int32_t parentID, int32_t id) override;
    void Show() override;

private:
    struct WindowDeleter {
        void operator()(TFormLog* window) const;
    };
    std::unique_ptr<TFormLog, WindowDeleter> FWindow;
    // Set once by the constructor and kept after Dispose, so that a late line from another
    // thread meets a queue that drops it rather than a window that is gone.
    const std::shared_ptr<TLogLineQueue> queue_;
};

// Makes TLogForm the hub's window document. Creation fails, so that the hub leaves the window
// out, when no QApplication exists or the hub is built off the GUI thread.
void InstallLogWindowFactory();
