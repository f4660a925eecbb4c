// Tests of the graphical runner's logic over a view that records what it is told.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "platform/language.h"
#include "test_support.h"
#include "ui/testpack/GuiTestRunner.h"

namespace {

using testsupport::U8;

// The runner creates the test objects itself, so the tests have no handle on them. The sample
// classes report through these globals instead, and the fixture clears them before each test.
std::vector<std::string> g_events;
int g_objects = 0;

// The results by their English names, whatever language the runner speaks here.
std::string ResultName(TRunnerResult result) {
    // TRunnerResult::None has an empty text; the dash keeps it visible in the recorded lines.
    const std::u16string text = TGUITestRunner::ResultText(result, TGUITestRunner::EnglishTexts);
    return text.empty() ? "-" : U8(text);
}

// The summary the runner shows for these counts, in the language it speaks here.
std::string Summary(int passed, int failed) {
    // Uses the runner's own SummaryText without naming a language, so the expected text matches
    // whatever interface language the machine has.
    TTestCounts counts;
    counts.Passed = passed;
    counts.Failed = failed;
    return U8(TGUITestRunner::SummaryText(counts));
}

// Keeps what the runner shows, as a window would, and what happened, as lines.
class FakeView : public TTestRunnerView {
public:
    // Keeps a copy that ShowRow then updates, so rows holds only what the runner has told the
    // view. A result the runner forgot to show would be missing here.
    void ShowTree(const std::vector<TRunnerSuiteRows>& suites) override {
        rows = suites;
        calls.push_back("tree");
    }
    // A negative test index means the suite's own row. The at() calls throw on an index outside
    // the tree last shown, so a row sent before its tree does not pass unnoticed.
    void ShowRow(int suite, int test, const TRunnerRow& row) override {
        (test < 0 ? rows.at(suite).Suite : rows.at(suite).Tests.at(test)) = row;
        calls.push_back("row " + U8(row.Name) + " " + ResultName(row.Result));
    }
    void ScrollTo(int suite, int test) override {
        calls.push_back("scroll " + std::to_string(suite) + "." + std::to_string(test));
    }
    // Only the latest progress is kept, and it is left out of calls so that the expected lists
    // contain just tree, row, scroll and finish lines.
    void ShowProgress(int d, int t, TRunnerColour c) override {
        done = d;
        total = t;
        colour = c;
    }
    void ShowRunning(bool r) override { running = r; }
    void ShowSummary(const std::u16string& text) override { summary = U8(text); }
    // Stands where a window would handle its messages in the middle of a run. A test can use
    // onPump to act at that moment, for instance to destroy the runner.
    void Pump() override {
        ++pumps;
        if (onPump)
            onPump();
    }
    // The task is only stored; nothing runs until the test calls Turn.
    void Later(std::function<void()> task) override { later.push_back(std::move(task)); }
    void RunFinished(const TTestCounts& counts) override {
        calls.push_back("finished " + std::to_string(counts.Passed) + "/" + std::to_string(counts.Failed));
    }
    // Runs what was put off, as the next turns of the loop would.
    void Turn() {
        // The list is moved out before it is walked, so a task may call Later again: its new task
        // waits for the next Turn and does not disturb this loop. The clear gives the moved-from
        // vector a definite empty state.
        auto tasks = std::move(later);
        later.clear();
        for (auto& task : tasks)
            task();
    }

    std::vector<TRunnerSuiteRows> rows;
    std::vector<std::string> calls;
    // The values -1 and "unset" mean that the runner has not reported anything yet.
    int done = -1, total = -1, pumps = 0;
    TRunnerColour colour;
    bool running = false;
    std::string summary = "unset";
    std::function<void()> onPump;
    std::vector<std::function<void()>> later;
};

// What the tests see of the runner while they run.
FakeView* g_view = nullptr;
// Lets a test method call back into the runner that is executing it. Open sets it; it must be null
// once that runner is gone.
TGUITestRunner* g_runner = nullptr;

// The checks in Good are judged by the runner under test, not by googletest: if one fails, Good
// shows as failed and the counts expected outside no longer match.
struct Sample : TTestCase {
    // Counts constructions, which shows whether a second run makes new objects or reuses the old
    // ones.
    Sample() { ++g_objects; }
    void SetUp() override { g_events.push_back("SetUp"); }
    void TearDown() override { g_events.push_back("TearDown"); }
    void Good() {
        // While a run goes on, Run is not offered and the bar shows the tests done.
        Check(g_view->running, "Run offered during a run");
        Check(g_view->done == 0, "progress before the first test");
        // A Run asked for meanwhile is ignored.
        if (g_runner)
            g_runner->Run();
        g_events.push_back("Good");
    }
    // The event is recorded ahead of the failing check, so the body is seen to have run. The
    // message is not ASCII, so it also tests the conversion from the code page.
    void Bad() {
        g_events.push_back("Bad");
        Check(false, "колесо потеряно");
    }
    void AlsoGood() { g_events.push_back("AlsoGood"); }
};
// The tests below rely on this order: Good is first and so sees a progress of 0, and Bad is at
// index 1.
ZE_PUBLISH_TEST(Sample, Good);
ZE_PUBLISH_TEST(Sample, Bad);
ZE_PUBLISH_TEST(Sample, AlsoGood);

// Tells the runner from inside a running test that its window has closed. The second method must
// then be left out.
struct Closer : TTestCase {
    void ClosesRunner() {
        g_events.push_back("ClosesRunner");
        g_runner->Closed();
    }
    void NeverRuns() { g_events.push_back("NeverRuns"); }
};
ZE_PUBLISH_TEST(Closer, ClosesRunner);
ZE_PUBLISH_TEST(Closer, NeverRuns);

// With no check that can fail, this suite passes and gives the second run a green row of its own.
struct Passing : TTestCase {
    void Passes() {}
};
ZE_PUBLISH_TEST(Passing, Passes);

// Resets the registry, the code page and the globals around each test, since all of them are
// shared by the process.
class GuiRunner : public ::testing::Test {
protected:
    void SetUp() override {
        platform::SetAnsiCodePage("UTF-8");
        ClearRegisteredTests();
        g_events.clear();
        g_objects = 0;
        g_view = &view;
    }
    void TearDown() override {
        g_view = nullptr;
        g_runner = nullptr;
        ClearRegisteredTests();
        platform::ResetAnsiCodePage();
    }
    // A runner over `view` whose tree is filled, as its window's constructor does.
    std::unique_ptr<TGUITestRunner> Open() {
        auto runner = std::make_unique<TGUITestRunner>(view);
        g_runner = runner.get();
        runner->FillTree();
        return runner;
    }

    // Being a fixture member, the view outlives the runners, which are locals of the test bodies
    // and hold on to it.
    FakeView view;
};

// Follows one complete run from the filled tree to the final counts, with a failing test between
// two passing ones.
TEST_F(GuiRunner, RunsOnceShownAndShowsEachResult) {
    RegisterTest(u"Тест работы программы", TTestSuite::Of<Sample>());
    auto runner = Open();
    ASSERT_EQ(view.rows.size(), 1u);
    EXPECT_EQ(view.rows[0].Suite.Name, u"Тест работы программы");
    ASSERT_EQ(view.rows[0].Tests.size(), 3u);
    EXPECT_EQ(view.rows[0].Tests[1].Name, u"Bad");
    EXPECT_EQ(view.done, 0);
    EXPECT_EQ(view.total, 3);

    // Showing puts the run off to a later turn, once; a second showing adds nothing.
    runner->Shown();
    runner->Shown();
    EXPECT_TRUE(g_events.empty()) << "nothing runs before the window is on screen";
    ASSERT_EQ(view.later.size(), 1u);
    // Drops the "tree" line of Open, so the one expected below comes from the run itself, which
    // shows the tree afresh.
    view.calls.clear();
    view.Turn();

    // TearDown follows Bad too: a failed check does not skip it, and the next test starts with its
    // own SetUp.
    EXPECT_EQ(g_events, (std::vector<std::string>{"SetUp", "Good", "TearDown", "SetUp", "Bad", "TearDown",
                                                  "SetUp", "AlsoGood", "TearDown"}));
    // A test gives three lines: its row as running, the scroll to it, its row with the result. The
    // suite's row comes after its last test, when it is known that one of them failed.
    EXPECT_EQ(view.calls,
              (std::vector<std::string>{"tree", "row Good running", "scroll 0.0", "row Good passed",
                                        "row Bad running", "scroll 0.1", "row Bad failed", "row AlsoGood running",
                                        "scroll 0.2", "row AlsoGood passed", "row Тест работы программы failed",
                                        "finished 2/1"}));
    // Three tests with two pumps each make 6.
    EXPECT_EQ(view.pumps, 6) << "the window breathes before and after each test";
    EXPECT_EQ(runner->Counts().Passed, 2);
    EXPECT_EQ(runner->Counts().Failed, 1);
    EXPECT_EQ(runner->FinishedRuns(), 1);
    EXPECT_FALSE(runner->Running());

    const std::vector<TRunnerRow>& tests = view.rows[0].Tests;
    EXPECT_EQ(tests[0].Result, TRunnerResult::Passed);
    EXPECT_EQ(tests[1].Result, TRunnerResult::Failed);
    EXPECT_EQ(U8(tests[1].Message), "колесо потеряно") << "the message in the code page, read back";
    EXPECT_EQ(tests[2].Message, u"");
    EXPECT_EQ(view.rows[0].Suite.Result, TRunnerResult::Failed);
    EXPECT_EQ(view.done, 3);
    EXPECT_EQ(view.total, 3);
    EXPECT_EQ(view.colour, TGUITestRunner::FailedColour) << "one failure turns the bar for the rest of the run";
    EXPECT_EQ(view.summary, Summary(2, 1));
    EXPECT_FALSE(view.running);
}

TEST_F(GuiRunner, ResultsHaveTheirTextsAndColours) {
    struct Case {
        TRunnerResult result;
        const char* text;
        bool coloured;
        TRunnerColour colour;
    };
    const Case cases[] = {{TRunnerResult::None, "-", false, {}},
                          {TRunnerResult::Running, "running", false, {}},
                          {TRunnerResult::Passed, "passed", true, {0, 128, 0}},
                          {TRunnerResult::Failed, "failed", true, {255, 0, 0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ResultName(c.result), c.text);
        const auto colour = TGUITestRunner::ResultColour(c.result);
        // Ends the test on a mismatch, because the colour is read from the optional just below.
        ASSERT_EQ(colour.has_value(), c.coloured);
        if (c.coloured) {
            EXPECT_EQ(*colour, c.colour);
        }
    }
}

// The runner speaks Russian, as the program's other texts, and English only to a user whose
// interface is English.
TEST_F(GuiRunner, TextsAreRussianUnlessTheUserChoseEnglish) {
    // The first checks pass a text table explicitly, so they hold in any interface language.
    TTestCounts counts;
    counts.Passed = 2;
    counts.Failed = 1;
    EXPECT_EQ(U8(TGUITestRunner::SummaryText(counts, TGUITestRunner::RussianTexts)), "Пройдено: 2, не пройдено: 1");
    EXPECT_EQ(U8(TGUITestRunner::SummaryText(counts, TGUITestRunner::EnglishTexts)), "2 passed, 1 failed");
    EXPECT_EQ(U8(TGUITestRunner::ResultText(TRunnerResult::Failed, TGUITestRunner::RussianTexts)), "не пройден");
    // Texts returns a reference to one of the two tables, so comparing addresses tells which was
    // chosen without comparing every string.
    EXPECT_EQ(&TGUITestRunner::Texts(),
              platform::EnglishInterface() ? &TGUITestRunner::EnglishTexts : &TGUITestRunner::RussianTexts);
#ifndef _WIN32
    // A null field means no value for that variable. LC_ALL is looked at first, then LC_MESSAGES,
    // then LANG. LANGUAGE can override the result only under a real locale: "en:ru" makes
    // "ru_RU.UTF-8" English, while "en" under "C" changes nothing. The language part must be
    // exactly "en", so "eng_XX" does not match.
    struct Case {
        const char *lcAll, *lcMessages, *lang, *language;
        bool english;
    } const cases[] = {
        {nullptr, nullptr, "ru_RU.UTF-8", nullptr, false},
        {nullptr, nullptr, "en_US.UTF-8", nullptr, true},
        {nullptr, nullptr, "en_GB", nullptr, true},
        {nullptr, nullptr, "C.UTF-8", nullptr, false},
        {nullptr, nullptr, nullptr, nullptr, false},
        {"ru_RU.UTF-8", nullptr, "en_US.UTF-8", nullptr, false},  // LC_ALL decides
        {nullptr, "en_US.UTF-8", "ru_RU.UTF-8", nullptr, true},    // then LC_MESSAGES
        {nullptr, nullptr, "ru_RU.UTF-8", "en:ru", true},          // LANGUAGE's first choice
        {nullptr, nullptr, "C", "en", false},                      // LANGUAGE without a locale
        {nullptr, nullptr, "eng_XX", nullptr, false},              // not the language "en"
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.lang ? c.lang : "-") + " LANGUAGE=" + (c.language ? c.language : "-"));
        testsupport::EnvScope env;
        // All four are set in every case, nulls included, so that the environment the tests are
        // started in cannot decide the outcome.
        const std::pair<const char*, const char*> settings[] = {
            {"LC_ALL", c.lcAll}, {"LC_MESSAGES", c.lcMessages}, {"LANG", c.lang}, {"LANGUAGE", c.language}};
        for (auto [variable, value] : settings) env.Set(variable, value);
        EXPECT_EQ(platform::EnglishInterface(), c.english);
        EXPECT_EQ(&TGUITestRunner::Texts(), c.english ? &TGUITestRunner::EnglishTexts : &TGUITestRunner::RussianTexts);
    }
#endif
}

// Runs the same runner twice and checks what starts afresh (test objects, counts, tree) and what
// adds up (FinishedRuns).
TEST_F(GuiRunner, RunAgainUsesFreshTestObjectsAndCountsAnew) {
    RegisterTest(u"Sample", TTestSuite::Of<Sample>());
    auto runner = Open();
    runner->Run();
    // One object for each of the three methods; filling the tree in Open must not add to them.
    EXPECT_EQ(g_objects, 3);

    // A passing suite registered meanwhile shows in the next run's tree.
    RegisterTest(u"Later", TTestSuite::Of<Passing>());
    g_events.clear();
    runner->Run();
    EXPECT_EQ(g_objects, 6);
    // Three Sample tests with SetUp, body and TearDown make 9. Passing adds a test but records no
    // event.
    EXPECT_EQ(g_events.size(), 9u);
    EXPECT_EQ(runner->FinishedRuns(), 2);
    // Good, AlsoGood and Passes make 3; carrying over the first run's 2 would give 5.
    EXPECT_EQ(runner->Counts().Passed, 3) << "counts start again with each run";
    EXPECT_EQ(runner->Counts().Failed, 1);
    ASSERT_EQ(view.rows.size(), 2u);
    EXPECT_EQ(view.rows[1].Suite.Result, TRunnerResult::Passed);
    EXPECT_EQ(view.total, 4);
    EXPECT_EQ(view.done, 4);
}

// Closing in the middle of a run lets the current test finish and starts no other, neither in its
// suite nor in the next one.
TEST_F(GuiRunner, ClosingDuringARunStopsAfterTheCurrentTest) {
    RegisterTest(u"Closer", TTestSuite::Of<Closer>());
    RegisterTest(u"Sample", TTestSuite::Of<Sample>());
    auto runner = Open();
    // ClosesRunner passes and is counted, so the totals are 1 and 0. NeverRuns and the Sample
    // suite keep the result None, and the cut-off run still counts as finished.
    runner->Run();
    EXPECT_EQ(g_events, std::vector<std::string>{"ClosesRunner"});
    EXPECT_EQ(runner->Counts().Passed, 1);
    EXPECT_EQ(runner->Counts().Failed, 0);
    EXPECT_EQ(view.rows[0].Suite.Result, TRunnerResult::Passed) << "the suite in progress is closed off";
    EXPECT_EQ(view.rows[0].Tests[1].Result, TRunnerResult::None);
    EXPECT_EQ(view.rows[1].Suite.Result, TRunnerResult::None);
    EXPECT_EQ(view.summary, Summary(1, 0));
    EXPECT_EQ(runner->FinishedRuns(), 1);
}

// The first pump destroys the runner while its Run is still executing. After that pump Run may not
// touch its members or the view again.
TEST_F(GuiRunner, ARunnerDestroyedWhileItsWindowBreathesTouchesNothingMore) {
    RegisterTest(u"Sample", TTestSuite::Of<Sample>());
    auto runner = Open();
    view.onPump = [&] {
        // This callback belongs to the view, not to the runner, so it survives the object it
        // destroys.
        runner.reset();
        g_runner = nullptr;
    };
    view.calls.clear();
    // Run is on the stack of the runner being destroyed, as when a window goes during its run.
    TGUITestRunner* raw = runner.get();
    // The object is gone before this call returns, so raw must not be used afterwards.
    raw->Run();
    EXPECT_EQ(runner, nullptr);
    // The list ends at the scroll before the first pump: no result row and no "finished" line may
    // follow.
    EXPECT_EQ(view.calls, (std::vector<std::string>{"tree", "row Good running", "scroll 0.0"}));
    EXPECT_EQ(view.pumps, 1);
    // Allows for SetUp, Good and TearDown of one test; a fourth event would mean that the run went
    // on to Bad.
    EXPECT_LE(g_events.size(), 3u) << "at most the test in progress ran";
}

}  // namespace
