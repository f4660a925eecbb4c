// The hub's log-service document against the real COM server: what the program logs reaches it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "com_service.h"
#include "logging/unLogDocuments.h"

namespace {

using comtest::ComLogService;

using LogServiceDocument = ComLogService;

TEST_F(LogServiceDocument, LinesLoggedThroughTheHubReachTheService) {
    {
        TLogDocuments hub(nullptr, LogTypeBit(lLogSystem), std::u16string(), 42, "ZE_Dadadi");
        ASSERT_EQ(hub.DocumentCount(), 1u);
        EXPECT_GE(hub.AddToLogW(lgNone, ltNone, u"run ms=%d", LogArgs(32)), 0);
        EXPECT_TRUE(hub.AddToLog(lgGeneral, ltError, "failed: %s", LogArgs("robot")));
        hub.NewNode(ltInformation, u"node text", -1, 0);
        // Ending the hub ends its client, which lets what it sent reach the service first.
        hub.Dispose();
    }
    EXPECT_EQ(Lines(), (std::vector<std::u16string>{
                           u"RegisterClient\tWork\t42\tZE_Dadadi",
                           u"ToLog\tZE_Dadadi\t0\t0\trun ms=32",
                           u"ToLog\tZE_Dadadi\t1\t3\tfailed: robot",
                           u"ToLog\tZE_Dadadi\t3\t3\tnode text",
                       }));
}

}  // namespace
