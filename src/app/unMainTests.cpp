// The program's self-test: brings the whole program up and down again around one test.
#include "app/unMainTests.h"

#include "app/unUsage.h"
#include "base/unOwnership.h"
#include "platform/com.h"
#include "shell/Nord_QM_Program_Webots.h"
#include "ui/forms/unMain.h"
#include "ui/unToolkit.h"

const char16_t* const MainTestsSuiteName = u"Тест работы программы";

TMainTests::TMainTests() = default;
TMainTests::~TMainTests() = default;

void TMainTests::SetUp() {
    platform::CoInitializeThread();
    Program = GetProgramWebots();
    Program->Silent = true;
    Form = std::make_unique<TfmMain>();
    Form->Show();
}

void TMainTests::TearDown() {
    DisposeOwned(Form);
    FreeProgramWebots();
    Program = nullptr;
}

// The self-test is there to say for certain that the binding works: a library that did not load,
// or lacks an entry point, fails it with the path and the reason.
void TMainTests::AllTest() {
    const std::string fault = Program ? Program->ControllerFault() : std::string("the program was not made");
    Check(fault.empty(), fault);
}

ZE_PUBLISH_TEST(TMainTests, AllTest);

void RegisterMainTests() { RegisterTest(MainTestsSuiteName, TTestSuite::Of<TMainTests>()); }

int RunSelfTest(bool console) {
    const TTestCounts counts = console ? RunRegisteredTests() : toolkit::RunGraphicalSelfTest();
    FreeProgramWebots();
    // Whichever runner showed the results, the status is what a script or CI sees of them.
    if (ReportNoTestRan(counts)) return 1;
    return counts.Failed > 0 ? 1 : 0;
}
