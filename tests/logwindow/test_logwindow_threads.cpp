// Tests of lines reaching the log window from other threads.
#include "logwindow_support.h"

#include <memory>
#include <thread>

namespace {
using namespace logwindow_test;

TEST_F(LogWindow, BatchFromAnotherThreadEqualsOneByOne) {
    TFormLog form;
    for (int i = 0; i < 9999; ++i)
        form.AddEntry(ltNone, 1, 0, u"old");
    auto queue = form.LineQueue();
    std::thread producer([&] {
        queue->AddEntry(ltNone, 100, 0, u"b1");
        queue->AddEntry(ltNone, 101, 1, u"b2 under old 1");  // entry 10001: still fits
        queue->AddEntry(ltNone, 102, 1, u"b3 parent gone");  // empties the window first
        queue->AddEntry(ltNone, 103, 102, u"b4 under b3");
        queue->AddToLogW(lgGeneral, ltInformation, u"b5 %d", LogArgs(5));
    });
    producer.join();
    EXPECT_EQ(queue->PendingCount(), 5u) << "nothing touches the window off its thread";
    EXPECT_EQ(form.FEntries.size(), 9999u);

    ASSERT_TRUE(WaitFor([&] { return queue->PendingCount() == 0; }));
    EXPECT_EQ(TopLevelBodies(form), (std::vector<QString>{"[I] Gen: b5 5", "b3 parent gone"}));
    ASSERT_EQ(form.FEntries.size(), 3u);
    EXPECT_EQ(form.FEntries[0].ID, 102);
    EXPECT_EQ(form.FEntries[1].Node->parent(), form.FEntries[0].Node);
    EXPECT_EQ(form.FEntries[2].ID, 0);
}

TEST_F(LogWindow, ClearRemovesEveryLineAndNewLinesStartAfresh) {
    TFormLog form;
    form.NClearClick();
    EXPECT_EQ(form.FTree->topLevelItemCount(), 0);

    form.AddEntry(ltNone, 1, 0, u"a");
    form.AddEntry(ltNone, 2, 1, u"b");
    // A line logged on another thread before the clear is removed with the rest.
    std::thread([q = form.LineQueue()] { q->AddEntry(ltNone, 3, 0, u"late"); }).join();
    form.NClearClick();
    EXPECT_EQ(form.FTree->topLevelItemCount(), 0);
    EXPECT_TRUE(form.FEntries.empty());
    EXPECT_EQ(form.LineQueue()->PendingCount(), 0u);

    // The old ID 1 is gone with its line.
    QTreeWidgetItem* fresh = form.AddEntry(ltNone, 4, 1, u"fresh");
    EXPECT_EQ(fresh->parent(), nullptr);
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
    for (int i = form.FTree->topLevelItemCount() - 1; i >= 0; --i) {
        const QStringList parts = Body(form.FTree->topLevelItem(i)).mid(9).split(' ');
        ASSERT_EQ(parts.size(), 2);
        const int t = parts[0].toInt(), n = parts[1].toInt();
        ASSERT_EQ(n, next[t]) << "thread " << t;
        ++next[t];
    }
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(next[t], kLines);
    EXPECT_EQ(next[kThreads], 50);
}


}  // namespace
