// TFormLog, the log window's logic: its lines, filter, find, drain and commands, over a view
// (TLogWindowView) that the toolkit of the build implements, posting to the UI thread and a frame
// timer (unUiThread.h).
#pragma once
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/unGlobals.h"
#include "platform/clock.h"
#include "ui/logwindow/unFormShablon.h"
#include "ui/logwindow/unLogDrain.h"
#include "ui/logwindow/unLogLineFilter.h"
#include "ui/logwindow/unLogLineFinder.h"
#include "ui/logwindow/unLogLineQueue.h"
#include "ui/logwindow/unLogLineStore.h"
#include "ui/logwindow/unLogWindowMenu.h"
#include "ui/logwindow/unLogWindowView.h"
#include "ui/unUiThread.h"

// Lines may come from any thread (AddToLogW, LineQueue()); everything else belongs to the UI
// thread, construction and destruction included.
class TFormLog : public TfmShablon {
    // First, so that FEntries can refer to it.
    TLogLineStore store_;

public:
    using TLogEntry = ::TLogEntry;
    using TClock = TLogDrain::TClock;
    // The window holds at most this many lines; the oldest go first.
    static constexpr std::size_t MaxLines = 10001;
    // Image of a line by message type (an index into RunImages); -1 is none.
    static constexpr int EntryImageIndex[LogTypeCount] = {2, 4, 3, -1};
    static constexpr std::chrono::microseconds DrainBudget = TLogDrain::DefaultBudget;
    static constexpr std::chrono::milliseconds DrainInterval = TLogDrain::Interval;
    static constexpr std::size_t DrainChunk = TLogDrain::Chunk;
    static constexpr std::size_t DropChunk = TLogDrain::DropChunk;
    // The window's caption and the command entry's height.
    static const std::u16string Caption;
    static constexpr int32_t CommandLineHeight = 17;

    // Lays the window out (a strip across the bottom of the screen, its caption), wires the view
    // to itself, and leaves the window hidden.
    TFormLog(std::unique_ptr<TLogWindowView> view, std::shared_ptr<TUiThread> thread,
             std::unique_ptr<TFrameTimer> timer);
    // Lines from other threads are dropped from here on; then the view goes.
    ~TFormLog() override;
    TFormLog(const TFormLog&) = delete;
    TFormLog& operator=(const TFormLog&) = delete;

    TLogWindowView& View() const { return *view_; }
    TLogLineStore& Store() { return store_; }
    const TLogLineStore& Store() const { return store_; }
    const TLogLineFilter& Filter() const { return filter_; }

    // Every line, oldest first: its ID and its node.
    const std::deque<TLogEntry>& FEntries;
    TNordMessage OnCommand;

    // UI thread only. Inserts a line stamped with the current time, after every line waiting;
    // returns its node.
    TLogLine* AddEntry(TLogTypeMessage type, int32_t id, int32_t parentID, const std::u16string& text);
    // Any thread: "[letter] code: text" with the time; always 1.
    int32_t AddToLogW(TLogGroupMessage group, TLogTypeMessage type, const std::u16string& format, const TArgs& args);
    // Removes every line, including lines logged but not yet shown.
    void NClearClick();
    // The command entry's key handler (LogKeyEnter for Enter); the key is never consumed and the
    // entry keeps its text.
    void CommandKeyDown(int key, bool ctrl);

    // A command of the menu or its key; `checked` is a checkable command's new state.
    void Command(TLogCommand command, int index = 0, bool checked = false);
    // A checkable command's state.
    bool CommandChecked(TLogCommand command, int index = 0) const;

    // The selected lines as the text log file has them, oldest first, each ending in a line end.
    std::u16string SelectedFileText() const;
    // Puts SelectedFileText on the clipboard; nothing when nothing is selected.
    void CopySelection();
    // Writes the lines shown (those the filter lets through) as the text log file has them,
    // oldest first, in the 8-bit code page with CR LF; a failure is told in the message box. True
    // when written.
    bool SaveAsText(const std::u16string& fileName);
    // Asks the view for a file name, starting in the user's documents folder with "txt" as the
    // suffix, and saves.
    void SaveAsTextClick();
    // While paused, new lines go in but the view keeps the rows it shows; else it shows the newest.
    void SetPaused(bool paused);
    bool Paused() const { return paused_; }
    void SetTypeShown(TLogTypeMessage type, bool shown);
    void SetGroupShown(TLogGroupMessage group, bool shown);
    // Makes current, and brings into view, the next line below the current one (round from the
    // top) that contains `text`, case ignored; false when no line shown does.
    bool Find(const std::u16string& text);
    bool FindNext();
    // Asks for the text to find and finds it.
    void FindClick();

    void Show();
    void Hide();
    bool Visible() const;

    // Called on the UI thread around each turn of lines: true before, false after.
    std::function<void(bool starting)> OnDrainTurn;
    // The drain's budget per turn and the clock it reads (the steady clock by default).
    void SetDrainBudget(std::chrono::nanoseconds budget, TClock clock = {}) { drain_.SetBudget(budget, std::move(clock)); }
    // Lines the last turn took off the backlog, shown or dropped unseen.
    std::size_t LastDrainLines() const { return drain_.LastLines(); }

    // UI thread, when the view is about to paint: takes the lines whose turn is due now, so that
    // this paint shows them instead of a second paint after the posted turn. The turn stays
    // posted and then finds less or nothing to do.
    void DrainBeforePaint();

    // The entry for other threads; it outlives the window and then drops lines.
    std::shared_ptr<TLogLineQueue> LineQueue() const { return queue_; }

    static std::u16string MessageText(TLogGroupMessage group, TLogTypeMessage type, const std::u16string& format,
                                      const TArgs& args);
    // Minutes, seconds and milliseconds: "nn:ss:zzz".
    static std::u16string TimeText(const platform::LocalDateTime& time);
    // EntryImageIndex, -1 for a type outside the table.
    static int ImageIndex(int type);

private:
    friend class TLogLineQueue;
    // UI thread: inserts lines in order as one batch, keeping the view on the newest line (when
    // a line it shows came) or, while paused, on the rows it shows. Returns the last line's node.
    TLogLine* InsertLines(std::vector<TLogWindowLine>& lines);
    void DrainTurn(TLogBacklog& backlog);
    void DrainAll(TLogBacklog& backlog);
    bool WaitForFrame();
    bool TakeFrame() { return drain_.TakeFrame(); }
    void FilterChanged();

    TLogLineFilter filter_;
    TLogLineFinder finder_;
    std::unique_ptr<TLogWindowView> view_;
    std::shared_ptr<TUiThread> thread_;
    std::unique_ptr<TFrameTimer> timer_;
    TLogDrain drain_;
    std::shared_ptr<TLogLineQueue> queue_;
    // Set while InsertLines runs.
    bool inserting_ = false;
    bool paused_ = false;
};
