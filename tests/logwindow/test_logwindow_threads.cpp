// Tests of lines reaching the log window from other threads.
#include "logwindow_support.h"

#include <QAction>
#include <QScrollBar>

#include <chrono>
#include <memory>
#include <tuple>
#include <thread>

namespace {
using namespace logwindow_test;

// Each entry's ID, its text and the position of its parent's entry (-1 at the top level).
std::vector<std::tuple<int32_t, QString, int>> Shape(const TFormLog& form) {
    std::vector<std::tuple<int32_t, QString, int>> out;
    for (const TFormLog::TLogEntry& entry : form.FEntries) {
        int parent = -1;
        for (std::size_t i = 0; i < form.FEntries.size(); ++i)
            if (entry.Node->Parent && form.FEntries[i].Node == entry.Node->Parent)
                parent = static_cast<int>(i);
        out.emplace_back(entry.ID, Body(entry.Node), parent);
    }
    return out;
}

TEST_F(LogWindow, BatchFromAnotherThreadEqualsOneByOne) {
    struct Line {
        int32_t id, parentID;
        const char16_t* text;
    };
    const Line batch[] = {
        {100, 0, u"b1"},
        {101, 1, u"b2 under old 1"},    // entry 10001: still fits
        {102, 1, u"b3 under old 2"},    // old 1 goes with b2, so the next old line is the parent
        {103, 102, u"b4 under b3"},     // fits again
        {0, 0, u"b5"},                  // old 2 goes with b3 and b4
    };
    TFormLog form, oneByOne;
    for (int i = 0; i < 9999; ++i) {
        form.AddEntry(ltNone, 1, 0, u"old");
        oneByOne.AddEntry(ltNone, 1, 0, u"old");
    }
    auto queue = form.LineQueue();
    std::thread producer([&] {
        for (const Line& line : batch)
            queue->AddEntry(ltNone, line.id, line.parentID, line.text);
    });
    producer.join();
    EXPECT_EQ(queue->PendingCount(), 5u) << "nothing touches the window off its thread";
    EXPECT_EQ(form.FEntries.size(), 9999u);
    for (const Line& line : batch)
        oneByOne.AddEntry(ltNone, line.id, line.parentID, line.text);

    ASSERT_TRUE(WaitFor([&] { return queue->PendingCount() == 0; }));
    EXPECT_EQ(Shape(form), Shape(oneByOne));
    ASSERT_EQ(form.FEntries.size(), 9999u);
    EXPECT_EQ(Body(TopLevel(form, 0)), QStringLiteral("b5"));
    EXPECT_EQ(Body(TopLevel(form, 1)), QStringLiteral("b1"));
    EXPECT_EQ(form.FEntries[9997].ID, 100);
}

TEST_F(LogWindow, ClearRemovesEveryLineAndNewLinesStartAfresh) {
    TFormLog form;
    form.NClearClick();
    EXPECT_EQ(TopLevelCount(form), 0);

    form.AddEntry(ltNone, 1, 0, u"a");
    form.AddEntry(ltNone, 2, 1, u"b");
    // A line logged on another thread before the clear is removed with the rest.
    std::thread([q = form.LineQueue()] { q->AddEntry(ltNone, 3, 0, u"late"); }).join();
    form.NClearClick();
    EXPECT_EQ(TopLevelCount(form), 0);
    EXPECT_TRUE(form.FEntries.empty());
    EXPECT_EQ(form.LineQueue()->PendingCount(), 0u);

    // The old ID 1 is gone with its line.
    TLogLine* fresh = form.AddEntry(ltNone, 4, 1, u"fresh");
    EXPECT_EQ(fresh->Parent, nullptr);
    EXPECT_EQ(form.FEntries.size(), 1u);
    QCoreApplication::processEvents();
    EXPECT_EQ(form.FEntries.size(), 1u);
}

TEST_F(LogWindow, LinesAfterTheWindowIsGoneAreDropped) {
    auto form = std::make_unique<TFormLog>();
    auto queue = form->LineQueue();
    std::thread([&] { queue->AddToLogW(lgNone, ltNone, u"pending", {}); }).join();
    EXPECT_EQ(queue->PendingCount(), 1u);
    form.reset();
    EXPECT_FALSE(queue->HasWindow());
    EXPECT_EQ(queue->PendingCount(), 0u);
    // The queued call died with the window; later lines from any thread go nowhere.
    QCoreApplication::processEvents();
    std::thread([&] { EXPECT_EQ(queue->AddToLogW(lgNone, ltNone, u"after", {}), 1); }).join();
    EXPECT_EQ(queue->AddToLogW(lgNone, ltNone, u"after on the GUI thread", {}), 1);
    EXPECT_EQ(queue->PendingCount(), 0u);
}

TEST_F(LogWindow, LinesFromFourThreadsArriveCompleteAndInOrder) {
    constexpr int kThreads = 4, kLines = 2400;  // with the 50 below: within the window's cap
    TFormLog form;
    form.show();
    auto queue = form.LineQueue();
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([queue, t] {
            for (int n = 0; n < kLines; ++n)
                queue->AddToLogW(lgNone, ltNone, u"%d %d", LogArgs(t, n));
        });
    // Lines logged on the GUI thread meanwhile keep their place too.
    for (int n = 0; n < 50; ++n) {
        form.AddToLogW(lgNone, ltNone, u"%d %d", LogArgs(kThreads, n));
        QCoreApplication::processEvents();
    }
    for (auto& th : threads)
        th.join();
    const std::size_t total = kThreads * kLines + 50;
    ASSERT_TRUE(WaitFor([&] { return form.FEntries.size() == total; })) << form.FEntries.size();

    // Oldest at the bottom: walk upwards and expect each thread's numbers to count up.
    std::vector<int> next(kThreads + 1, 0);
    for (int i = TopLevelCount(form) - 1; i >= 0; --i) {
        const QStringList parts = Body(TopLevel(form, i)).mid(9).split(' ');
        ASSERT_EQ(parts.size(), 2);
        const int t = parts[0].toInt(), n = parts[1].toInt();
        ASSERT_EQ(n, next[t]) << "thread " << t;
        ++next[t];
    }
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(next[t], kLines);
    EXPECT_EQ(next[kThreads], 50);
}

// The line at the top of what the view shows.
const TLogLine* FirstShown(const TFormLog& form) { return form.FModel->Node(form.FTree->indexAt(QPoint(0, 0))); }

TEST_F(LogWindow, PauseKeepsTheRowsShownThroughAStormFromAnotherThread) {
    TFormLog form;
    form.show();
    for (int n = 0; n < 200; ++n)
        form.AddToLogW(lgNone, ltNone, u"before %d", LogArgs(n));
    ASSERT_TRUE(WaitFor([&] { return form.isVisible(); }));
    // Somewhere in the middle, as a user reading back would be.
    form.FTree->scrollTo(form.FModel->index(50, 0), QAbstractItemView::PositionAtTop);
    QCoreApplication::processEvents();
    const TLogLine* reading = FirstShown(form);
    ASSERT_NE(reading, nullptr);
    ASSERT_NE(reading, TopLevel(form, 0));

    form.FPauseAction->trigger();
    EXPECT_TRUE(form.Paused());
    auto queue = form.LineQueue();
    std::thread storm([queue] {
        for (int n = 0; n < 3000; ++n)
            queue->AddToLogW(lgNone, ltNone, u"storm %d", LogArgs(n));
    });
    // Through every batch, not only at the end.
    bool moved = false;
    while (form.FEntries.size() < 3200 || queue->PendingCount() != 0) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        moved = moved || FirstShown(form) != reading;
        if (storm.joinable() && form.FEntries.size() >= 3200)
            storm.join();
    }
    if (storm.joinable())
        storm.join();
    EXPECT_FALSE(moved);
    EXPECT_EQ(FirstShown(form), reading);
    EXPECT_EQ(Body(TopLevel(form, 0)), QStringLiteral("[N] Non: storm 2999")) << "the lines went in all the same";

    // Resumed, the view goes to the newest line and stays with the newest.
    form.FPauseAction->trigger();
    EXPECT_FALSE(form.Paused());
    QCoreApplication::processEvents();
    EXPECT_EQ(FirstShown(form), TopLevel(form, 0));
    std::thread([queue] { queue->AddToLogW(lgNone, ltNone, u"after", {}); }).join();
    ASSERT_TRUE(WaitFor([&] { return queue->PendingCount() == 0; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(Body(FirstShown(form)), QStringLiteral("[N] Non: after"));
}

TEST_F(LogWindow, ADrainTurnStopsAtItsBudgetAndTheRestComesInLaterTurns) {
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
        TFormLog form;
        form.FModel->SetCapacity(c.capacity);
        steady_clock::time_point now{};
        form.SetDrainBudget(milliseconds(3), [&] { return now += milliseconds(1); });
        auto queue = form.LineQueue();
        std::thread([queue] {
            for (int n = 0; n < kLines; ++n)
                queue->AddToLogW(lgNone, ltNone, u"%d", LogArgs(n));
        }).join();
        ASSERT_EQ(queue->PendingCount(), std::size_t(kLines));

        // One posted call is one turn; each turn leaves the rest for a call it posts anew.
        std::size_t turns = 0, most = 0, taken = 0;
        while (queue->PendingCount() != 0 && turns < kLines) {
            QCoreApplication::sendPostedEvents(&form, QEvent::MetaCall);
            ++turns;
            most = std::max(most, form.LastDrainLines());
            taken += form.LastDrainLines();
            ASSERT_EQ(queue->PendingCount(), kLines - taken);
            ASSERT_GT(form.LastDrainLines(), 0u) << "turn " << turns;
        }
        EXPECT_LE(most, c.perTurn);
        EXPECT_GT(turns, kLines / c.perTurn - 1);

        // Newest first, the cap's worth of the newest lines.
        const std::size_t kept = std::min<std::size_t>(kLines, c.capacity);
        ASSERT_EQ(form.FEntries.size(), kept);
        ASSERT_EQ(TopLevelCount(form), int(kept));
        EXPECT_EQ(Body(TopLevel(form, 0)), QStringLiteral("[N] Non: %1").arg(kLines - 1));
        EXPECT_EQ(Body(TopLevel(form, int(kept) - 1)), QStringLiteral("[N] Non: %1").arg(kLines - int(kept)));
    }
}

}  // namespace
