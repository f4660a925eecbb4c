// Stand-ins for what a toolkit gives the log window: a view that records what it is told, a UI
// thread whose posted tasks the test runs by hand, a frame timer the test fires, a clock the test
// moves.
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/codepage.h"
#include "ui/logwindow/unFormLog.h"
#include "ui/logwindow/unLogForm.h"

namespace uilog {

// Drives a TFormLog without a toolkit, so that the test decides when posted work runs and when a
// frame falls due. FakeWindow builds the view, thread and timer through FakeParts::Make and hands
// them to the form, while pointers to them stay behind for the test. Posted tasks wait in a queue
// until RunOne or RunAll, and a delayed shot waits until Fire. What the form tells the view lands
// in public fields, and fields the test sets beforehand supply the view's answers. The free
// functions at the end read the form's rows back as text.
class FakeUiThread : public TUiThread {
public:
    bool IsCurrent() const override { return std::this_thread::get_id() == owner_; }
    void Post(std::function<void()> task) override {
        std::lock_guard<std::mutex> lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    std::size_t Waiting() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return tasks_.size();
    }
    // Runs the oldest task; false when none waits.
    bool RunOne() {
        // The task is moved out under the lock but called after it is released. A task may itself
        // call Post, which takes the same non-recursive mutex and would otherwise deadlock.
        std::function<void()> task;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (tasks_.empty())
                return false;
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        task();
        return true;
    }
    // Runs tasks, also those they post, until none waits; returns how many ran.
    std::size_t RunAll() {
        // A task that posts one more gives 2. A task that keeps posting itself would never let
        // this loop end; step such a chain with RunOne.
        std::size_t ran = 0;
        while (RunOne())
            ++ran;
        return ran;
    }
    // Drops every waiting task unrun, as a loop that ends does.
    void Drop() {
        // Captured objects are destroyed here with the mutex held, so their destructors must not
        // call Post or Waiting.
        std::lock_guard<std::mutex> lock(mutex_);
        tasks_.clear();
    }

private:
    // The thread that constructs the fake counts as the UI thread for good, and being const it is
    // compared without the lock.
    const std::thread::id owner_ = std::this_thread::get_id();
    mutable std::mutex mutex_;
    std::deque<std::function<void()>> tasks_;
};

class FakeFrameTimer : public TFrameTimer {
public:
    void Start(std::chrono::milliseconds delay, std::function<void()> fire) override {
        delay_ = delay;
        // There is one slot: a second Start replaces the pending shot, yet both count in starts_.
        fire_ = std::move(fire);
        ++starts_;
    }
    // Delay and Starts keep their values after a stop, so they can still be checked.
    void Stop() override { fire_ = nullptr; }
    bool Active() const override { return static_cast<bool>(fire_); }
    // Fires the pending shot; false when none is pending.
    bool Fire() {
        if (!fire_)
            return false;
        // The slot is emptied before the call, because the callback may call Start again and that
        // new shot must survive. The explicit null is needed since a moved-from std::function has
        // no specified state.
        auto fire = std::move(fire_);
        fire_ = nullptr;
        fire();
        return true;
    }
    std::chrono::milliseconds Delay() const { return delay_; }
    int Starts() const { return starts_; }

private:
    std::function<void()> fire_;
    std::chrono::milliseconds delay_{0};
    int starts_ = 0;
};

// The rows as a view would show them: the top row's line is what the test or the controller
// last scrolled to.
class FakeLogView : public TLogWindowView {
public:
    // Set on destruction, so a test can see the view go.
    bool* destroyed = nullptr;
    ~FakeLogView() override {
        if (destroyed)
            *destroyed = true;
    }

    // Null until Attach; ScrollToTop and SelectAll follow it without a check.
    TFormLog* controller = nullptr;
    int attached = 0, detached = 0;
    bool hasScreen = true;
    int32_t screenWidth = 1280, screenHeight = 1024;
    TBounds bounds;
    std::u16string caption;
    bool visible = false;
    TWindowState state = wsNormal;

    // The line pointers in this class are borrowed: the view never deletes a line, and they must
    // not be followed once it is gone.
    const TLogLine* top = nullptr;
    int scrollsToTop = 0;
    std::vector<std::pair<const TLogLine*, TScrollHint>> scrolledTo;
    const TLogLine* current = nullptr;
    std::set<const TLogLine*> expanded;
    std::vector<const TLogLine*> selected;
    bool filtering = false;
    int filterChanges = 0;
    // A missing key means the form never set that command, which differs from false. Look it up
    // with find or at, since operator[] would add an entry.
    std::map<std::pair<TLogCommand, int>, bool> checks;
    std::u16string clipboard;
    int clipboardSets = 0;
    std::u16string documents = u"/home/user/Documents";
    std::vector<TSaveFileRequest> saveRequests;
    std::u16string saveAnswer;
    std::vector<std::u16string> textQuestions;
    // Starts without a value, which is a different answer from an empty text.
    std::optional<std::u16string> textAnswer;
    std::u16string commandText;

    void Attach(TFormLog& form) override {
        controller = &form;
        ++attached;
    }
    void Detach() override { ++detached; }
    bool ScreenSize(int32_t& width, int32_t& height) const override {
        // On false the two outputs stay untouched.
        if (!hasScreen)
            return false;
        width = screenWidth;
        height = screenHeight;
        return true;
    }
    void ScrollToTop() override {
        ++scrollsToTop;
        top = controller->Store().Line(nullptr, 0);
    }
    const TLogLine* TopLine() const override { return top; }
    void ScrollToLine(const TLogLine& line, TScrollHint hint) override {
        // Every request is recorded with its hint, but only PositionAtTop moves the top row; after
        // other hints TopLine answers as before.
        scrolledTo.emplace_back(&line, hint);
        if (hint == PositionAtTop)
            top = &line;
    }
    const TLogLine* CurrentLine() const override { return current; }
    void SetCurrentLine(const TLogLine& line) override {
        current = &line;
        // Making a line current reduces the selection to that line.
        selected = {&line};
    }
    bool Expanded(const TLogLine& line) const override { return expanded.count(&line) != 0; }
    std::vector<const TLogLine*> SelectedLines() const override { return selected; }
    void SelectAll() override {
        selected.clear();
        // Takes the entries the filter shows, in entry order, whether or not they are expanded.
        for (const TLogEntry& entry : controller->FEntries)
            if (controller->Filter().Shown(entry.Node))
                selected.push_back(entry.Node);
    }
    bool FilterChanged(bool nowFiltering) override {
        ++filterChanges;
        // True only when filtering goes on or off. Going from off to on and then to another filter
        // returns true, then false, while filterChanges reaches 2.
        const bool swapped = nowFiltering != filtering;
        filtering = nowFiltering;
        return swapped;
    }
    void SetCommandChecked(TLogCommand command, int index, bool checked) override {
        checks[{command, index}] = checked;
    }
    void SetClipboardText(const std::u16string& text) override {
        clipboard = text;
        ++clipboardSets;
    }
    std::u16string DocumentsFolder() const override { return documents; }
    std::u16string AskSaveFileName(const TSaveFileRequest& request) override {
        saveRequests.push_back(request);
        return saveAnswer;
    }
    std::optional<std::u16string> AskText(const std::u16string& question, const std::u16string& label,
                                          const std::u16string& initial) override {
        textQuestions.push_back(question + u"|" + label + u"|" + initial);
        return textAnswer;
    }
    std::u16string CommandText() const override { return commandText; }

    TBounds Bounds() const override { return bounds; }
    void SetBounds(const TBounds& b) override { bounds = b; }
    TWindowState State() const override { return state; }
    void SetState(TWindowState s) override { state = s; }
    std::u16string Caption() const override { return caption; }
    void SetCaption(const std::u16string& c) override { caption = c; }
    bool Visible() const override { return visible; }
    void Show() override { visible = true; }
    void Hide() override { visible = false; }
};

// A window over the fakes; the test keeps its hands on them.
struct FakeParts {
    // The form owns the view and timer after FakeWindow is built, so these two pointers dangle
    // once it is destroyed; the thread is shared and lives on.
    FakeLogView* view = nullptr;
    std::shared_ptr<FakeUiThread> thread = std::make_shared<FakeUiThread>();
    FakeFrameTimer* timer = nullptr;

    TLogWindowParts Make() {
        TLogWindowParts parts;
        auto v = std::make_unique<FakeLogView>();
        auto t = std::make_unique<FakeFrameTimer>();
        // Taken before the moves below, which leave v and t null.
        view = v.get();
        timer = t.get();
        parts.View = std::move(v);
        parts.Thread = thread;
        parts.Timer = std::move(t);
        return parts;
    }
};

struct FakeWindow : FakeParts {
    // Declared in the derived struct, so the form is destroyed before the thread pointer in
    // FakeParts.
    std::unique_ptr<TFormLog> form;
    FakeWindow() {
        TLogWindowParts parts = Make();
        form = std::make_unique<TFormLog>(std::move(parts.View), parts.Thread, std::move(parts.Timer));
    }
    TFormLog* operator->() const { return form.get(); }
    TFormLog& operator*() const { return *form; }
};

// The line's text without its "nn:ss:zzz " time, which must be there.
inline std::string Body(const TLogLine* line) {
    EXPECT_NE(line, nullptr);
    if (!line)
        return {};
    const std::string text = platform::Utf16ToUtf8(line->Text);
    // The length test comes first and guards the indexing. In "12:34:567 text" the separators sit
    // at 2, 5 and 9, so the body starts at 10; the digits themselves are not checked.
    const bool stamped = text.size() >= 10 && text[2] == ':' && text[5] == ':' && text[9] == ' ';
    EXPECT_TRUE(stamped) << text;
    return stamped ? text.substr(10) : text;
}

// A null parent stands for the top level, here and in RowCount.
inline TLogLine* TopLevel(const TFormLog& form, std::size_t row) { return form.Store().Line(nullptr, row); }
inline std::size_t TopLevelCount(const TFormLog& form) { return form.Store().RowCount(nullptr); }
inline TLogLine* Child(const TFormLog& form, const TLogLine* parent, std::size_t row) {
    return form.Store().Line(parent, row);
}

inline std::vector<std::string> TopLevelBodies(const TFormLog& form) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < TopLevelCount(form); ++i)
        out.push_back(Body(TopLevel(form, i)));
    return out;
}

class LogWindowLogic : public ::testing::Test {
protected:
    void SetUp() override { platform::SetAnsiCodePage("UTF-8"); }
    // Undone after each test so that the code page does not carry over into the next one.
    void TearDown() override { platform::ResetAnsiCodePage(); }
};

}  // namespace uilog
