// The log-service document against a recording stand-in of the automation transport, and without
// any transport at all.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "logging/unClient_LogSystem.h"
#include "logging/unLogDocuments.h"
#include "platform/automation.h"
#include "test_support.h"

namespace {

using platform::AutomationArgs;
using platform::AutomationReply;
using testsupport::U8;

std::string Show(const AutomationArgs& args) {
    std::string s;
    for (const auto& v : args) {
        if (!s.empty()) s += ",";
        if (const int32_t* i = std::get_if<int32_t>(&v)) s += std::to_string(*i);
        if (const std::u16string* t = std::get_if<std::u16string>(&v)) s += "'" + U8(*t) + "'";
    }
    return s;
}

// What the stand-in saw: "new ID", "call ID.Method(args)", "send ID.Method(args)", "free ID".
struct Journal {
    std::vector<std::string> lines;
    enum { Works, SendFails, SendThrows } send = Works;
};

class RecordingObject : public platform::AutomationObject {
public:
    RecordingObject(Journal& j, std::string id) : j_(j), id_(std::move(id)) { j_.lines.push_back("new " + id_); }
    ~RecordingObject() override { j_.lines.push_back("free " + id_); }
    bool Send(const std::string& method, const AutomationArgs& args) override {
        if (j_.send == Journal::SendThrows) throw std::runtime_error("transport broke");
        if (j_.send == Journal::SendFails) return false;
        j_.lines.push_back("send " + id_ + "." + method + "(" + Show(args) + ")");
        return true;
    }
    AutomationReply Call(const std::string& method, const AutomationArgs& args) override {
        j_.lines.push_back("call " + id_ + "." + method + "(" + Show(args) + ")");
        AutomationReply reply;
        reply.ok = true;
        reply.values = {int32_t{77}};
        return reply;
    }

private:
    Journal& j_;
    std::string id_;
};

class LogSystemDocument : public ::testing::Test {
protected:
    void SetUp() override {
        platform::SetAutomationFactory([this](const std::string& id, std::string&) {
            return std::make_unique<RecordingObject>(journal, id);
        });
    }
    void TearDown() override { platform::SetAutomationFactory(nullptr); }
    Journal journal;
};

TEST_F(LogSystemDocument, SendsEveryMessageTypeFirstAndReportsWhetherItWasSent) {
    {
        TLogSystem doc(0, platform::ToAnsi(u"ZE_Dadadi"));
        EXPECT_EQ(doc.LogType(), lLogSystem);
        EXPECT_EQ(doc.AddToLogW(lgGeneral, ltError, u"run ms=%d", LogArgs(32)), 1);
        EXPECT_EQ(doc.AddToLogW(lgUser, ltInformation, u"Объект \"%s\" инициализирован", LogArgs(u"TWeBotWorld")), 1);
        EXPECT_TRUE(doc.AddToLog(lgNetwork, ltWarning, "8-bit %s", LogArgs("text")));
        // A format that does not fit its arguments sends nothing.
        EXPECT_EQ(doc.AddToLogW(lgGeneral, ltError, u"%s", {}), -1);
        EXPECT_FALSE(doc.AddToLog(lgGeneral, ltError, "%d", LogArgs("text")));
        // Node texts go with group 3 and the caller's type; numbers are not sent, no node is made.
        EXPECT_EQ(doc.NewNode(ltWarning, u"узел", 4, 9), nullptr);
        EXPECT_EQ(doc.NewNode(ltWarning, u"100%s", 0, 0), nullptr);

        journal.send = Journal::SendFails;
        EXPECT_EQ(doc.AddToLogW(lgGeneral, ltError, u"lost", {}), -1);
        EXPECT_FALSE(doc.AddToLog(lgGeneral, ltError, "lost", {}));
        journal.send = Journal::SendThrows;
        EXPECT_EQ(doc.AddToLogW(lgGeneral, ltError, u"lost", {}), -1);
        EXPECT_FALSE(doc.AddToLog(lgGeneral, ltError, "lost", {}));
        EXPECT_EQ(doc.NewNode(ltError, u"lost", 0, 0), nullptr);
    }
    const std::vector<std::string> expected = {
        "new ULM_LogSystem.Service_Work",
        "call ULM_LogSystem.Service_Work.RegisterClient(0,'ZE_Dadadi')",
        "send ULM_LogSystem.Service_Work.ToLog(1,3,'run ms=32')",
        "send ULM_LogSystem.Service_Work.ToLog(3,9,'Объект \"TWeBotWorld\" инициализирован')",
        "send ULM_LogSystem.Service_Work.ToLog(2,1,'8-bit text')",
        "send ULM_LogSystem.Service_Work.ToLog(2,3,'узел')",
        "free ULM_LogSystem.Service_Work",
    };
    EXPECT_EQ(journal.lines, expected) << "the work role only, freed with the document";
}

TEST_F(LogSystemDocument, TheHubMakesItAfterTheFileAndPassesMessagesAndNodesToIt) {
    testsupport::TempDir dir;
    {
        TLogDocuments hub(nullptr, 14, platform::FromAnsi(dir.path()), 5, "Prog");
        ASSERT_EQ(hub.DocumentCount(), 2u) << "no window without the windowing layer";
        EXPECT_EQ(hub.Document(0)->LogType(), lFile);
        EXPECT_EQ(hub.Document(1)->LogType(), lLogSystem);
        EXPECT_EQ(hub.AddToLogW(lgGeneral, ltInformation, u"m%d", LogArgs(1)), 1);
        // The node text goes without the hub's time stamp.
        ASSERT_NE(hub.NewNode(ltInformation, u"node", 0, 0), nullptr);
        hub.Dispose();
    }
    const std::vector<std::string> expected = {
        "new ULM_LogSystem.Service_Work",
        "call ULM_LogSystem.Service_Work.RegisterClient(5,'Prog')",
        "send ULM_LogSystem.Service_Work.ToLog(3,3,'m1')",
        "send ULM_LogSystem.Service_Work.ToLog(3,3,'node')",
        "free ULM_LogSystem.Service_Work",
    };
    EXPECT_EQ(journal.lines, expected);
}

TEST(LogSystemWithoutService, TheDocumentIsMadeAndTakesNothingWithoutWaiting) {
    platform::SetAutomationFactory(nullptr);
    testsupport::TempDir dir;
    const auto start = std::chrono::steady_clock::now();
    TLogDocuments hub(nullptr, 14, platform::FromAnsi(dir.path()), 0, "Prog");
    ASSERT_EQ(hub.DocumentCount(), 2u);
    auto* doc = dynamic_cast<TLogSystem*>(hub.Document(1));
    ASSERT_NE(doc, nullptr);
    ASSERT_NE(doc->Client(), nullptr);
    EXPECT_FALSE(doc->Client()->HasWork());
    EXPECT_FALSE(doc->AddToLog(lgGeneral, ltError, "text", {}));
    EXPECT_EQ(doc->AddToLogW(lgGeneral, ltError, u"text", {}), -1);
    EXPECT_EQ(doc->NewNode(ltError, u"text", 0, 0), nullptr);
    // The file document still takes every message.
    EXPECT_TRUE(hub.AddToLog(lgGeneral, ltInformation, "logged", {}));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(platform::AutomationReplyTimeoutMs));
    hub.Dispose();
}

}  // namespace
