// The hold on work until the first frame: tasks wait for the first paint, run in order, go with
// their context, and run anyway when nothing paints.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QWidget>

#include <memory>
#include <vector>

#include "qt/platform/first_frame.h"

namespace {

// Runs the loop until `done` or `ms` have passed.
template <typename F>
bool Pump(F done, int ms = 5000) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

TEST(FirstFrame, TasksWaitForTheFirstPaintAndRunInOrderWithTheirContext) {
    QObject context;
    std::vector<int> ran;
    platform::AfterFirstFrame(&context, [&] { ran.push_back(0); });
    EXPECT_EQ(ran, std::vector<int>{0}) << "without a hold a task runs at once";

    platform::HoldUntilFirstFrame(60000);
    ASSERT_TRUE(platform::FirstFramePending());
    platform::HoldUntilFirstFrame(60000);  // a second hold is the same one
    auto gone = std::make_unique<QObject>();
    platform::AfterFirstFrame(&context, [&] { ran.push_back(1); });
    platform::AfterFirstFrame(gone.get(), [&] { ran.push_back(99); });
    platform::AfterFirstFrame(&context, [&] {
        ran.push_back(2);
        // Given while the waiting ones run: the hold is off, so at once.
        platform::AfterFirstFrame(&context, [&] { ran.push_back(3); });
    });
    gone.reset();
    QApplication::processEvents();
    EXPECT_EQ(ran, std::vector<int>{0}) << "nothing painted yet";

    QWidget window;
    window.resize(100, 100);
    window.show();
    ASSERT_TRUE(Pump([&] { return !platform::FirstFramePending(); }));
    EXPECT_EQ(ran, (std::vector<int>{0, 1, 2, 3}));
}

TEST(FirstFrame, AStartThatNeverPaintsRunsItsTasksAfterTheLimit) {
    bool ran = false;
    platform::HoldUntilFirstFrame(50);
    QObject context;
    platform::AfterFirstFrame(&context, [&] { ran = true; });
    EXPECT_FALSE(ran);
    EXPECT_TRUE(Pump([&] { return ran; }));
    EXPECT_FALSE(platform::FirstFramePending());
}

}  // namespace
