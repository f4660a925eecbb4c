// The log-service document against a recording stand-in of the automation transport, and without
// any transport at all.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "logging/unClient_LogSystem.h"
#include "logging/unLogDocuments.h"
#include "platform/automation.h"
#include "test_support.h"

namespace {

using platform::AutomationArgs;
using platform::AutomationReply;
using testsupport::U8;

// Renders arguments as the expected lines spell them: numbers bare, UTF-16 text converted to UTF-8
// in single quotes, commas between. The values 1, 3 and u"x" give 1,3,'x', and no arguments give
// an empty string.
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
    // Steers Send alone; object creation and Call succeed in every mode. A test can change it
    // while a document is alive.
    enum { Works, SendFails, SendThrows } send = Works;
};

class RecordingObject : public platform::AutomationObject {
public:
    // The line uses id_, not id, because id has already been moved from when the body runs.
    RecordingObject(Journal& j, std::string id) : j_(j), id_(std::move(id)) { j_.lines.push_back("new " + id_); }
    // Writes to the journal on destruction, so the journal has to outlive every object made from
    // it.
    ~RecordingObject() override { j_.lines.push_back("free " + id_); }
    bool Send(const std::string& method, const AutomationArgs& args) override {
        // Both failure modes leave before the journal is touched, so a message that was not sent
        // shows up as a missing line.
        if (j_.send == Journal::SendThrows) throw std::runtime_error("transport broke");
        if (j_.send == Journal::SendFails) return false;
        j_.lines.push_back("send " + id_ + "." + method + "(" + Show(args) + ")");
        return true;
    }
    AutomationReply Call(const std::string& method, const AutomationArgs& args) override {
        j_.lines.push_back("call " + id_ + "." + method + "(" + Show(args) + ")");
        AutomationReply reply;
        reply.ok = true;
        // The reply to RegisterClient carries one number. The expected ToLog lines hold only type,
        // group and text, so 77 must not turn up in them.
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
        // The factory captures the fixture, which is why TearDown has to take it out again before
        // the fixture is destroyed.
        platform::SetAutomationFactory([this](const std::string& id, std::string&) {
            return std::make_unique<RecordingObject>(journal, id);
        });
    }
    void TearDown() override { platform::SetAutomationFactory(nullptr); }
    Journal journal;
};

// Covers the document's own results: AddToLogW gives 1 or -1, AddToLog gives true or false, and
// NewNode gives null even when its text was sent.
TEST_F(LogSystemDocument, SendsEveryMessageTypeFirstAndReportsWhetherItWasSent) {
    {
        // The inner block ends the document's life before the journal is compared; otherwise the
        // closing "free" line would not be there yet.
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
        // The expected list has no line for this text: with a %s and no argument to fill it,
        // nothing is sent.
        EXPECT_EQ(doc.NewNode(ltWarning, u"100%s", 0, 0), nullptr);

        journal.send = Journal::SendFails;
        EXPECT_EQ(doc.AddToLogW(lgGeneral, ltError, u"lost", {}), -1);
        EXPECT_FALSE(doc.AddToLog(lgGeneral, ltError, "lost", {}));
        // From here the transport throws instead of returning false. The document has to turn the
        // exception into the same failure results, since one that escaped would fail the test.
        journal.send = Journal::SendThrows;
        EXPECT_EQ(doc.AddToLogW(lgGeneral, ltError, u"lost", {}), -1);
        EXPECT_FALSE(doc.AddToLog(lgGeneral, ltError, "lost", {}));
        EXPECT_EQ(doc.NewNode(ltError, u"lost", 0, 0), nullptr);
    }
    // ToLog takes the type before the group, the reverse of AddToLogW. The call with lgUser and
    // ltInformation therefore appears as ToLog(3,9,...).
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
        // Has to be an assertion that stops the test, because the lines below index documents 0
        // and 1.
        ASSERT_EQ(hub.DocumentCount(), 2u) << "no window without the windowing layer";
        EXPECT_EQ(hub.Document(0)->LogType(), lFile);
        EXPECT_EQ(hub.Document(1)->LogType(), lLogSystem);
        EXPECT_EQ(hub.AddToLogW(lgGeneral, ltInformation, u"m%d", LogArgs(1)), 1);
        // The node text goes without the hub's time stamp.
        ASSERT_NE(hub.NewNode(ltInformation, u"node", 0, 0), nullptr);
        hub.Dispose();
    }
    // The 5 and 'Prog' given to the hub's constructor come back as the arguments of
    // RegisterClient.
    const std::vector<std::string> expected = {
        "new ULM_LogSystem.Service_Work",
        "call ULM_LogSystem.Service_Work.RegisterClient(5,'Prog')",
        "send ULM_LogSystem.Service_Work.ToLog(3,3,'m1')",
        "send ULM_LogSystem.Service_Work.ToLog(3,3,'node')",
        "free ULM_LogSystem.Service_Work",
    };
    EXPECT_EQ(journal.lines, expected);
}

// A transport whose objects come only once the test opens the gate, as a bus and a service that
// take their time. It gives up waiting after a while, so that a hub that waits for its service
// fails the test instead of hanging it. The journal is written under the gate's lock.
class SlowService : public LogSystemDocument {
protected:
    // Replaces the base SetUp without calling it, while the inherited TearDown still removes the
    // factory.
    void SetUp() override {
        platform::SetAutomationFactory([this](const std::string& id, std::string&) {
            std::unique_lock<std::mutex> lock(gate);
            // Waiting releases the mutex, so Open and Lines can get in meanwhile. After five
            // seconds the object is made even if the gate is still closed.
            opened.wait_for(lock, std::chrono::seconds(5), [this] { return open; });
            return std::make_unique<RecordingObject>(journal, id);
        });
    }
    // The flag stays set, so a factory call that comes after the notification passes without
    // waiting.
    void Open() {
        std::lock_guard<std::mutex> lock(gate);
        open = true;
        opened.notify_all();
    }
    // Returns a copy made under the lock, so the caller can examine it without holding the gate.
    std::vector<std::string> Lines() {
        std::lock_guard<std::mutex> lock(gate);
        return journal.lines;
    }
    std::mutex gate;
    std::condition_variable opened;
    bool open = false;
};

TEST_F(SlowService, LinesLoggedBeforeTheConnectionFollowTheRegistrationInOrder) {
    // Declared before the hub and so destroyed after it: the log's folder outlives the hub that
    // writes there.
    testsupport::TempDir dir;
    TLogDocuments hub(nullptr, 14, platform::FromAnsi(dir.path()), 5, "Prog");
    // If the constructor waited for its service, the factory would give up after five seconds and
    // the journal would already hold the "new" line.
    EXPECT_TRUE(Lines().empty()) << "the hub was made only once the service had answered";
    for (int i = 0; i < 3; ++i) EXPECT_EQ(hub.AddToLogW(lgGeneral, ltInformation, u"before %d", LogArgs(i)), 1);
    // Joined at once, so this message has a fixed place between "before 2" and the node.
    std::thread([&] { hub.AddToLogW(lgUser, ltWarning, u"from another thread", {}); }).join();
    ASSERT_NE(hub.NewNode(ltError, u"node", 0, 0), nullptr);
    Open();
    hub.AddToLogW(lgGeneral, ltInformation, u"after", {});
    // The comparison below needs every message sent and the object freed by the time Dispose
    // returns.
    hub.Dispose();
    const std::vector<std::string> expected = {
        "new ULM_LogSystem.Service_Work",
        "call ULM_LogSystem.Service_Work.RegisterClient(5,'Prog')",
        "send ULM_LogSystem.Service_Work.ToLog(3,3,'before 0')",
        "send ULM_LogSystem.Service_Work.ToLog(3,3,'before 1')",
        "send ULM_LogSystem.Service_Work.ToLog(3,3,'before 2')",
        "send ULM_LogSystem.Service_Work.ToLog(2,9,'from another thread')",
        "send ULM_LogSystem.Service_Work.ToLog(1,3,'node')",
        "send ULM_LogSystem.Service_Work.ToLog(3,3,'after')",
        "free ULM_LogSystem.Service_Work",
    };
    EXPECT_EQ(Lines(), expected);
}

// The messages kept while connecting are bounded like those the service has not taken: the ones
// beyond the limit are dropped, and the hub says how many once the service takes messages.
TEST_F(SlowService, BeyondTheLimitLinesLoggedBeforeTheConnectionAreDroppedAndSaid) {
    testsupport::TempDir dir;
    TLogDocuments hub(nullptr, 14, platform::FromAnsi(dir.path()), 0, "Prog");
    auto* doc = dynamic_cast<TLogSystem*>(hub.Document(1));
    ASSERT_NE(doc, nullptr);
    // Seven more than the limit, so exactly seven messages have to be dropped.
    const int lines = static_cast<int>(LogSystemUndeliveredLimit) + 7;
    for (int i = 0; i < lines; ++i) hub.AddToLogW(lgGeneral, ltInformation, u"kept %d", LogArgs(i));
    Open();
    // Checked before the next message is logged, so that "connected" meets a working service and
    // not a full queue, where it would be an eighth loss.
    ASSERT_TRUE(doc->Client()->HasWork());
    hub.AddToLogW(lgGeneral, ltInformation, u"connected", {});
    hub.Dispose();

    const std::vector<std::string> sent = Lines();
    // Two lines for creation and registration, the kept messages, "connected" and the final
    // "free". A dropped message that was sent after all would break this count.
    ASSERT_EQ(sent.size(), 2 + LogSystemUndeliveredLimit + 1 + 1);
    EXPECT_EQ(sent[2], "send ULM_LogSystem.Service_Work.ToLog(3,3,'kept 0')");
    // Message i lies at index 2 + i, so the last one kept, limit - 1, lies at 1 + limit. The
    // newest messages are dropped, not the oldest.
    EXPECT_EQ(sent[1 + LogSystemUndeliveredLimit],
              "send ULM_LogSystem.Service_Work.ToLog(3,3,'kept " + std::to_string(LogSystemUndeliveredLimit - 1) + "')");
    EXPECT_EQ(sent[2 + LogSystemUndeliveredLimit], "send ULM_LogSystem.Service_Work.ToLog(3,3,'connected')");
    const std::string file = testsupport::ReadFile(TLogDocuments::LogFileName(platform::FromAnsi(dir.path())));
    std::string said;
    // Builds the expected notice from the program's own format with the count 7, then looks for it
    // in the log file.
    ASSERT_TRUE(FormatLogText(platform::ToAnsi(LogSystemDroppedMessage), LogArgs(int64_t{7}), said));
    EXPECT_NE(file.find(said), std::string::npos) << file;
}

// Uses no fixture, so no recording factory is installed; the document still exists and has a
// client, but that client has no work role.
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
    // Making the hub and all the calls above must together take less than one reply timeout, which
    // shows that none of them waited for an answer.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(platform::AutomationReplyTimeoutMs));
    hub.Dispose();
}

}  // namespace
