// TFormLog, the log window: a tree of message lines, newest first, and a hidden command entry;
// TLogLineQueue, the door through which any thread hands it lines; TLogForm, the hub's window
// document that owns the window.
#pragma once
#include <QPointer>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/unGlobals.h"
#include "logging/unLogGlobals.h"
#include "qt/logwindow/unFormShablon.h"
#include "platform/clock.h"

class QLineEdit;
class QThread;
class QTreeWidget;
class QTreeWidgetItem;
class TFormLog;

// One line on its way into the window, its text already complete with the time in front.
struct TLogWindowLine {
    TLogTypeMessage Type = ltNone;
    int32_t ID = 0;
    int32_t ParentID = 0;
    std::u16string Text;
};

// The window's thread-safe entry. A caller on any thread formats its line with its time on its
// own thread and appends it to a pending list; when the list was empty it posts one queued
// call, and the GUI thread then takes the whole list and inserts it as one batch. Nobody ever
// waits for the GUI thread. Lines of one thread keep their order. Once the window is gone,
// lines are dropped. A caller on the GUI thread inserts at once, after what is pending.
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
    std::size_t PendingCount() const;

private:
    friend class TFormLog;
    explicit TLogLineQueue(TFormLog* window);
    void Post(TLogWindowLine line);
    // GUI thread: inserts what is pending, then `extra` when given.
    void Drain(TLogWindowLine* extra = nullptr);
    void Discard();
    void Detach();

    mutable std::mutex mutex_;
    QPointer<TFormLog> window_;  // read and cleared only under mutex_
    QThread* guiThread_ = nullptr;
    std::vector<TLogWindowLine> pending_;
};

class TFormLog : public TfmShablon {
    Q_OBJECT
public:
    // One line of the window: its ID (0 for plain messages, not unique) and its tree node.
    struct TLogEntry {
        int32_t ID = 0;
        QTreeWidgetItem* Node = nullptr;
    };
    // More entries than this, and the next line empties the window first.
    static constexpr std::size_t MaxEntries = 10000;
    // Image of a line by message type; -1 is none.
    static constexpr int EntryImageIndex[LogTypeCount] = {2, 4, 3, -1};

    explicit TFormLog(QWidget* parent = nullptr);
    ~TFormLog() override;

    QLineEdit* FCommandLine = nullptr;
    std::vector<TLogEntry> FEntries;
    TNordMessage OnCommand;
    QTreeWidget* FTree = nullptr;

    // GUI thread only. Inserts a line stamped with the current time; returns its node.
    QTreeWidgetItem* AddEntry(TLogTypeMessage type, int32_t id, int32_t parentID, const std::u16string& text);
    // Any thread: "[letter] code: text" with the time; always 1.
    int32_t AddToLogW(TLogGroupMessage group, TLogTypeMessage type, const std::u16string& format, const TArgs& args);
    // GUI thread only. Removes every line, including lines logged but not yet shown.
    void NClearClick();
    // The command entry's key handler; the key is never consumed.
    void CommandKeyDown(int key, Qt::KeyboardModifiers modifiers);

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
    // GUI thread: inserts lines in order as one batch, with the same result as one at a time.
    void InsertLines(std::vector<TLogWindowLine>& lines);
    void RemoveAll();

    std::shared_ptr<TLogLineQueue> queue_;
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
