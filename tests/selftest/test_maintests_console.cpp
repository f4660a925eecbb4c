// The console program's self-test case (no windows): it builds and releases the whole program
// around each run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "app/unMainTests.h"
#include "platform/codepage.h"
#include "platform/paths.h"
#include "shell/Nord_QM_Program_Webots.h"
#include "test_support.h"

namespace {

// What the program looks like while the test runs, seen from inside a run.
class TMainTestsProbe : public TMainTests {
public:
    // Static, so the test body can read what was seen without holding the object the method ran
    // on. The values therefore outlive a run and have to be reset before the next one.
    static inline bool silent = false, singleton = false;
    void Probe() {
        // The null test comes first, so a run without a program records false instead of reading
        // through a null pointer.
        silent = Program && Program->Silent;
        // Comparing with Program shows that the peeked singleton is the very object the run uses,
        // not just that one exists.
        singleton = Program && PeekProgramWebots() == Program;
    }
};
ZE_PUBLISH_TEST(TMainTestsProbe, Probe);

// Counts matches that do not overlap: after a hit the search goes on behind it, so "aa" in "aaaa"
// gives 2. The part must not be empty, since p would then never move on and the loop would not
// end.
size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t p = 0; (p = text.find(part, p)) != std::string::npos; p += part.size()) ++n;
    return n;
}

class SelfTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The program takes its place from this path, so its log lands in the temporary folder,
        // where the test reads it back.
        platform::SetExePathForTesting(dir_ / "ZE_Dadadi.exe");
        platform::SetCommandLineArgs({});  // no -SILENT: the test sets the flag itself
        const char* build = std::getenv("ZE_BUILD_DIR");
        ASSERT_NE(build, nullptr);
        env_.Set("ZE_DADADI_CONTROLLER", (std::string(build) + "/bin/Controller.dll").c_str());
        env_.Set("ZE_CONTROLLER_STEPS", "3");
        env_.Set("ZE_CONTROLLER_REALTIME", "0");
    }
    // Frees the program here too, so that a run that failed half way does not hand its singleton
    // to the next test. The path is reset before dir_ is destroyed, which happens after TearDown.
    void TearDown() override {
        FreeProgramWebots();
        platform::SetExePathForTesting("");
    }
    testsupport::TempDir dir_;
    testsupport::EnvScope env_;
};

TEST_F(SelfTest, RunsTwiceInOneProcessFromNoSingleton) {
    // at(0) throws if the probe was not published, where an index would read past the end.
    const TTestEntry probe = TTestSuite::Of<TMainTestsProbe>().Tests.at(0);
    // The second round shows that the first left nothing behind that stops a new start.
    for (int run = 0; run < 2; ++run) {
        ASSERT_EQ(PeekProgramWebots(), nullptr) << "run " << run;
        // Without this reset the second round could pass on the values of the first.
        TMainTestsProbe::silent = TMainTestsProbe::singleton = false;
        TTestOutcome outcome = RunTest(probe);
        EXPECT_TRUE(outcome.Passed) << outcome.Message;
        EXPECT_TRUE(TMainTestsProbe::silent) << "run " << run;
        EXPECT_TRUE(TMainTestsProbe::singleton) << "run " << run;
        EXPECT_EQ(PeekProgramWebots(), nullptr) << "run " << run;
    }
    // Both runs use the same file, so a count of 2 also means that the second run added to the log
    // instead of replacing it.
    const std::string log = testsupport::ReadFile(dir_ / "ZE_Dadadi.log");
    // Each run wrote the whole start and finish, in the code page's spelling.
    EXPECT_EQ(Count(log, platform::ToAnsi(u"Инициализация управления роботом")), 2u) << log;
    EXPECT_EQ(Count(log, platform::ToAnsi(u"Уже финализировано")), 2u) << log;
}

TEST_F(SelfTest, RegisteredSuiteReportsAllTestPassed) {
    // The list of tests outlives a single test, so it is emptied before, for the size check below,
    // and again at the end.
    ClearRegisteredTests();
    RegisterMainTests();
    ASSERT_EQ(RegisteredTests().size(), 1u);
    EXPECT_EQ(RegisteredTests()[0].Name, u"Тест работы программы");
    std::ostringstream out;
    TTestCounts counts = RunRegisteredTests(out);
    EXPECT_EQ(counts.Passed, 1);
    EXPECT_EQ(counts.Failed, 0);
    EXPECT_NE(out.str().find("AllTest: passed"), std::string::npos) << out.str();
    EXPECT_NE(out.str().find("\n1 passed, 0 failed\n"), std::string::npos) << out.str();
    EXPECT_EQ(PeekProgramWebots(), nullptr);
    ClearRegisteredTests();
}

}  // namespace
