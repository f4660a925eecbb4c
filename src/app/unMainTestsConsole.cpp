// The program's self-test in a build without windows: brings the whole program up and down again
// around one test. There is no main form to make, so Form stays empty.
#include "app/unMainTests.h"

#include "platform/com.h"
#include "shell/Nord_QM_Program_Webots.h"

// This build has no windowing layer and so no main form class of its own.
class TfmMain {};

const char16_t* const MainTestsSuiteName = u"Тест работы программы";

TMainTests::TMainTests() = default;
TMainTests::~TMainTests() = default;

void TMainTests::SetUp() {
    platform::CoInitializeThread();
    Program = GetProgramWebots();
    Program->Silent = true;
}

void TMainTests::TearDown() {
    Form.reset();
    FreeProgramWebots();
    Program = nullptr;
}

void TMainTests::AllTest() { Check(true, ""); }

ZE_PUBLISH_TEST(TMainTests, AllTest);

void RegisterMainTests() { RegisterTest(MainTestsSuiteName, TTestSuite::Of<TMainTests>()); }
