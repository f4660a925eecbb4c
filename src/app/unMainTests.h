// The program's self-test: brings the whole program up and down again around one test.
#pragma once
#include <memory>

#include "framework/TestFramework.h"

class TfmMain;
class TQMProgramWebots;

class TMainTests : public TTestCase {
public:
    TMainTests();
    ~TMainTests() override;

    std::unique_ptr<TfmMain> Form;      // the main form made by SetUp, owned while set
    TQMProgramWebots* Program = nullptr;  // the singleton; released through FreeProgramWebots

    void SetUp() override;
    void TearDown() override;
    void AllTest();
};

// The name the suite is registered under.
extern const char16_t* const MainTestsSuiteName;
// Registers the suite built from TMainTests under its name.
void RegisterMainTests();
// Runs every registered test with the text runner (`console`) or the toolkit's graphical one,
// releases the program singleton, and gives the self-test's exit status: 1 when a test failed or
// none ran, else 0.
int RunSelfTest(bool console);
