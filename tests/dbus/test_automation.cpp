// The automation factory hook and TClient_LogSystem against a recording stand-in transport.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "logging/unClient_LogSystem.h"
#include "platform/automation.h"
#include "test_support.h"

namespace {

using platform::AutomationArgs;
using platform::AutomationObject;
using platform::AutomationReply;
using platform::AutomationValue;

// Runs the client and the factory hook with no bus at all: the Automation fixture installs a
// factory whose FakeObjects write creation, registration, sends and destruction into one Journal.
// Tests compare that whole list, so order counts as much as content. The refusal sets and flags in
// the Journal decide which step fails. The factory is shared by the process, so tests that install
// one also clear it before they end.
std::string Show(const AutomationArgs& args) {
    std::string s;
    for (const AutomationValue& v : args) {
        if (!s.empty()) s += ",";
        if (const int32_t* i = std::get_if<int32_t>(&v))
            s += std::to_string(*i);
        else if (const std::u16string* t = std::get_if<std::u16string>(&v))
            s += "'" + testsupport::U8(*t) + "'";
        else
            s += "?";
    }
    return s;
}

// Everything the stand-in transport saw, in order: "create X", "call X.M(args)", "send X.M(args)",
// "free X" (X without the common prefix).
struct Journal {
    std::vector<std::string> lines;
    std::set<std::string> refuseCreate;    // role identifiers whose creation fails
    std::set<std::string> refuseRegister;  // ... whose RegisterClient fails
    bool sendFails = false;
    bool sendThrows = false;

    // rfind with position 0 matches only at the start, so "ULM_LogSystem.Service_Work" becomes
    // "Work", while an identifier without the prefix comes back whole.
    static std::string Short(const std::string& progId) {
        const std::string prefix = "ULM_LogSystem.Service_";
        return progId.rfind(prefix, 0) == 0 ? progId.substr(prefix.size()) : progId;
    }
};

// Holds a reference to the journal and writes to it even while being destroyed, so the journal
// must outlive each object. Clients are locals of the test bodies and go before the fixture does.
class FakeObject : public AutomationObject {
public:
    FakeObject(Journal& j, std::string id) : j_(j), id_(std::move(id)) {}
    ~FakeObject() override { j_.lines.push_back("free " + Journal::Short(id_)); }
    bool Send(const std::string& method, const AutomationArgs& args) override {
        // Both failures come before the journal entry, so a send that failed leaves no line.
        // SendToLogFailures relies on this when it expects an empty journal.
        if (j_.sendThrows) throw std::runtime_error("transport broke");
        if (j_.sendFails) return false;
        j_.lines.push_back("send " + Journal::Short(id_) + "." + method + "(" + Show(args) + ")");
        return true;
    }
    AutomationReply Call(const std::string& method, const AutomationArgs& args) override {
        // Written before the outcome is decided, so a refused registration still shows up as a
        // call.
        j_.lines.push_back("call " + Journal::Short(id_) + "." + method + "(" + Show(args) + ")");
        AutomationReply r;
        r.ok = !j_.refuseRegister.count(id_);
        // The value differs from the client numbers the tests pass (0, 1 and 5), yet registration
        // must count as done: r.ok decides, not an echoed number.
        if (r.ok) r.values = {int32_t{99}};
        return r;
    }

private:
    Journal& j_;
    std::string id_;
};

class Automation : public ::testing::Test {
protected:
    void SetUp() override {
        platform::SetAutomationFactory([this](const std::string& progId, std::string& error) -> std::unique_ptr<AutomationObject> {
            // Compares the full identifier, and a refused creation returns before "create" is
            // written, so it leaves no trace in the journal.
            if (journal.refuseCreate.count(progId)) {
                error = "nobody there";
                return nullptr;
            }
            journal.lines.push_back("create " + Journal::Short(progId));
            return std::make_unique<FakeObject>(journal, progId);
        });
    }
    // The factory holds this fixture's address and must be gone before the fixture is.
    void TearDown() override { platform::SetAutomationFactory(nullptr); }

    Journal journal;
};

TEST(AutomationFactory, WithoutTransportCreationFailsAtOnce) {
    platform::SetAutomationFactory(nullptr);
    std::string error;
    EXPECT_EQ(platform::CreateAutomationObject("ULM_LogSystem.Service_Work", &error), nullptr);
    EXPECT_FALSE(error.empty());

    // The constructor must survive having no transport: 14 asks for three roles, and the client
    // ends up with none of them.
    TClient_LogSystem client(14, 0, "ZE_Dadadi");
    EXPECT_FALSE(client.HasInfo() || client.HasConfig() || client.HasWork());
    EXPECT_FALSE(client.SendToLog(lgGeneral, ltError, "text", {}));
}

TEST(AutomationFactory, AThrowingFactoryIsAFailure) {
    platform::SetAutomationFactory([](const std::string&, std::string&) -> std::unique_ptr<AutomationObject> {
        throw std::runtime_error("factory broke");
    });
    std::string error;
    // The exception stops inside CreateAutomationObject and its text becomes the error, so the
    // client's constructor below does not throw either.
    EXPECT_EQ(platform::CreateAutomationObject("A.B", &error), nullptr);
    EXPECT_EQ(error, "factory broke");
    TClient_LogSystem client(8, 0, "x");
    EXPECT_FALSE(client.HasWork());
    platform::SetAutomationFactory(nullptr);
}

struct RoleCase {
    const char* name;
    TClientTypeSet roles;
    std::vector<std::string> expected;
};

class RoleSets : public Automation, public ::testing::WithParamInterface<RoleCase> {};

TEST_P(RoleSets, ConnectAndRegisterInOrder) {
    const RoleCase& c = GetParam();
    {
        // The inner block ends the client's life before the comparison. Lines before "--" come
        // from its construction, lines after it from its destruction, which frees roles in reverse
        // order.
        TClient_LogSystem client(c.roles, 5, platform::ToAnsi(u"Программа"));
        journal.lines.push_back("--");
    }
    EXPECT_EQ(journal.lines, c.expected);
}

// The roles are a bit mask: 2 is Info, 4 Config, 8 Work. So 14 connects all three, 10 (2+8) skips
// Config, and 0xF1 (binary 11110001) has none of these bits and connects nothing.
INSTANTIATE_TEST_SUITE_P(
    LogSystem, RoleSets,
    ::testing::Values(
        RoleCase{"All",
                 14,
                 {"create Info", "call Info.RegisterClient(5,'Программа')", "create Config",
                  "call Config.RegisterClient(5,'Программа')", "create Work", "call Work.RegisterClient(5,'Программа')",
                  "--", "free Work", "free Config", "free Info"}},
        RoleCase{"WorkOnly", 8, {"create Work", "call Work.RegisterClient(5,'Программа')", "--", "free Work"}},
        RoleCase{"InfoAndWork",
                 10,
                 {"create Info", "call Info.RegisterClient(5,'Программа')", "create Work",
                  "call Work.RegisterClient(5,'Программа')", "--", "free Work", "free Info"}},
        RoleCase{"UnknownConnectsNothing", 1, {"--"}},
        RoleCase{"Empty", 0, {"--"}},
        RoleCase{"OtherBitsIgnored", 0xF1, {"--"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Automation, AFailedRoleStaysEmptyAndTheOthersAreStillTried) {
    // The two refusals strike at different steps: Info never gets an object, while Config gets one
    // and loses it after its call.
    journal.refuseCreate = {LogSystemInfoId};
    journal.refuseRegister = {LogSystemConfigId};
    {
        TClient_LogSystem client(14, 1, "P");
        EXPECT_FALSE(client.HasInfo());
        EXPECT_FALSE(client.HasConfig());
        EXPECT_TRUE(client.HasWork());
        journal.lines.push_back("--");
    }
    const std::vector<std::string> expected = {"create Config", "call Config.RegisterClient(1,'P')",
                                               "free Config",  // registration refused: let go at once
                                               "create Work",   "call Work.RegisterClient(1,'P')",
                                               "--",            "free Work"};
    EXPECT_EQ(journal.lines, expected);
}

TEST_F(Automation, SendToLogSendsTypeThenGroupWithoutWaiting) {
    TClient_LogSystem client(8, 0, "P");
    journal.lines.clear();
    // The group is the first argument here but the second one sent: lgGeneral and ltError travel
    // as 1,3, type before group. The text is formatted before it reaches the transport.
    EXPECT_TRUE(client.SendToLog(lgGeneral, ltError, "run ms=%d", LogArgs(32)));
    EXPECT_TRUE(client.SendToLog(lgUser, ltInformation, platform::ToAnsi(u"Инициализация"), {}));
    const std::vector<std::string> expected = {"send Work.ToLog(1,3,'run ms=32')",
                                               "send Work.ToLog(3,9,'Инициализация')"};
    EXPECT_EQ(journal.lines, expected);
}

TEST_F(Automation, SendToLogFailures) {
    // Role mask 6 is Info and Config without Work. The two format cases fail while the text is
    // built, the last two inside the transport, and even the thrown exception must come back as
    // false.
    struct Case {
        const char* name;
        TClientTypeSet roles;
        std::string format;
        TArgs args;
        bool sendFails;
        bool sendThrows;
    };
    const Case cases[] = {
        {"NoWorkRole", 6, "text", {}, false, false},
        {"FormatWithoutArgument", 8, "%s", {}, false, false},
        {"FormatWrongKind", 8, "%d", LogArgs("x"), false, false},
        {"TransportRefuses", 8, "text", {}, true, false},
        {"TransportThrows", 8, "text", {}, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TClient_LogSystem client(c.roles, 0, "P");
        // Drops this client's creation and registration lines, and the "free" line the previous
        // case's client wrote at the end of its round.
        journal.lines.clear();
        journal.sendFails = c.sendFails;
        journal.sendThrows = c.sendThrows;
        EXPECT_FALSE(client.SendToLog(lgGeneral, ltError, c.format, c.args));
        EXPECT_TRUE(journal.lines.empty()) << "nothing may be sent";
        journal.sendFails = journal.sendThrows = false;
    }
}

}  // namespace
