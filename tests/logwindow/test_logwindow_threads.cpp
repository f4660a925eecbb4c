// Tests of lines reaching the Qt log window from other threads through its event loop.
#include "logwindow_support.h"

#include <QAction>
#include <QPointer>
#include <QScrollBar>

#include <memory>
#include <thread>

namespace {
using namespace logwindow_test;

TEST_F(LogWindow, LinesFromAnotherThreadArriveThroughTheEventLoop) {
    QtLogWindow window;
    auto queue = window->LineQueue();
    std::thread([queue] {
        for (int n = 0; n < 500; ++n)
            queue->AddToLogW(lgNone, ltNone, u"%d", LogArgs(n));
    }).join();
    EXPECT_TRUE(window->FEntries.empty()) << "nothing touches the window off its thread";
    ASSERT_TRUE(WaitFor([&] { return queue->PendingCount() == 0; }));
    ASSERT_EQ(window.widget->FModel->rowCount(), 500);
    EXPECT_EQ(Body(window.widget->FModel->index(0, 0)), QStringLiteral("[N] Non: 499"));
}

TEST_F(LogWindow, ADrainPostedToAWindowThatWentIsDropped) {
    auto window = std::make_unique<QtLogWindow>();
    QPointer<TLogWindowWidget> widget(window->widget);
    auto queue = (*window)->LineQueue();
    std::thread([&] { queue->AddToLogW(lgNone, ltNone, u"pending", {}); }).join();
    EXPECT_EQ(queue->PendingCount(), 1u);
    window.reset();
    EXPECT_TRUE(widget.isNull());
    EXPECT_FALSE(queue->HasWindow());
    // The posted call went with the window's loop context; later lines go nowhere.
    QCoreApplication::processEvents();
    std::thread([&] { queue->AddToLogW(lgNone, ltNone, u"after", {}); }).join();
    QCoreApplication::processEvents();
    EXPECT_EQ(queue->PendingCount(), 0u);
}

// The line at the top of what the view shows.
const TLogLine* FirstShown(const TLogWindowWidget& widget) { return widget.TopLine(); }

TEST_F(LogWindow, PauseKeepsTheRowsShownThroughAStormFromAnotherThread) {
    QtLogWindow window;
    TLogWindowWidget& widget = *window.widget;
    window->Show();
    for (int n = 0; n < 200; ++n)
        window->AddToLogW(lgNone, ltNone, u"before %d", LogArgs(n));
    ASSERT_TRUE(WaitFor([&] { return widget.isVisible(); }));
    // Somewhere in the middle, as a user reading back would be.
    widget.FTree->scrollTo(widget.FModel->index(50, 0), QAbstractItemView::PositionAtTop);
    QCoreApplication::processEvents();
    const TLogLine* reading = FirstShown(widget);
    ASSERT_NE(reading, nullptr);
    ASSERT_NE(reading, window->Store().Line(nullptr, 0));

    widget.FPauseAction->trigger();
    EXPECT_TRUE(window->Paused());
    auto queue = window->LineQueue();
    std::thread storm([queue] {
        for (int n = 0; n < 3000; ++n)
            queue->AddToLogW(lgNone, ltNone, u"storm %d", LogArgs(n));
    });
    // Through every batch, not only at the end.
    bool moved = false;
    while (window->FEntries.size() < 3200 || queue->PendingCount() != 0) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        moved = moved || FirstShown(widget) != reading;
        if (storm.joinable() && window->FEntries.size() >= 3200)
            storm.join();
    }
    if (storm.joinable())
        storm.join();
    EXPECT_FALSE(moved);
    EXPECT_EQ(FirstShown(widget), reading);

    // Resumed, the view goes to the newest line and stays with the newest.
    widget.FPauseAction->trigger();
    EXPECT_FALSE(window->Paused());
    QCoreApplication::processEvents();
    EXPECT_EQ(FirstShown(widget), window->Store().Line(nullptr, 0));
    std::thread([queue] { queue->AddToLogW(lgNone, ltNone, u"after", {}); }).join();
    ASSERT_TRUE(WaitFor([&] { return queue->PendingCount() == 0; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(Body(widget.FTree->indexAt(QPoint(0, 0))), QStringLiteral("[N] Non: after"));
}

}  // namespace
