// The program's self-test case: it builds and releases the whole program around each run.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstring>
#include <sstream>

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include "qt/forms/unFormWindow_qt.h"
#include "qt/logwindow/unLogFormTree.h"
#include "qt/testpack/GuiTestRunner.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "shell/Nord_QM_Program_Webots.h"
#include "app/unMainTests.h"
#include "ui/forms/unMain.h"
#include "test_support.h"

namespace {

// What the program looks like while the test runs, seen from inside a run.
class TMainTestsProbe : public TMainTests {
public:
    // Static, because the test holds only the entry it runs and not the instance; the values can
    // be read after the run has released everything.
    static inline bool silent = false, singleton = false, formShown = false;
    void Probe() {
        silent = Program && Program->Silent;
        singleton = Program && PeekProgramWebots() == Program;
        // The pointers are tested before use, so a program that was only partly built leaves false
        // here instead of crashing the probe.
        formShown = Form && FormWidget(*Form) && FormWidget(*Form)->isVisible();
    }
};
ZE_PUBLISH_TEST(TMainTestsProbe, Probe);

struct Passing : TTestCase {
    void Passes() { Check(true, ""); }
};
ZE_PUBLISH_TEST(Passing, Passes);

struct Failing : TTestCase {
    void Fails() { Check(false, "failed on purpose"); }
};
ZE_PUBLISH_TEST(Failing, Fails);

// Hidden windows are counted as well, since topLevelWidgets() lists them too. A main form that was
// merely hidden and not destroyed is therefore noticed.
int MainFormsAlive() {
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (std::strcmp(w->metaObject()->className(), "TfmMain") == 0) ++n;
    return n;
}

class SelfTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::SetExePathForTesting(dir_ / "ZE_Dadadi");
        platform::SetCommandLineArgs({});  // no -SILENT: the test sets the flag itself
        const char* build = ::getenv("ZE_BUILD_DIR");
        // Must come before the paths are put together, because a std::string cannot be made from a
        // null pointer. A failure here also keeps the test body from running.
        ASSERT_NE(build, nullptr);
        ::setenv("ZE_DADADI_CONTROLLER", (std::string(build) + "/lib/libController.so").c_str(), 1);
        ::setenv("ZE_CONTROLLER_STEPS", "3", 1);
        ::setenv("ZE_CONTROLLER_REALTIME", "0", 1);
        InstallLogWindowFactory();
        InstallQtFormWindows();
    }
    // Runs even if the test stopped at a failed assertion, so a program left behind is freed here.
    // The path and the environment variables belong to the whole process and would otherwise carry
    // over into the next test.
    void TearDown() override {
        FreeProgramWebots();
        platform::SetExePathForTesting("");
        ::unsetenv("ZE_DADADI_CONTROLLER");
        ::unsetenv("ZE_CONTROLLER_STEPS");
        ::unsetenv("ZE_CONTROLLER_REALTIME");
    }
    // As a member it is destroyed only after TearDown, so the folder object still exists while the
    // program is being freed.
    testsupport::TempDir dir_;
};

TEST_F(SelfTest, RunsTwiceInOneProcessFromNoSingleton) {
    const TTestEntry probe = TTestSuite::Of<TMainTestsProbe>().Tests.at(0);
    for (int run = 0; run < 2; ++run) {
        ASSERT_EQ(PeekProgramWebots(), nullptr) << "run " << run;
        // The flags are static and keep their values, so without the reset the second run could
        // pass on what the first one found.
        TMainTestsProbe::silent = TMainTestsProbe::singleton = TMainTestsProbe::formShown = false;
        TTestOutcome outcome = RunTest(probe);
        EXPECT_TRUE(outcome.Passed) << outcome.Message;
        EXPECT_TRUE(TMainTestsProbe::silent) << "run " << run;
        EXPECT_TRUE(TMainTestsProbe::singleton) << "run " << run;
        EXPECT_TRUE(TMainTestsProbe::formShown) << "run " << run;
        // The run has to release what it built; the second round starts from the same check for no
        // singleton.
        EXPECT_EQ(PeekProgramWebots(), nullptr) << "run " << run;
        EXPECT_EQ(MainFormsAlive(), 0) << "run " << run;
    }
    const std::string log = testsupport::ReadFile(dir_ / "ZE_Dadadi.log");
    // Each run wrote the whole start and finish.
    size_t starts = 0, finishes = 0;
    // Stepping one byte past the start of a match lets the search go on to the next one; without
    // it the loop would find the same place forever.
    for (size_t p = 0; (p = log.find("Инициализация управления роботом", p)) != std::string::npos; ++p) ++starts;
    for (size_t p = 0; (p = log.find("Уже финализировано", p)) != std::string::npos; ++p) ++finishes;
    EXPECT_EQ(starts, 2u);
    EXPECT_EQ(finishes, 2u);
}

TEST_F(SelfTest, RegisteredSuiteReportsAllTestPassed) {
    // The registry is shared by the whole process. Clearing it first makes the count of one below
    // reliable, and clearing it at the end leaves nothing for the next test.
    ClearRegisteredTests();
    RegisterMainTests();
    ASSERT_EQ(RegisteredTests().size(), 1u);
    EXPECT_EQ(RegisteredTests()[0].Name, u"Тест работы программы");
    std::ostringstream out;
    TTestCounts counts = RunRegisteredTests(out);
    EXPECT_EQ(counts.Passed, 1);
    EXPECT_EQ(counts.Failed, 0);
    EXPECT_NE(out.str().find("AllTest: passed"), std::string::npos) << out.str();
    // The line breaks on both sides make this match a whole line, so "11 passed, 0 failed" would
    // not do.
    EXPECT_NE(out.str().find("\n1 passed, 0 failed\n"), std::string::npos) << out.str();
    EXPECT_EQ(PeekProgramWebots(), nullptr);
    ClearRegisteredTests();
}

// The self-test says for certain whether the binding works: a library that is missing, is no
// library, or lacks entry points fails it, and the failure names the path and the reason.
TEST_F(SelfTest, ABrokenBindingFailsTheSelfTestWithThePathAndTheReason) {
    const std::string lib = std::string(::getenv("ZE_BUILD_DIR")) + "/lib/";
    const std::string notALibrary = dir_ / "libController.so";
    // The file exists but holds plain text, which separates a library that cannot be loaded from
    // one that is not there.
    platform::WriteWholeFile(notALibrary, "not a library\n");
    struct Case {
        std::string path;
        // The punctuation counts: the full stop after robot_die says that it is the only name in
        // the list, while the comma after robot_keyboard_disable says that another follows.
        const char* reason;  // nullptr: the test passes
    } const cases[] = {
        {lib + "libController.so", nullptr},
        {dir_ / "nowhere/libController.so", "no such file"},
        {notALibrary, "cannot be loaded"},
        {lib + "libController_nodie.so", "lacks entry points: robot_die."},
        {lib + "libController_noopt.so", "lacks entry points: robot_keyboard_disable, "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        ::setenv("ZE_DADADI_CONTROLLER", c.path.c_str(), 1);
        // Every case starts with an empty registry, so the one failure expected below can come
        // only from this case's library.
        ClearRegisteredTests();
        RegisterMainTests();
        std::ostringstream out;
        ::testing::internal::CaptureStderr();
        const TTestCounts counts = RunRegisteredTests(out);
        ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(counts.Failed, c.reason ? 1 : 0) << out.str();
        if (c.reason) {
            EXPECT_NE(out.str().find("AllTest: failed: "), std::string::npos) << out.str();
            EXPECT_NE(out.str().find(c.path), std::string::npos) << out.str();
            EXPECT_NE(out.str().find(c.reason), std::string::npos) << out.str();
        }
    }
    ClearRegisteredTests();
}

// Both runners end the self-test alike: a failed test is exit status 1, as is a run of none.
TEST_F(SelfTest, ExitStatusSaysWhetherEveryTestPassed) {
    // Each runner is tried with a passing suite, a failing one and none at all, which makes six
    // cases.
    struct Case {
        bool console;
        const char* suite;  // "passing", "failing" or nothing registered
        int status;
    };
    const Case cases[] = {{true, "passing", 0}, {true, "failing", 1}, {true, nullptr, 1},
                          {false, "passing", 0}, {false, "failing", 1}, {false, nullptr, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.console ? "text runner, " : "graphical runner, ") +
                     (c.suite ? c.suite : "none registered"));
        ClearRegisteredTests();
        // A null suite registers nothing, so the runner starts with an empty registry and has to
        // return 1.
        if (c.suite)
            RegisterTest(u"Outcome", std::string(c.suite) == "passing" ? TTestSuite::Of<Passing>()
                                                                       : TTestSuite::Of<Failing>());
        // The graphical runner shows its window until it is closed, as a user would once it is done.
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, [] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* runner = qobject_cast<TGUITestRunnerWindow*>(w);
                // Closing waits for a finished run, because the exit status is to reflect the
                // test's result. With the text runner no such window is found and nothing happens.
                if (runner && runner->isVisible() && runner->Runner().FinishedRuns() > 0) runner->close();
            }
        });
        // Started before the runner, because RunSelfTest returns in the graphical case only after
        // the window has been closed. The timer is local to the loop body, so it ends with its
        // case.
        closer.start(10);
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        const int status = RunSelfTest(c.console);
        ::testing::internal::GetCapturedStderr();
        ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(status, c.status);
    }
    ClearRegisteredTests();
}

}  // namespace
