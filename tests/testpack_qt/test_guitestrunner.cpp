// Tests of the graphical runner's Qt window under the offscreen platform: what its widgets show
// of a run, and the runner's loop until the window is closed.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <string>
#include <vector>

#include "platform/codepage.h"
#include "qt/testpack/GuiTestRunner.h"
#include "test_support.h"

namespace {

// The names of the sample tests in the order they ran. It is global because the sample objects are
// out of the test body's reach, and SetUp clears it for each test.
std::vector<std::string> g_events;

// Finds the runner among the application's top-level widgets, for code that was not handed the
// window. Asking for a visible one keeps a window that is closed but not yet destroyed from being
// returned; null means that none is open.
TGUITestRunnerWindow* OpenRunner() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* runner = qobject_cast<TGUITestRunnerWindow*>(w); runner && runner->isVisible())
            return runner;
    return nullptr;
}

struct Sample : TTestCase {
    void Good() {
        // While a run goes on, Run is not offered and the bar shows the tests done.
        TGUITestRunnerWindow* runner = OpenRunner();
        Check(runner != nullptr, "no runner window");
        Check(!runner->RunButton()->isEnabled(), "Run enabled during a run");
        // Holds because Good is published first: no test of the run is done yet when it looks at
        // the bar.
        Check(runner->Progress()->value() == 0, "progress before the first test");
        g_events.push_back("Good");
    }
    void Bad() {
        // Noted before the failing check, so the list shows that the test ran however Check ends
        // it.
        g_events.push_back("Bad");
        Check(false, "wheel missing");
    }
    void AlsoGood() { g_events.push_back("AlsoGood"); }
};
// The order of publishing is the order of the run and of the rows in the tree: Good is child 0,
// Bad 1 and AlsoGood 2.
ZE_PUBLISH_TEST(Sample, Good);
ZE_PUBLISH_TEST(Sample, Bad);
ZE_PUBLISH_TEST(Sample, AlsoGood);

// Closes the window from inside a running test. NeverRuns stands behind it in the same suite, so
// its name in g_events would show that the run went on after the close.
struct Closer : TTestCase {
    void ClosesRunner() {
        g_events.push_back("ClosesRunner");
        if (TGUITestRunnerWindow* runner = OpenRunner())
            runner->close();
    }
    void NeverRuns() { g_events.push_back("NeverRuns"); }
};
ZE_PUBLISH_TEST(Closer, ClosesRunner);
ZE_PUBLISH_TEST(Closer, NeverRuns);

// Keeps the event loop going until the condition holds or 10 seconds are over, handling events for
// at most about 20 ms between two looks at the condition. The condition is asked once more at the
// end, so one that came true in the last slice still counts.
bool WaitFor(const std::function<bool()>& done) {
    QDeadlineTimer deadline(10000);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

class GuiRunner : public ::testing::Test {
protected:
    void SetUp() override {
        // A Russian user, whatever the machine's locale: the window speaks as the program does.
        env_.Set("LC_ALL", "ru_RU.UTF-8");
        // This setting is not tied to the fixture's life, so TearDown resets it by hand; LC_ALL
        // goes back by itself when env_ is destroyed.
        platform::SetAnsiCodePage("UTF-8");
        ClearRegisteredTests();
        g_events.clear();
    }
    void TearDown() override {
        ClearRegisteredTests();
        platform::ResetAnsiCodePage();
    }
    testsupport::EnvScope env_;
};

TEST_F(GuiRunner, TheWindowRunsOnOpeningAndShowsEachResult) {
    RegisterTest(u"Тест работы программы", TTestSuite::Of<Sample>());
    // Built after the registration, because the tree is expected to be filled as soon as the
    // window exists.
    TGUITestRunnerWindow runner;
    EXPECT_EQ(runner.windowTitle(), QStringLiteral("Самопроверка программы"));
    EXPECT_EQ(runner.RunButton()->text(), QStringLiteral("Запустить"));
    QTreeWidget* tree = runner.Tree();
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    QTreeWidgetItem* suite = tree->topLevelItem(0);
    EXPECT_EQ(suite->text(TGUITestRunnerWindow::ColName), QStringLiteral("Тест работы программы"));
    EXPECT_TRUE(suite->isExpanded());
    ASSERT_EQ(suite->childCount(), 3);
    EXPECT_EQ(suite->child(1)->text(TGUITestRunnerWindow::ColName), QStringLiteral("Bad"));
    EXPECT_TRUE(g_events.empty()) << "nothing runs before the window opens";

    runner.show();
    // show() returns before the run is done; the tests run while WaitFor handles events.
    ASSERT_TRUE(WaitFor([&] { return runner.Runner().FinishedRuns() == 1; }));
    EXPECT_EQ(g_events, (std::vector<std::string>{"Good", "Bad", "AlsoGood"}));

    const QColor passed = TGUITestRunnerWindow::Colour(TGUITestRunner::PassedColour);
    const QColor failed = TGUITestRunnerWindow::Colour(TGUITestRunner::FailedColour);
    EXPECT_EQ(passed, QColor(0, 128, 0));
    EXPECT_EQ(failed, QColor(255, 0, 0));
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    // Fetched again, so that the checks below do not lean on an item pointer taken before the run.
    suite = tree->topLevelItem(0);
    struct Row {
        int index;
        const char* result;
        QColor colour;
        const char* message;
    };
    // One row for each published test: its place under the suite, the result text, the colour of
    // both name and result, and the message, which is empty for a passed test.
    const Row rows[] = {
        {0, "пройден", passed, ""}, {1, "не пройден", failed, "wheel missing"}, {2, "пройден", passed, ""}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.index);
        QTreeWidgetItem* item = suite->child(r.index);
        EXPECT_EQ(item->text(TGUITestRunnerWindow::ColResult), QString::fromUtf8(r.result));
        EXPECT_EQ(item->foreground(TGUITestRunnerWindow::ColName).color(), r.colour);
        EXPECT_EQ(item->foreground(TGUITestRunnerWindow::ColResult).color(), r.colour);
        EXPECT_EQ(item->text(TGUITestRunnerWindow::ColMessage), QString::fromUtf8(r.message));
    }
    EXPECT_EQ(suite->child(1)->toolTip(TGUITestRunnerWindow::ColMessage), QStringLiteral("wheel missing"));
    // A single failure decides for the suite and the bar: two of three tests passed, yet both show
    // the failed state.
    EXPECT_EQ(suite->text(TGUITestRunnerWindow::ColResult), QStringLiteral("не пройден"));
    EXPECT_EQ(suite->foreground(TGUITestRunnerWindow::ColResult).color(), failed);
    EXPECT_EQ(runner.Progress()->maximum(), 3);
    EXPECT_EQ(runner.Progress()->value(), 3);
    EXPECT_EQ(runner.Progress()->palette().color(QPalette::Highlight), failed);
    EXPECT_EQ(runner.Summary()->text(), QStringLiteral("Пройдено: 2, не пройдено: 1"));
    EXPECT_TRUE(runner.RunButton()->isEnabled());

    // Run again from its button.
    g_events.clear();
    runner.RunButton()->click();
    // The counter goes on from the first run, so the wait is for 2; the bar starts over and ends
    // at 3 again, not at 6.
    ASSERT_TRUE(WaitFor([&] { return runner.Runner().FinishedRuns() == 2; }));
    EXPECT_EQ(g_events.size(), 3u);
    EXPECT_EQ(runner.Progress()->value(), 3);
}

TEST_F(GuiRunner, ShowAndRunReturnsCountsWhenClosed) {
    RegisterTest(u"Sample", TTestSuite::Of<Sample>());
    // RunRegisteredTestsGui does not return until the window is closed, so the timer has to be
    // started before it and does its work inside its loop. It looks every 10 ms and waits for the
    // finished run, because closing earlier would cut the run short and change the counts.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [] {
        TGUITestRunnerWindow* runner = OpenRunner();
        if (runner && runner->Runner().FinishedRuns() == 1)
            runner->close();
    });
    closer.start(10);
    TTestCounts counts = RunRegisteredTestsGui();
    EXPECT_EQ(counts.Passed, 2);
    EXPECT_EQ(counts.Failed, 1);
    EXPECT_EQ(OpenRunner(), nullptr);
}

TEST_F(GuiRunner, ClosingTheWindowDuringARunStopsAfterTheCurrentTest) {
    RegisterTest(u"Closer", TTestSuite::Of<Closer>());
    RegisterTest(u"Sample", TTestSuite::Of<Sample>());
    // The test that closes the window is still finished and counted as passed. NeverRuns and the
    // whole Sample suite are left out of both counts, so 1 and 0 remain although five tests were
    // registered.
    TTestCounts counts = RunRegisteredTestsGui();
    EXPECT_EQ(g_events, std::vector<std::string>{"ClosesRunner"});
    EXPECT_EQ(counts.Passed, 1);
    EXPECT_EQ(counts.Failed, 0);
}

}  // namespace
