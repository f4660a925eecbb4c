// The main of the test programs in the Windows build. The tests compare log lines with the
// program's Russian texts, which wine's default code page (1252) cannot hold; there the process
// converts through UTF-8 instead, as a Linux test does in a UTF-8 locale. In a code page that holds
// them (1251) the system's own is kept.
#include <gtest/gtest.h>

#include "platform/codepage.h"

int main(int argc, char** argv) {
    if (platform::FromAnsi(platform::ToAnsi(u"Ж")) != u"Ж") platform::SetAnsiCodePage("UTF-8");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
