// The main of the test programs in the Windows build. The tests are written, as on Linux, for a
// UTF-8 code page (their expected texts are UTF-8 literals, and a Linux test runs in a UTF-8
// locale), so every test starts with the process converting through UTF-8, whatever the system's
// ANSI code page; a test that wants the system's own calls platform::ResetAnsiCodePage. The
// program itself, run by tests/windows, keeps the system's.
#include <gtest/gtest.h>

#include "platform/codepage.h"

namespace {
class Utf8EveryTest : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override { platform::SetAnsiCodePage("UTF-8"); }
};
}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new Utf8EveryTest);
    return RUN_ALL_TESTS();
}
