// A log service that the bus cannot start but that runs all the same (started by hand, by a
// supervisor, by another user's script): ulm-logsystem on a private bus with no service folder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "logging/unClient_LogSystem.h"
#include "platform/automation.h"
#include "dbus/process_bus.h"

namespace {

using testsupport::g_bus;
using testsupport::PrivateBus;
using testsupport::WaitUntil;

const std::string kWork = LogSystemWorkId;

TEST(ServiceStartedByHand, IsReachedThoughTheBusCannotStartIt) {
    ASSERT_TRUE(g_bus && g_bus->Running()) << "dbus-daemon could not be started";

    // Before it runs, nothing owns the name and the bus can start nothing: creation fails at
    // once, with the bus's own reason.
    std::string error;
    EXPECT_EQ(platform::CreateAutomationObject(kWork, &error), nullptr);
    EXPECT_NE(error.find("org.freedesktop.DBus.Error.ServiceUnknown"), std::string::npos) << error;

    const std::string out = g_bus->TempPath("byhand.out");
    const pid_t service = g_bus->Spawn(ZE_LOGSYSTEM_BIN, out);
    ASSERT_GT(service, 0);
    ASSERT_TRUE(WaitUntil([] { return g_bus->HasOwner(kWork); }));
    {
        TClient_LogSystem client(ClientTypeBit(cltWork), 9, "ByHand");
        ASSERT_TRUE(client.HasWork());
        EXPECT_TRUE(client.SendToLog(lgGeneral, ltInformation, "hello %d", LogArgs(1)));
    }
    EXPECT_TRUE(WaitUntil([&] { return PrivateBus::ReadLines(out).size() >= 2; }));
    EXPECT_EQ(PrivateBus::ReadLines(out),
              (std::vector<std::string>{"RegisterClient\tWork\t9\tByHand", "ToLog\tByHand\t3\t3\thello 1"}));

    kill(service, SIGTERM);
    EXPECT_TRUE(WaitUntil([] { return !g_bus->HasOwner(kWork); }));
}

}  // namespace
