// Tests of the self-test pack: outcomes of SetUp, test and TearDown, the registry and the report.
#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "framework/TestFramework.h"

namespace {

// Trace of what the test methods ran, shared because the objects that push to it belong to the
// runner. TestPack clears it before each test, and the table loops clear it again per row;
// leftovers would break the exact comparisons.
std::vector<std::string> g_events;

// Each test is named for what it does; SetUp and TearDown fail on request.
struct Scripted : TTestCase {
    // The flags are static because the runner makes the Scripted objects itself, so a test has no
    // instance to set them on. They outlive a run, and TestPack::SetUp puts both back to false.
    static inline bool failSetUp = false;
    static inline bool failTearDown = false;
    int calls = 0;  // a fresh object per test keeps this at 0 on entry

    void SetUp() override {
        // The event is pushed before the throw, so a failing SetUp still shows in the trace.
        g_events.push_back("SetUp");
        if (failSetUp)
            throw std::runtime_error("no robot");
    }
    void TearDown() override {
        g_events.push_back("TearDown");
        if (failTearDown)
            Fail("form left");
    }
    void Passes() {
        // The postfix increment puts the old value into the event: the first call on an object
        // gives "Passes0". A reused object would give "Passes1" in the later rows of
        // OutcomeOfEachStage.
        g_events.push_back("Passes" + std::to_string(calls++));
        Check(true);
    }
    void ChecksFalse() {
        g_events.push_back("ChecksFalse" + std::to_string(calls++));
        Check(1 + 1 == 3, "sum is wrong");
    }
    void Throws() {
        g_events.push_back("Throws");
        throw std::logic_error("bad state");
    }
    // With no text given, the outcome carries the default "check failed". The method pushes no
    // event, so its trace looks like that of a skipped method, and only the message tells the two
    // apart.
    void ChecksEmpty() { Check(false); }
};
// The order of these lines is the order in the suite. SuiteHoldsPublishedMethodsInOrder and the
// expected report list it, so publishing another method here means changing both.
ZE_PUBLISH_TEST(Scripted, Passes);
ZE_PUBLISH_TEST(Scripted, ChecksFalse);
ZE_PUBLISH_TEST(Scripted, Throws);
ZE_PUBLISH_TEST(Scripted, ChecksEmpty);

struct Failing : TTestCase {
    // The line break is deliberate: the report must print it as a blank to keep one line per test.
    void Broken() { Check(false, "expected 7\nbut got 8"); }
};
ZE_PUBLISH_TEST(Failing, Broken);

struct Second : TTestCase {
    void One() { g_events.push_back("Second.One"); }
    void Two() { g_events.push_back("Second.Two"); }
};
ZE_PUBLISH_TEST(Second, One);
ZE_PUBLISH_TEST(Second, Two);

// Takes the entry from a suite of its own, not from the registry, so ClearRegisteredTests has no
// effect on it. The suite is static because the result is a reference into it, which must stay
// valid after the return. An unknown name throws instead of returning a reference to nothing.
const TTestEntry& Find(const std::string& name) {
    static const TTestSuite suite = TTestSuite::Of<Scripted>();
    for (const auto& t : suite.Tests)
        if (t.Name == name)
            return t;
    throw std::out_of_range(name);
}

class TestPack : public ::testing::Test {
protected:
    void SetUp() override {
        // The report converts suite names to the process's code page, while the expected strings
        // here are UTF-8. Fixing the page makes the comparison independent of the machine's
        // locale.
        platform::SetAnsiCodePage("UTF-8");
        ClearRegisteredTests();
        g_events.clear();
        Scripted::failSetUp = Scripted::failTearDown = false;
    }
    void TearDown() override {
        // Registry and code page belong to the whole process, so both are put back for whatever
        // test runs next.
        ClearRegisteredTests();
        platform::ResetAnsiCodePage();
    }
};

TEST_F(TestPack, SuiteHoldsPublishedMethodsInOrder) {
    TTestSuite suite = TTestSuite::Of<Scripted>();
    std::vector<std::string> names;
    for (const auto& t : suite.Tests)
        names.push_back(t.Name);
    EXPECT_EQ(names, (std::vector<std::string>{"Passes", "ChecksFalse", "Throws", "ChecksEmpty"}));
}

// Each row gives the two flags, then the outcome and the trace. A failure in SetUp or TearDown is
// prefixed with its stage, one in the method is not, and an escaped exception adds "exception: ".
// Several failures are joined by "; ": ChecksFalse with a failing TearDown gives "sum is wrong",
// then "TearDown: form left".
TEST_F(TestPack, OutcomeOfEachStage) {
    struct Case {
        const char* test;
        bool failSetUp, failTearDown;
        bool passed;
        std::string message;
        std::vector<std::string> events;
    };
    const Case cases[] = {
        {"Passes", false, false, true, "", {"SetUp", "Passes0", "TearDown"}},
        {"ChecksFalse", false, false, false, "sum is wrong", {"SetUp", "ChecksFalse0", "TearDown"}},
        {"ChecksEmpty", false, false, false, "check failed", {"SetUp", "TearDown"}},
        {"Throws", false, false, false, "exception: bad state", {"SetUp", "Throws", "TearDown"}},
        // The method is skipped, and TearDown still releases what SetUp may have built.
        {"Passes", true, false, false, "SetUp: exception: no robot", {"SetUp", "TearDown"}},
        {"Passes", false, true, false, "TearDown: form left", {"SetUp", "Passes0", "TearDown"}},
        {"ChecksFalse", false, true, false, "sum is wrong; TearDown: form left",
         {"SetUp", "ChecksFalse0", "TearDown"}},
        {"Passes", true, true, false, "SetUp: exception: no robot; TearDown: form left", {"SetUp", "TearDown"}},
    };
    for (const Case& c : cases) {
        // Passes and ChecksFalse stand in several rows, so the trace adds the flags, printed as 0
        // or 1, to tell which row failed.
        SCOPED_TRACE(std::string(c.test) + " setup=" + std::to_string(c.failSetUp) +
                     " teardown=" + std::to_string(c.failTearDown));
        g_events.clear();
        // The flags must be set before RunTest, since SetUp and TearDown read them while it runs.
        Scripted::failSetUp = c.failSetUp;
        Scripted::failTearDown = c.failTearDown;
        TTestOutcome outcome = RunTest(Find(c.test));
        EXPECT_EQ(outcome.Passed, c.passed);
        EXPECT_EQ(outcome.Message, c.message);
        EXPECT_EQ(g_events, c.events);
    }
}

TEST_F(TestPack, FailingTestReportsZeroPassedOneFailed) {
    RegisterTest(u"Failing suite", TTestSuite::Of<Failing>());
    std::ostringstream out;
    TTestCounts counts = RunRegisteredTests(out);
    EXPECT_EQ(counts.Passed, 0);
    EXPECT_EQ(counts.Failed, 1);
    // The message stays on its test's line; the closing line stands alone.
    EXPECT_EQ(out.str(), "Failing suite: Broken: failed: expected 7 but got 8\n0 passed, 1 failed\n");
}

TEST_F(TestPack, RunsEverySuiteInOrderAndContinuesAfterFailures) {
    RegisterTest(u"Тест работы программы", TTestSuite::Of<Scripted>());
    RegisterTest(u"Second", TTestSuite::Of<Second>());
    // Four methods of Scripted and two of Second: the count is of tests, not of suites.
    EXPECT_EQ(RegisteredTestCount(), 6);

    std::ostringstream out;
    TTestCounts counts = RunRegisteredTests(out);
    // Passes, One and Two pass; ChecksFalse, Throws and ChecksEmpty fail, without keeping Second
    // from running.
    EXPECT_EQ(counts.Passed, 3);
    EXPECT_EQ(counts.Failed, 3);
    EXPECT_EQ(g_events, (std::vector<std::string>{"SetUp", "Passes0", "TearDown", "SetUp", "ChecksFalse0",
                                                  "TearDown", "SetUp", "Throws", "TearDown", "SetUp",
                                                  "TearDown", "Second.One", "Second.Two"}));
    // The suite name goes out in the process's code page (UTF-8 here).
    EXPECT_EQ(out.str(),
              "Тест работы программы: Passes: passed\n"
              "Тест работы программы: ChecksFalse: failed: sum is wrong\n"
              "Тест работы программы: Throws: failed: exception: bad state\n"
              "Тест работы программы: ChecksEmpty: failed: check failed\n"
              "Second: One: passed\n"
              "Second: Two: passed\n"
              "3 passed, 3 failed\n");
}

TEST_F(TestPack, RegisteringANameAgainAddsToThatSuite) {
    RegisterTest(u"A", TTestSuite::Of<Second>());
    RegisterTest(u"B", TTestSuite::Of<Failing>());
    RegisterTest(u"A", TTestSuite::Of<Failing>());
    // The second "A" joins the first, leaving two suites, and A holds One, Two and Broken. The
    // check is an ASSERT because the lines below index the first two entries.
    ASSERT_EQ(RegisteredTests().size(), 2u);
    EXPECT_EQ(RegisteredTests()[0].Name, u"A");
    EXPECT_EQ(RegisteredTests()[0].Suite.Tests.size(), 3u);
    EXPECT_EQ(RegisteredTests()[1].Name, u"B");

    std::ostringstream out;
    RunRegisteredTests(out);
    // Searching for the three lines as one string shows that Broken, though registered after B,
    // runs directly behind A's own tests.
    EXPECT_NE(out.str().find("A: One: passed\nA: Two: passed\nA: Broken: failed"), std::string::npos);
}

// Records what it hears as text and asks to stop once `stopAfter` tests have finished.
class RecordingListener : public TTestListener {
public:
    explicit RecordingListener(int stopAfter) : stopAfter_(stopAfter) {}
    // Counts finished tests, so the answer can change only after TestFinished. With 0 it asks to
    // stop before the first test; 99 is out of reach for the three tests used here.
    bool StopRequested() override { return finished_ >= stopAfter_; }
    void SuiteStarted(const TRegisteredSuite& suite) override { heard.push_back("suite " + Name(suite)); }
    void TestStarted(const TRegisteredSuite&, const TTestEntry& test) override { heard.push_back("start " + test.Name); }
    void TestFinished(const TRegisteredSuite&, const TTestEntry& test, const TTestOutcome& outcome) override {
        ++finished_;
        heard.push_back((outcome.Passed ? "passed " : "failed ") + test.Name);
    }
    void SuiteFinished(const TRegisteredSuite& suite, bool failed) override {
        heard.push_back("end " + Name(suite) + (failed ? " failed" : " passed"));
    }
    void RunFinished(const TTestCounts& counts) override {
        heard.push_back("run " + std::to_string(counts.Passed) + "/" + std::to_string(counts.Failed));
    }
    std::vector<std::string> heard;

private:
    static std::string Name(const TRegisteredSuite& suite) { return platform::ToAnsi(suite.Name); }
    int stopAfter_;
    int finished_ = 0;
};

// Traced for stopAfter 2: Broken is the first finished test and One the second, so Two is left
// out. Suite S still ends as "passed", because none of the tests it ran failed, and the counts are
// 1/1.
TEST_F(TestPack, ListenerHearsEachStepAndStopsAfterTheTestInProgress) {
    RegisterTest(u"B", TTestSuite::Of<Failing>());
    RegisterTest(u"S", TTestSuite::Of<Second>());
    struct Case {
        int stopAfter;
        std::vector<std::string> heard;
        std::vector<std::string> events;
    };
    const Case cases[] = {
        {99,
         {"suite B", "start Broken", "failed Broken", "end B failed", "suite S", "start One", "passed One",
          "start Two", "passed Two", "end S passed", "run 2/1"},
         {"Second.One", "Second.Two"}},
        // A stop within a suite still closes that suite, and no later suite starts.
        {2, {"suite B", "start Broken", "failed Broken", "end B failed", "suite S", "start One", "passed One",
             "end S passed", "run 1/1"},
         {"Second.One"}},
        {0, {"run 0/0"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stopAfter);
        g_events.clear();
        // A new listener per row starts its count at 0 again. The registry stays as it is, so the
        // rows run the same two suites.
        RecordingListener listener(c.stopAfter);
        const TTestCounts counts = RunRegisteredTests(listener);
        EXPECT_EQ(listener.heard, c.heard);
        EXPECT_EQ(g_events, c.events);
        // RunFinished must be the last call, even when no test ran, and must carry the same counts
        // as the return value.
        EXPECT_EQ("run " + std::to_string(counts.Passed) + "/" + std::to_string(counts.Failed), listener.heard.back());
    }
}

TEST_F(TestPack, EmptyRegistryReportsZeroAndZero) {
    std::ostringstream out;
    TTestCounts counts = RunRegisteredTests(out);
    EXPECT_EQ(counts.Passed + counts.Failed, 0);
    EXPECT_EQ(out.str(), "0 passed, 0 failed\n");
}

}  // namespace
