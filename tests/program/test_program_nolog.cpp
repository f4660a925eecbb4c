// The robot-control program on a bus where no log service runs and none can be started: the
// log-service document is made all the same, takes nothing, and costs no waiting.
#include <gtest/gtest.h>

#include <chrono>

#include "dbus/private_bus.h"
#include "platform/automation.h"
#include "qt/platform/automation_dbus.h"
#include "program_support.h"

namespace {

using namespace programtest;

class NoLogService : public ProgramTest {};

TEST_F(NoLogService, TheProgramRunsWithAnIdleDocumentAndWithoutWaiting) {
    testsupport::PrivateBus bus;
    ASSERT_TRUE(bus.Running());
    platform::InstallDBusAutomation();
    const std::string path = dir / "none.so";
    UseController(path);

    const auto start = std::chrono::steady_clock::now();
    TQMProgramWebots* program = GetProgramWebots();
    {
        auto hub = program->Hub();
        ASSERT_TRUE(hub);
        ASSERT_EQ(hub->DocumentCount(), 2u);
        auto* logSystem = dynamic_cast<TLogSystem*>(hub->Document(1));
        ASSERT_NE(logSystem, nullptr);
        // The start does not wait for the bus; once it has been asked, the document takes nothing.
        ASSERT_NE(logSystem->Client(), nullptr);
        EXPECT_FALSE(logSystem->Client()->HasWork());
        EXPECT_FALSE(logSystem->AddToLog(lgGeneral, ltError, "text", {}));
        EXPECT_EQ(logSystem->AddToLogW(lgGeneral, ltError, u"text", {}), -1);
    }
    EXPECT_TRUE(program->AddToLog(lgGeneral, ltInformation, "file only", {}));
    FreeProgramWebots();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(platform::AutomationReplyTimeoutMs));
    platform::SetAutomationFactory(nullptr);

    EXPECT_EQ(Log(), LibraryLines(path, {}, platform::ErrorFileNotFound) + RobotLines("точка входа не найдена") +
                         std::vector<FileLine>{Info("file only")} + FinishLines(0));
}

}  // namespace
