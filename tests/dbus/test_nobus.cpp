// Without a session bus the D-Bus transport fails at once, and the log-service client stays idle.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include "logging/unClient_LogSystem.h"
#include "platform/automation.h"
#include "qt/platform/automation_dbus.h"

namespace {

TEST(NoBus, CreationFailsFastAndTheClientStaysSilent) {
    // Whatever the surroundings offer, this process sees a bus address nobody listens at.
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/ze-dadadi-no-bus", 1);
    platform::InstallDBusAutomation();

    for (int attempt = 0; attempt < 2; ++attempt) {
        auto start = std::chrono::steady_clock::now();
        std::string error;
        EXPECT_EQ(platform::CreateAutomationObject(LogSystemWorkId, &error), nullptr);
        EXPECT_NE(error.find("no session bus"), std::string::npos) << error;

        TClient_LogSystem client(14, 0, "ZE_Dadadi");
        EXPECT_FALSE(client.HasInfo() || client.HasConfig() || client.HasWork());
        EXPECT_FALSE(client.SendToLog(lgGeneral, ltError, "text", {}));
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(platform::AutomationReplyTimeoutMs))
            << "no bus must not cost a wait";
    }
    platform::SetAutomationFactory(nullptr);
}

}  // namespace
