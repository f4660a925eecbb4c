// The program's self-test: brings the whole program up and down again around one test. The
// Windows build has no windowing layer: there is no main form to make, so Form stays empty.
#include "app/unMainTests.h"

#include "app/unUsage.h"
#include "platform/com.h"
#include "shell/Nord_QM_Program_Webots.h"
#if defined(_WIN32)
class TfmMain {};
#else
#include "qt/forms/unMain.h"
#include "qt/testpack/GuiTestRunner.h"
#endif

const char16_t* const MainTestsSuiteName = u"Тест работы программы";

TMainTests::TMainTests() = default;
TMainTests::~TMainTests() = default;

void TMainTests::SetUp() {
    platform::CoInitializeThread();
    Program = GetProgramWebots();
    Program->Silent = true;
#if !defined(_WIN32)
    Form = std::make_unique<TfmMain>(nullptr);
    Form->show();
#endif
}

void TMainTests::TearDown() {
#if defined(_WIN32)
    Form.reset();
#else
    DisposeOwned(Form);
#endif
    FreeProgramWebots();
    Program = nullptr;
}

void TMainTests::AllTest() { Check(true, ""); }

ZE_PUBLISH_TEST(TMainTests, AllTest);

void RegisterMainTests() { RegisterTest(MainTestsSuiteName, TTestSuite::Of<TMainTests>()); }

int RunSelfTest(bool console) {
    TTestCounts counts;
#if defined(_WIN32)
    (void)console;
    counts = RunRegisteredTests();
#else
    counts = console ? RunRegisteredTests() : RunRegisteredTestsGui();
#endif
    FreeProgramWebots();
    // Whichever runner showed the results, the status is what a script or CI sees of them.
    if (ReportNoTestRan(counts)) return 1;
    return counts.Failed > 0 ? 1 : 0;
}
