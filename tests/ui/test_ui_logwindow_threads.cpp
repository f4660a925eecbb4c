// The log window's lines from other threads, its drain with a fake clock and a hand-pumped UI
// thread, and the hub's window document.
#include <chrono>
#include <memory>
#include <thread>
#include <tuple>

#include "logging/unLogDocuments.h"
#include "test_support.h"
#include "ui_logwindow_fakes.h"

namespace {
using namespace uilog;

// Each entry's ID, its text and the position of its parent's entry (-1 at the top level).
std::vector<std::tuple<int32_t, std::string, int>> Shape(const TFormLog& form) {
    std::vector<std::tuple<int32_t, std::string, int>> out;
    for (const TFormLog::TLogEntry& entry : form.FEntries) {
        int parent = -1;
        for (std::size_t i = 0; i < form.FEntries.size(); ++i)
            if (entry.Node->Parent && form.FEntries[i].Node == entry.Node->Parent)
                parent = static_cast<int>(i);
        out.emplace_back(entry.ID, Body(entry.Node), parent);
    }
    return out;
}

TEST_F(LogWindowLogic, BatchFromAnotherThreadEqualsOneByOne) {
    struct Line {
        int32_t id, parentID;
        const char16_t* text;
    };
    const Line batch[] = {
        {100, 0, u"b1"},
        {101, 1, u"b2 under old 1"},  // entry 10001: still fits
        {102, 1, u"b3 under old 2"},  // old 1 goes with b2, so the next old line is the parent
        {103, 102, u"b4 under b3"},   // fits again
        {0, 0, u"b5"},                // old 2 goes with b3 and b4
    };
    FakeWindow window, oneByOne;
    for (int i = 0; i < 9999; ++i) {
        window->AddEntry(ltNone, 1, 0, u"old");
        oneByOne->AddEntry(ltNone, 1, 0, u"old");
    }
    auto queue = window->LineQueue();
    std::thread producer([&] {
        for (const Line& line : batch)
            queue->AddEntry(ltNone, line.id, line.parentID, line.text);
    });
    producer.join();
    EXPECT_EQ(queue->PendingCount(), 5u) << "nothing touches the window off its thread";
    EXPECT_EQ(window->FEntries.size(), 9999u);
    EXPECT_EQ(window.thread->Waiting(), 1u) << "one drain posted for the five lines";
    for (const Line& line : batch)
        oneByOne->AddEntry(ltNone, line.id, line.parentID, line.text);

    window.thread->RunAll();
    EXPECT_EQ(queue->PendingCount(), 0u);
    EXPECT_EQ(Shape(*window), Shape(*oneByOne));
    ASSERT_EQ(window->FEntries.size(), 9999u);
    EXPECT_EQ(Body(TopLevel(*window, 0)), "b5");
    EXPECT_EQ(Body(TopLevel(*window, 1)), "b1");
    EXPECT_EQ(window->FEntries[9997].ID, 100);
}

TEST_F(LogWindowLogic, ClearRemovesEveryLineAndNewLinesStartAfresh) {
    FakeWindow window;
    window->NClearClick();
    EXPECT_EQ(TopLevelCount(*window), 0u);

    window->AddEntry(ltNone, 1, 0, u"a");
    window->AddEntry(ltNone, 2, 1, u"b");
    // A line logged on another thread before the clear is removed with the rest.
    std::thread([q = window->LineQueue()] { q->AddEntry(ltNone, 3, 0, u"late"); }).join();
    window->NClearClick();
    EXPECT_EQ(TopLevelCount(*window), 0u);
    EXPECT_TRUE(window->FEntries.empty());
    EXPECT_EQ(window->LineQueue()->PendingCount(), 0u);

    // The old ID 1 is gone with its line.
    TLogLine* fresh = window->AddEntry(ltNone, 4, 1, u"fresh");
    EXPECT_EQ(fresh->Parent, nullptr);
    EXPECT_EQ(window->FEntries.size(), 1u);
    window.thread->RunAll();
    EXPECT_EQ(window->FEntries.size(), 1u);
}

TEST_F(LogWindowLogic, LinesAfterTheWindowIsGoneAreDropped) {
    FakeWindow window;
    auto queue = window->LineQueue();
    std::thread([&] { queue->AddToLogW(lgNone, ltNone, u"pending", {}); }).join();
    EXPECT_EQ(queue->PendingCount(), 1u);
    window.form.reset();
    EXPECT_FALSE(queue->HasWindow());
    EXPECT_EQ(queue->PendingCount(), 0u);
    // The posted drain finds no window; later lines from any thread go nowhere.
    window.thread->RunAll();
    std::thread([&] { EXPECT_EQ(queue->AddToLogW(lgNone, ltNone, u"after", {}), 1); }).join();
    EXPECT_EQ(queue->AddToLogW(lgNone, ltNone, u"after on the UI thread", {}), 1);
    EXPECT_EQ(queue->PendingCount(), 0u);
    EXPECT_EQ(window.thread->Waiting(), 0u);
}

TEST_F(LogWindowLogic, LinesFromFourThreadsArriveCompleteAndInOrder) {
    constexpr int kThreads = 4, kLines = 2400;  // with the 50 below: within the window's cap
    FakeWindow window;
    // The loop below counts turns, not time: a clock that moves with every reading keeps the
    // wait for the next frame from eating the turns on a fast machine.
    std::chrono::steady_clock::time_point now{};
    window->SetDrainBudget(std::chrono::milliseconds(3), [&] { return now += std::chrono::milliseconds(1); });
    auto queue = window->LineQueue();
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([queue, t] {
            for (int n = 0; n < kLines; ++n)
                queue->AddToLogW(lgNone, ltNone, u"%d %d", LogArgs(t, n));
        });
    // Lines logged on the UI thread meanwhile keep their place too.
    for (int n = 0; n < 50; ++n) {
        window->AddToLogW(lgNone, ltNone, u"%d %d", LogArgs(kThreads, n));
        window.thread->RunOne();
        window.timer->Fire();
    }
    for (auto& th : threads)
        th.join();
    const std::size_t total = kThreads * kLines + 50;
    for (int turns = 0; window->FEntries.size() < total && turns < 100000; ++turns)
        if (!window.thread->RunOne())
            window.timer->Fire();
    ASSERT_EQ(window->FEntries.size(), total);

    // Oldest at the bottom: walk upwards and expect each thread's numbers to count up.
    std::vector<int> next(kThreads + 1, 0);
    for (std::size_t i = TopLevelCount(*window); i-- > 0;) {
        const std::string body = Body(TopLevel(*window, i)).substr(9);
        const std::size_t blank = body.find(' ');
        ASSERT_NE(blank, std::string::npos) << body;
        const int t = std::stoi(body.substr(0, blank)), n = std::stoi(body.substr(blank + 1));
        ASSERT_EQ(n, next[t]) << "thread " << t;
        ++next[t];
    }
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(next[t], kLines);
    EXPECT_EQ(next[kThreads], 50);
}

TEST_F(LogWindowLogic, PauseKeepsTheRowsShownThroughAStormFromAnotherThread) {
    FakeWindow window;
    for (int n = 0; n < 200; ++n)
        window->AddToLogW(lgNone, ltNone, u"before %d", LogArgs(n));
    const TLogLine* reading = TopLevel(*window, 50);
    window.view->top = reading;
    window->Command(TLogCommand::Pause, 0, true);
    auto queue = window->LineQueue();
    std::thread storm([queue] {
        for (int n = 0; n < 3000; ++n)
            queue->AddToLogW(lgNone, ltNone, u"storm %d", LogArgs(n));
    });
    // Through every batch, not only at the end.
    bool moved = false;
    while (window->FEntries.size() < 3200 || queue->PendingCount() != 0) {
        if (!window.thread->RunOne())
            window.timer->Fire();
        moved = moved || window.view->top != reading;
        std::this_thread::yield();
    }
    storm.join();
    EXPECT_FALSE(moved);
    EXPECT_EQ(Body(TopLevel(*window, 0)), "[N] Non: storm 2999");
}

TEST_F(LogWindowLogic, ADrainTurnStopsAtItsBudgetAndTheRestComesInLaterTurns) {
    using namespace std::chrono;
    struct Case {
        std::size_t capacity;
        // The most one turn may take: three looks at the clock, each a millisecond later.
        std::size_t perTurn;
    };
    // Room for every line, and a small window where most lines are dropped unseen.
    const Case cases[] = {{200000, 3 * TFormLog::DrainChunk}, {1000, 3 * TFormLog::DropChunk}};
    constexpr int kLines = 100000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.capacity);
        FakeWindow window;
        window->Store().SetCapacity(c.capacity);
        steady_clock::time_point now{};
        window->SetDrainBudget(milliseconds(3), [&] { return now += milliseconds(1); });
        auto queue = window->LineQueue();
        std::thread([queue] {
            for (int n = 0; n < kLines; ++n)
                queue->AddToLogW(lgNone, ltNone, u"%d", LogArgs(n));
        }).join();
        ASSERT_EQ(queue->PendingCount(), std::size_t(kLines));

        // One posted call is one turn; each turn leaves the rest for a call it posts anew.
        std::size_t turns = 0, most = 0, taken = 0;
        while (queue->PendingCount() != 0 && turns < kLines) {
            ASSERT_EQ(window.thread->Waiting(), 1u);
            window.thread->RunOne();
            ++turns;
            most = std::max(most, window->LastDrainLines());
            taken += window->LastDrainLines();
            ASSERT_EQ(queue->PendingCount(), kLines - taken);
            ASSERT_GT(window->LastDrainLines(), 0u) << "turn " << turns;
        }
        EXPECT_LE(most, c.perTurn);
        EXPECT_GT(turns, kLines / c.perTurn - 1);

        // Newest first, the cap's worth of the newest lines.
        const std::size_t kept = std::min<std::size_t>(kLines, c.capacity);
        ASSERT_EQ(window->FEntries.size(), kept);
        ASSERT_EQ(TopLevelCount(*window), kept);
        EXPECT_EQ(Body(TopLevel(*window, 0)), "[N] Non: " + std::to_string(kLines - 1));
        EXPECT_EQ(Body(TopLevel(*window, kept - 1)), "[N] Non: " + std::to_string(kLines - int(kept)));
    }
}

// A window whose drain reads a clock the test moves (each turn within its budget), and lines
// logged from another thread.
struct ClockedWindow {
    FakeWindow window;
    std::chrono::steady_clock::time_point now{};
    std::shared_ptr<TLogLineQueue> queue = window->LineQueue();
    ClockedWindow() {
        window->SetDrainBudget(std::chrono::milliseconds(3), [this] { return now; });
    }
    void Log(const char16_t* text) {
        std::thread([&] { queue->AddToLogW(lgNone, ltNone, text, {}); }).join();
    }
};

TEST_F(LogWindowLogic, APaintTakesTheLinesDueAndTheTurnsOnTheirWayFindThemGone) {
    using namespace std::chrono;
    ClockedWindow clocked;
    FakeWindow& window = clocked.window;
    steady_clock::time_point& now = clocked.now;
    const auto& queue = clocked.queue;
    auto log = [&](const char16_t* text) { clocked.Log(text); };

    window->DrainBeforePaint();
    EXPECT_TRUE(window->FEntries.empty()) << "nothing waits";
    log(u"first");
    ASSERT_EQ(window.thread->Waiting(), 1u);
    window->DrainBeforePaint();
    EXPECT_EQ(TopLevelBodies(*window), (std::vector<std::string>{"[N] Non: first"})) << "this paint shows it";

    // The posted turn stays on its way, so a line meanwhile posts nothing more; within the frame
    // neither the next paint nor that turn takes it, the frame timer does.
    log(u"second");
    EXPECT_EQ(window.thread->Waiting(), 1u);
    window->DrainBeforePaint();
    window.thread->RunAll();
    EXPECT_EQ(window->FEntries.size(), 1u);
    ASSERT_TRUE(window.timer->Active());
    // A paint after the frame takes it first; the timer's turn then finds nothing to add.
    now += milliseconds(16);
    window->DrainBeforePaint();
    ASSERT_TRUE(window.timer->Fire());
    EXPECT_EQ(TopLevelBodies(*window), (std::vector<std::string>{"[N] Non: second", "[N] Non: first"}));

    // And lines keep coming in order after it.
    log(u"third");
    now += milliseconds(16);
    for (int turns = 0; turns < 4 && (window.thread->RunOne() || window.timer->Fire()); ++turns) {
    }
    EXPECT_EQ(TopLevelBodies(*window),
              (std::vector<std::string>{"[N] Non: third", "[N] Non: second", "[N] Non: first"}));
    EXPECT_EQ(queue->PendingCount(), 0u);
}

// A view that paints in the middle of taking lines in, between the store's notices, and counts
// notices that come inside another (a model view's insertion would break on them).
class PaintingObserver : public TLogLineObserver {
public:
    explicit PaintingObserver(TFormLog& form) : form_(form) {}
    int paints = 0, nested = 0;
    void BeginInsertTop(std::size_t) override {
        nested += inside_;
        inside_ = true;
        ++paints;
        form_.DrainBeforePaint();
    }
    void EndInsertTop() override { inside_ = false; }
    void BeginInsertChild(const TLogLine&) override {}
    void EndInsertChild() override {}
    void BeginRemoveOldest(std::size_t, std::size_t) override {}
    void EndRemoveOldest() override {}
    void BeginReset() override {}
    void EndReset() override {}

private:
    TFormLog& form_;
    bool inside_ = false;
};

TEST_F(LogWindowLogic, APaintWhileLinesGoInDrainsNothingIntoTheirMiddle) {
    using namespace std::chrono;
    constexpr int kLines = 300;  // more than one turn's budget takes
    FakeWindow window;
    steady_clock::time_point now{};
    window->SetDrainBudget(milliseconds(3), [&] { return now += milliseconds(1); });
    PaintingObserver painter(*window);
    window->Store().SetObserver(&painter);
    auto queue = window->LineQueue();
    std::thread([queue] {
        for (int n = 0; n < kLines; ++n)
            queue->AddToLogW(lgNone, ltNone, u"%d", LogArgs(n));
    }).join();
    for (int turns = 0; queue->PendingCount() != 0 && turns < kLines; ++turns)
        if (!window.thread->RunOne())
            window.timer->Fire();
    EXPECT_GT(painter.paints, 1);
    EXPECT_EQ(painter.nested, 0);
    ASSERT_EQ(TopLevelCount(*window), std::size_t(kLines));
    for (int n = 0; n < kLines; ++n)
        ASSERT_EQ(Body(TopLevel(*window, std::size_t(kLines - 1 - n))), "[N] Non: " + std::to_string(n));
    window->Store().SetObserver(nullptr);
}

TEST_F(LogWindowLogic, CaughtUpTheWindowTakesLinesOnceAFrame) {
    using namespace std::chrono;
    ClockedWindow clocked;
    FakeWindow& window = clocked.window;
    steady_clock::time_point& now = clocked.now;
    auto log = [&](const char16_t* text) { clocked.Log(text); };

    log(u"first");
    ASSERT_TRUE(window.thread->RunOne());
    EXPECT_EQ(window->FEntries.size(), 1u) << "the first turn comes at once";

    // 5 ms later: the next line waits for the rest of the frame on the timer, and one drain
    // stays on its way for every line that comes meanwhile.
    now += milliseconds(5);
    log(u"second");
    ASSERT_TRUE(window.thread->RunOne());
    EXPECT_EQ(window->FEntries.size(), 1u);
    ASSERT_TRUE(window.timer->Active());
    EXPECT_EQ(window.timer->Delay(), milliseconds(11));
    log(u"third");
    EXPECT_EQ(window.thread->Waiting(), 0u);
    now += milliseconds(11);
    ASSERT_TRUE(window.timer->Fire());
    EXPECT_EQ(TopLevelBodies(*window), (std::vector<std::string>{"[N] Non: third", "[N] Non: second",
                                                                 "[N] Non: first"}));
    // A frame later nothing waits: the next line posts a turn of its own.
    now += milliseconds(20);
    log(u"fourth");
    EXPECT_EQ(window.thread->Waiting(), 1u);
    window.thread->RunAll();
    EXPECT_EQ(window->FEntries.size(), 4u);

    // On the UI thread a line goes in at once when nothing waits, and after what waits when
    // something does; AddEntry takes everything waiting first.
    window->AddToLogW(lgNone, ltNone, u"at once", {});
    EXPECT_EQ(window->FEntries.size(), 5u);
    log(u"from a thread");
    window->AddToLogW(lgNone, ltNone, u"behind it", {});
    EXPECT_EQ(window->FEntries.size(), 5u);
    window->AddEntry(ltNone, 0, 0, u"entry");
    EXPECT_EQ(TopLevelBodies(*window)[0], "entry");
    EXPECT_EQ(TopLevelBodies(*window)[1], "[N] Non: behind it");
    EXPECT_EQ(TopLevelBodies(*window)[2], "[N] Non: from a thread");
}

// --- TLogForm ----------------------------------------------------------------------------------

class LogFormLogic : public LogWindowLogic {
protected:
    void SetUp() override {
        LogWindowLogic::SetUp();
        InstallLogWindowFactory([this] { return parts_.Make(); });
    }
    void TearDown() override {
        SetLogWindowFactory(nullptr);
        LogWindowLogic::TearDown();
    }
    // Window, file and log service, as the program asks; without a bus the service is left out.
    std::unique_ptr<TLogDocuments> MakeHub() {
        return std::make_unique<TLogDocuments>(nullptr, TLogTypeSet(14), platform::FromAnsi(dir_.path()), 123,
                                               "test_ui_logform");
    }
    FakeParts parts_;
    testsupport::TempDir dir_;
};

TEST_F(LogFormLogic, HubMakesTheWindowFirstAndItsLinesReachIt) {
    auto hub = MakeHub();
    ASSERT_GE(hub->DocumentCount(), 2u);
    auto* document = dynamic_cast<TLogForm*>(hub->Document(0));
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->LogType(), lWindow);
    EXPECT_EQ(hub->Document(1)->LogType(), lFile);
    TFormLog* window = document->Window();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(&window->View(), parts_.view);
    EXPECT_FALSE(parts_.view->visible) << "hidden until Show";

    EXPECT_EQ(document->AddToLogW(lgSystem, ltError, u"сбой %d", LogArgs(3)), 1);
    EXPECT_TRUE(hub->AddToLog(lgNone, ltNone, "run ms=%d", LogArgs(32)));
    // A line from another thread arrives once the UI thread turns.
    std::thread([&] { hub->AddToLogW(lgGeneral, ltWarning, u"from a thread", {}); }).join();
    EXPECT_EQ(window->FEntries.size(), 2u);
    parts_.thread->RunAll();
    EXPECT_EQ(TopLevelBodies(*window),
              (std::vector<std::string>{"[W] Gen: from a thread", "[N] Non: run ms=32", "[E] Sys: сбой 3"}));

    hub->Show();
    EXPECT_TRUE(parts_.view->visible);
    // The hub's own Close does not reach its documents; the window's does.
    EXPECT_TRUE(document->Close());
    EXPECT_FALSE(parts_.view->visible) << "Close hides the window, it does not destroy it";
    // From another thread, Show and Close are posted to the UI thread.
    std::thread([&] { document->Show(); }).join();
    EXPECT_FALSE(parts_.view->visible);
    parts_.thread->RunAll();
    EXPECT_TRUE(parts_.view->visible);

    bool gone = false;
    parts_.view->destroyed = &gone;
    DisposeOwned(hub);
    EXPECT_TRUE(gone) << "Dispose destroys the window";
}

TEST_F(LogFormLogic, DisposeDestroysTheWindowAndLaterCallsFindNothing) {
    TLogForm document(parts_.Make());
    bool gone = false;
    parts_.view->destroyed = &gone;
    std::thread([&] { document.AddToLogW(lgNone, ltNone, u"pending", {}); }).join();
    // A Show posted from another thread before the window goes finds it gone.
    std::thread([&] { document.Show(); }).join();
    document.Dispose();
    EXPECT_TRUE(gone);
    EXPECT_EQ(document.Window(), nullptr);
    parts_.thread->RunAll();
    // Nothing is left to show, hide or receive lines, on any thread.
    document.Show();
    EXPECT_TRUE(document.Close());
    std::thread([&] {
        EXPECT_EQ(document.AddToLogW(lgNone, ltNone, u"late", {}), 1);
        document.Close();
    }).join();
    EXPECT_EQ(document.AddToLogW(lgNone, ltNone, u"late", {}), 1);
    document.NewNode(ltNone, u"late node", 0, 0);
    EXPECT_EQ(parts_.thread->Waiting(), 0u);
}

TEST_F(LogFormLogic, NewNodeNumbersItsOwnNodesAndShowsThemUnderTheirParents) {
    TLogForm document(parts_.Make());
    TFormLog& window = *document.Window();
    // The number passed in is not used: the document numbers its nodes 1, 2, 3 ...
    TLogNode* first = document.NewNode(ltError, u"робот", 0, 99);
    TLogNode* child = document.NewNode(ltNone, u"шаг", 1, 0);
    std::thread([&] { document.NewNode(ltWarning, u"from a thread", 2, 0); }).join();
    parts_.thread->RunAll();
    ASSERT_EQ(window.FEntries.size(), 3u);

    EXPECT_EQ(first->FID, 1);
    EXPECT_EQ(child->FID, 2);
    EXPECT_EQ(child->FParentID, 1);
    EXPECT_EQ(child->FText, u"шаг") << "the node's text has no time in front";
    EXPECT_EQ(document.FindNode(2), child);
    EXPECT_EQ(document.NextNodeID(), 4);

    ASSERT_EQ(TopLevelCount(window), 1u);
    TLogLine* top = TopLevel(window, 0);
    EXPECT_EQ(Body(top), "робот");
    EXPECT_EQ(TFormLog::ImageIndex(top->Type), 4);
    ASSERT_EQ(top->Children.size(), 1u);
    EXPECT_EQ(Body(Child(window, top, 0)), "шаг");
    ASSERT_EQ(Child(window, top, 0)->Children.size(), 1u);
    EXPECT_EQ(Body(Child(window, Child(window, top, 0), 0)), "from a thread");
    EXPECT_EQ(window.FEntries[2].ID, 3);
}

TEST_F(LogFormLogic, AFactoryThatMakesNoViewLeavesTheHubWithoutAWindow) {
    InstallLogWindowFactory([] { return TLogWindowParts{}; });
    auto hub = MakeHub();
    ASSERT_GE(hub->DocumentCount(), 1u);
    EXPECT_EQ(hub->Document(0)->LogType(), lFile);
    DisposeOwned(hub);
}

}  // namespace
