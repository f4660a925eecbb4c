// The program's self-test: brings the whole program up and down again around one test.
#include "app/unMainTests.h"

#include "qt/forms/unMain.h"
#include "platform/com.h"
#include "shell/Nord_QM_Program_Webots.h"

const char16_t* const MainTestsSuiteName = u"Тест работы программы";

TMainTests::TMainTests() = default;
TMainTests::~TMainTests() = default;

void TMainTests::SetUp() {
    platform::CoInitializeThread();
    Program = GetProgramWebots();
    Program->Silent = true;
    Form = std::make_unique<TfmMain>(nullptr);
    Form->show();
}

void TMainTests::TearDown() {
    DisposeOwned(Form);
    FreeProgramWebots();
    Program = nullptr;
}

void TMainTests::AllTest() { Check(true, ""); }

ZE_PUBLISH_TEST(TMainTests, AllTest);

void RegisterMainTests() { RegisterTest(MainTestsSuiteName, TTestSuite::Of<TMainTests>()); }
