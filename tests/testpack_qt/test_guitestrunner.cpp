// Tests of the graphical test runner under the offscreen platform.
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

namespace {

std::vector<std::string> g_events;
int g_objects = 0;

TGUITestRunner* OpenRunner() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* runner = qobject_cast<TGUITestRunner*>(w); runner && runner->isVisible())
            return runner;
    return nullptr;
}

struct Sample : TTestCase {
    Sample() { ++g_objects; }
    void SetUp() override { g_events.push_back("SetUp"); }
    void TearDown() override { g_events.push_back("TearDown"); }
    void Good() {
        // While a run goes on, Run is not offered again and the bar shows the tests done.
        TGUITestRunner* runner = OpenRunner();
        Check(runner != nullptr, "no runner window");
        Check(!runner->RunButton()->isEnabled(), "Run enabled during a run");
        Check(runner->Progress()->value() == 0, "progress before the first test");
        g_events.push_back("Good");
    }
    void Bad() {
        g_events.push_back("Bad");
        Check(false, "wheel missing");
    }
    void AlsoGood() { g_events.push_back("AlsoGood"); }
};
ZE_PUBLISH_TEST(Sample, Good);
ZE_PUBLISH_TEST(Sample, Bad);
ZE_PUBLISH_TEST(Sample, AlsoGood);

struct Closer : TTestCase {
    void ClosesRunner() {
        g_events.push_back("ClosesRunner");
        if (TGUITestRunner* runner = OpenRunner())
            runner->close();
    }
    void NeverRuns() { g_events.push_back("NeverRuns"); }
};
ZE_PUBLISH_TEST(Closer, ClosesRunner);
ZE_PUBLISH_TEST(Closer, NeverRuns);

bool WaitFor(const std::function<bool()>& done) {
    QDeadlineTimer deadline(10000);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

class GuiRunner : public ::testing::Test {
protected:
    void SetUp() override {
        platform::SetAnsiCodePage("UTF-8");
        ClearRegisteredTests();
        g_events.clear();
        g_objects = 0;
    }
    void TearDown() override {
        ClearRegisteredTests();
        platform::ResetAnsiCodePage();
    }
};

TEST_F(GuiRunner, RunsOnOpeningAndShowsEachResult) {
    RegisterTest(u"Тест работы программы", TTestSuite::Of<Sample>());
    TGUITestRunner runner;
    QTreeWidget* tree = runner.Tree();
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    QTreeWidgetItem* suite = tree->topLevelItem(0);
    EXPECT_EQ(suite->text(TGUITestRunner::ColName), QStringLiteral("Тест работы программы"));
    ASSERT_EQ(suite->childCount(), 3);
    EXPECT_EQ(suite->child(1)->text(TGUITestRunner::ColName), QStringLiteral("Bad"));
    EXPECT_TRUE(g_events.empty()) << "nothing runs before the window opens";

    runner.show();
    ASSERT_TRUE(WaitFor([&] { return runner.FinishedRuns() == 1; }));
    EXPECT_EQ(g_events, (std::vector<std::string>{"SetUp", "Good", "TearDown", "SetUp", "Bad", "TearDown",
                                                  "SetUp", "AlsoGood", "TearDown"}));
    EXPECT_EQ(runner.Counts().Passed, 2);
    EXPECT_EQ(runner.Counts().Failed, 1);

    // Each run lists the registry afresh.
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    suite = tree->topLevelItem(0);
    struct Row {
        int index;
        const char* result;
        QColor colour;
        const char* message;
    };
    const Row rows[] = {{0, "passed", TGUITestRunner::PassedColour(), ""},
                        {1, "failed", TGUITestRunner::FailedColour(), "wheel missing"},
                        {2, "passed", TGUITestRunner::PassedColour(), ""}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.index);
        QTreeWidgetItem* item = suite->child(r.index);
        EXPECT_EQ(item->text(TGUITestRunner::ColResult), QString::fromUtf8(r.result));
        EXPECT_EQ(item->foreground(TGUITestRunner::ColResult).color(), r.colour);
        EXPECT_EQ(item->text(TGUITestRunner::ColMessage), QString::fromUtf8(r.message));
    }
    EXPECT_EQ(suite->text(TGUITestRunner::ColResult), QStringLiteral("failed"));
    EXPECT_EQ(suite->foreground(TGUITestRunner::ColResult).color(), TGUITestRunner::FailedColour());
    EXPECT_EQ(runner.Progress()->maximum(), 3);
    EXPECT_EQ(runner.Progress()->value(), 3);
    EXPECT_EQ(runner.Summary()->text(), QStringLiteral("2 passed, 1 failed"));
    EXPECT_TRUE(runner.RunButton()->isEnabled());
}

TEST_F(GuiRunner, RunAgainUsesFreshTestObjects) {
    RegisterTest(u"Sample", TTestSuite::Of<Sample>());
    TGUITestRunner runner;
    runner.show();
    ASSERT_TRUE(WaitFor([&] { return runner.FinishedRuns() == 1; }));
    EXPECT_EQ(g_objects, 3);

    g_events.clear();
    runner.RunButton()->click();
    ASSERT_TRUE(WaitFor([&] { return runner.FinishedRuns() == 2; }));
    EXPECT_EQ(g_objects, 6);
    EXPECT_EQ(g_events.size(), 9u);
    EXPECT_EQ(runner.Counts().Passed, 2) << "counts start again with each run";
    EXPECT_EQ(runner.Counts().Failed, 1);
    EXPECT_EQ(runner.Progress()->value(), 3);
}

TEST_F(GuiRunner, ShowAndRunReturnsCountsWhenClosed) {
    RegisterTest(u"Sample", TTestSuite::Of<Sample>());
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [] {
        TGUITestRunner* runner = OpenRunner();
        if (runner && runner->FinishedRuns() == 1)
            runner->close();
    });
    closer.start(10);
    TTestCounts counts = RunRegisteredTestsGui();
    EXPECT_EQ(counts.Passed, 2);
    EXPECT_EQ(counts.Failed, 1);
    EXPECT_EQ(OpenRunner(), nullptr);
}

TEST_F(GuiRunner, ClosingDuringARunStopsAfterTheCurrentTest) {
    RegisterTest(u"Closer", TTestSuite::Of<Closer>());
    RegisterTest(u"Sample", TTestSuite::Of<Sample>());
    TTestCounts counts = RunRegisteredTestsGui();
    EXPECT_EQ(g_events, std::vector<std::string>{"ClosesRunner"});
    EXPECT_EQ(counts.Passed, 1);
    EXPECT_EQ(counts.Failed, 0);
}

}  // namespace
