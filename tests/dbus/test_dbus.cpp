// The D-Bus automation transport and TClient_LogSystem against ulm-logsystem on a private bus.
// No QCoreApplication exists here unless a test makes one: the self-test mode runs without it.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QStringList>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "logging/unClient_LogSystem.h"
#include "platform/automation.h"
#include "qt/platform/automation_dbus.h"
#include "dbus/process_bus.h"

namespace {

using Clock = std::chrono::steady_clock;
using testsupport::WaitUntil;

// Drives the real service process over a private bus, with creation of an object making the bus
// start the service if nobody owns its name. The bus, and often the service, outlives a single
// test, so the fixture notes how much output exists and looks only at what follows. Tests that
// need a fresh service kill the current owner first. As the service writes in its own time,
// results are polled for with a limit rather than read once.
const std::string kInfo = LogSystemInfoId;
const std::string kWork = LogSystemWorkId;

using testsupport::g_bus;

class LogService : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(g_bus && g_bus->Running()) << "dbus-daemon could not be started";
        Mark();
    }

    // From here on, NewLines starts afresh.
    void Mark() { seen_ = g_bus->OutputLines().size(); }

    // Lines the service wrote since the test began.
    std::vector<std::string> NewLines() const {
        // With 5 lines seen and 8 in the file, the last 3 are returned. The min keeps the start
        // inside the vector, so a file shorter than the mark gives an empty list.
        std::vector<std::string> all = g_bus->OutputLines();
        return std::vector<std::string>(all.begin() + static_cast<long>(std::min(seen_, all.size())), all.end());
    }
    // Waits until the service has written `count` new lines; returns them.
    std::vector<std::string> WaitForLines(size_t count) const {
        // The result of the wait is ignored on purpose: when time runs out, the lines that did
        // arrive are returned and the caller's comparison shows what is missing. More than `count`
        // lines may come back too.
        WaitUntil([&] { return NewLines().size() >= count; });
        return NewLines();
    }

    size_t seen_ = 0;
};

// The line the service writes for a registration, fields parted by tabs: role, client number,
// client name.
std::string Reg(const std::string& role, int number, const std::string& name) {
    return "RegisterClient\t" + role + "\t" + std::to_string(number) + "\t" + name;
}
// Takes the type before the group, as the service writes them and opposite to SendToLog: a send
// with lgGeneral, ltError is matched by Msg(client, 1, 3, text).
std::string Msg(const std::string& client, int type, int group, const std::string& text) {
    return "ToLog\t" + client + "\t" + std::to_string(type) + "\t" + std::to_string(group) + "\t" + text;
}

TEST_F(LogService, TheBusStartsTheServiceOnDemand) {
    // An earlier test may have left the service running; without this the creation below would
    // prove nothing about starting it.
    g_bus->KillOwner(kWork);
    ASSERT_FALSE(g_bus->HasOwner(kWork));

    std::string error;
    std::unique_ptr<platform::AutomationObject> work = platform::CreateAutomationObject(kWork, &error);
    ASSERT_NE(work, nullptr) << error;
    EXPECT_TRUE(g_bus->HasOwner(kWork));
    // The service answers a registration with the number it was given, here 12.
    platform::AutomationReply reply = work->Call("RegisterClient", {int32_t{12}, std::u16string(u"probe")});
    ASSERT_TRUE(reply.ok) << reply.error;
    ASSERT_EQ(reply.values.size(), 1u);
    EXPECT_EQ(std::get<int32_t>(reply.values[0]), 12);
    EXPECT_EQ(WaitForLines(1), std::vector<std::string>{Reg("Work", 12, "probe")});
}

TEST_F(LogService, NamesNobodyOwnsOrCanStartFailAtOnce) {
    // One well-formed name that nobody provides and three that are not valid bus names: one with
    // spaces, one without the dot a bus name needs, and an empty one.
    for (const char* name : {"ULM_LogSystem.Service_Nothing", "not a bus name", "ULM_LogSystem", ""}) {
        SCOPED_TRACE(name);
        std::string error;
        auto start = Clock::now();
        EXPECT_EQ(platform::CreateAutomationObject(name, &error), nullptr);
        EXPECT_FALSE(error.empty());
        EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(platform::AutomationReplyTimeoutMs))
            << "failing must not wait for a timeout";
    }
}

TEST_F(LogService, ClientWithAllRolesRegistersInOrder) {
    TClient_LogSystem client(14, 7, platform::ToAnsi(u"ZE_Dadadi Тест"));
    EXPECT_TRUE(client.HasInfo());
    EXPECT_TRUE(client.HasConfig());
    EXPECT_TRUE(client.HasWork());
    const std::vector<std::string> expected = {Reg("Info", 7, "ZE_Dadadi Тест"), Reg("Config", 7, "ZE_Dadadi Тест"),
                                               Reg("Work", 7, "ZE_Dadadi Тест")};
    EXPECT_EQ(WaitForLines(3), expected);
}

TEST_F(LogService, MessagesArriveTypeFirstThenGroupAndBadFormatsSendNothing) {
    TClient_LogSystem client(8, 0, "Prog");
    ASSERT_TRUE(client.HasWork());
    EXPECT_TRUE(client.SendToLog(lgGeneral, ltError, "run ms=%d", LogArgs(32)));
    EXPECT_FALSE(client.SendToLog(lgGeneral, ltError, "%s", {}));
    // Tab and line break must arrive as the two-character forms \t and \n, since raw ones would
    // split the message into more fields or lines.
    EXPECT_TRUE(client.SendToLog(lgUser, ltWarning, platform::ToAnsi(u"Инициализация\tуправления\nроботом"), {}));
    const std::vector<std::string> expected = {Reg("Work", 0, "Prog"), Msg("Prog", 1, 3, "run ms=32"),
                                               Msg("Prog", 2, 9, "Инициализация\\tуправления\\nроботом")};
    EXPECT_EQ(WaitForLines(3), expected);
    // WaitForLines returns as soon as three lines exist, so a surplus fourth could still be on its
    // way.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(NewLines(), expected) << "the bad format must not have been sent";
}

TEST_F(LogService, SendsFromManyThreadsAllArriveInOrderPerThread) {
    // One client is shared by all the threads, so this also exercises concurrent use of a single
    // object.
    TClient_LogSystem client(8, 1, "T");
    ASSERT_TRUE(client.HasWork());
    constexpr int kThreads = 4, kEach = 100;
    std::atomic<int> failed{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i)
                if (!client.SendToLog(lgNone, ltNone, "t%d %d", LogArgs(t, i))) ++failed;
        });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(failed.load(), 0);

    // One registration and 4 * 100 messages make 401 lines.
    std::vector<std::string> lines = WaitForLines(1 + kThreads * kEach);
    ASSERT_EQ(lines.size(), size_t(1 + kThreads * kEach));
    // Holds the number due next from each thread. Lines of different threads may mix freely, but
    // after "t2 7" the next line of thread 2 must be "t2 8".
    std::vector<int> next(kThreads, 0);
    for (size_t i = 1; i < lines.size(); ++i) {
        int t = -1, n = -1;
        ASSERT_EQ(std::sscanf(lines[i].c_str(), "ToLog\tT\t0\t0\tt%d %d", &t, &n), 2) << lines[i];
        ASSERT_TRUE(t >= 0 && t < kThreads);
        EXPECT_EQ(n, next[t]++) << "thread " << t << " out of order";
    }
}

TEST_F(LogService, AStoppedServiceDoesNotMakeSendsWait) {
    TClient_LogSystem client(8, 2, "S");
    ASSERT_TRUE(client.HasWork());
    ASSERT_EQ(WaitForLines(1).size(), 1u);
    pid_t pid = g_bus->OwnerPid(kWork);
    ASSERT_GT(pid, 0);
    // A stopped process keeps its bus connection and its names, so the service still looks present
    // but answers nothing.
    ASSERT_EQ(kill(pid, SIGSTOP), 0);

    constexpr int kSends = 200;
    auto start = Clock::now();
    for (int i = 0; i < kSends; ++i) EXPECT_TRUE(client.SendToLog(lgNone, ltNone, "m%d", LogArgs(i)));
    // A send that waited for the service would take the whole reply limit.
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(platform::AutomationReplyTimeoutMs));

    // A call that needs its reply gives up at the reply limit, not the bus's much longer default.
    std::unique_ptr<platform::AutomationObject> work = platform::CreateAutomationObject(kWork);
    ASSERT_NE(work, nullptr) << "the bus answers creation while the service sleeps";
    start = Clock::now();
    platform::AutomationReply reply = work->Call("RegisterClient", {int32_t{1}, std::u16string(u"late")});
    auto waited = Clock::now() - start;
    EXPECT_FALSE(reply.ok);
    // The lower bound allows 100 ms for a timer firing slightly early; the upper one leaves room
    // for a slow machine.
    EXPECT_GE(waited, std::chrono::milliseconds(platform::AutomationReplyTimeoutMs - 100));
    EXPECT_LT(waited, std::chrono::milliseconds(3 * platform::AutomationReplyTimeoutMs));

    // Once it runs again, nothing sent meanwhile is lost.
    ASSERT_EQ(kill(pid, SIGCONT), 0);
    // The registration, the 200 messages and the call that timed out, which still lies waiting for
    // the service. Waiting for its line too keeps it out of the next test's output; the check
    // below needs only the first 201.
    std::vector<std::string> lines = WaitForLines(1 + kSends + 1);
    ASSERT_GE(lines.size(), size_t(1 + kSends));
    for (int i = 0; i < kSends; ++i) EXPECT_EQ(lines[1 + i], Msg("S", 0, 0, "m" + std::to_string(i)));
}

TEST_F(LogService, AServiceKilledDuringTheRunMakesLaterSendsFailSilently) {
    // 10 is Info (2) plus Work (8), so with the message below three lines are due.
    TClient_LogSystem client(10, 3, "K");
    ASSERT_TRUE(client.HasInfo() && client.HasWork());
    EXPECT_TRUE(client.SendToLog(lgNone, ltNone, "before", {}));
    ASSERT_EQ(WaitForLines(3).size(), 3u);

    g_bus->KillOwner(kWork);
    // KillOwner waits until the bus has noticed, but the client may learn of it a little later, so
    // early sends may still succeed.
    EXPECT_TRUE(WaitUntil([&] { return !client.SendToLog(lgNone, ltNone, "after", {}); }))
        << "sends must start failing once the service is gone";
    // Leaves the old service's output behind, so that the two lines expected below can come only
    // from what follows.
    Mark();

    // A new service started for someone else is not the one this client registered with.
    TClient_LogSystem other(8, 4, "N");
    ASSERT_TRUE(other.HasWork());
    // The name has an owner again, yet these sends must fail: the client stays tied to the process
    // it registered with. The exact count of two lines below shows that no "after" reached the new
    // one.
    for (int i = 0; i < 10; ++i) EXPECT_FALSE(client.SendToLog(lgNone, ltNone, "after", {}));
    EXPECT_TRUE(other.SendToLog(lgNone, ltNone, "fresh", {}));
    std::vector<std::string> lines = WaitForLines(2);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].rfind("RegisterClient", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1], Msg("N", 0, 0, "fresh"));
}

TEST_F(LogService, WorksTheSameWithAnApplicationObjectWhoseLoopNeverRuns) {
    int argc = 1;
    char arg0[] = "test_dbus";
    char* argv[] = {arg0, nullptr};
    // Qt keeps using argc and argv for as long as the application object lives, so they are
    // declared before it. exec is never called, so no event loop of the application helps the
    // transport.
    QCoreApplication app(argc, argv);
    TClient_LogSystem client(8, 5, "App");
    ASSERT_TRUE(client.HasWork());
    std::thread other([&] { EXPECT_TRUE(client.SendToLog(lgSystem, ltInformation, "from a thread", {})); });
    // Joining before the next send fixes the order of the two messages.
    other.join();
    EXPECT_TRUE(client.SendToLog(lgSystem, ltInformation, "from main", {}));
    const std::vector<std::string> expected = {Reg("Work", 5, "App"), Msg("App", 3, 8, "from a thread"),
                                               Msg("App", 3, 8, "from main")};
    EXPECT_EQ(WaitForLines(3), expected);

    g_bus->KillOwner(kWork);
    EXPECT_TRUE(WaitUntil([&] { return !client.SendToLog(lgNone, ltNone, "after", {}); }))
        << "the owner's departure is noticed without the application's loop";
}

// The unique names of this process's connections to the bus, the test's own look at it aside.
std::set<std::string> OwnConnections() {
    QDBusConnection probe = g_bus->Probe();
    std::set<std::string> own;
    const QStringList names = probe.interface()->registeredServiceNames().value();
    for (const QString& name : names) {
        // Unique names start with a colon; well-known ones such as the service's do not. The probe
        // belongs to this process too and has to be left out by name.
        if (!name.startsWith(QLatin1Char(':')) || name == probe.baseService()) continue;
        // A connection that closed after the list was made gives an error reply, whose value is 0
        // and matches no process of ours.
        if (probe.interface()->servicePid(name).value() == static_cast<uint>(::getpid()))
            own.insert(name.toStdString());
    }
    return own;
}

// Objects made while one lives share its connection; the last to go ends it, also when its peer
// left the bus first with answers on their way: nothing of the transport is left to the exit.
TEST_F(LogService, TheLastObjectToGoEndsTheConnection) {
    ASSERT_TRUE(OwnConnections().empty()) << "a connection outlived the objects of an earlier test";
    // Both of one role: a second role asked for while the service is still taking its names would
    // start another copy, which could take them over after the kill below.
    std::unique_ptr<platform::AutomationObject> other = platform::CreateAutomationObject(kWork);
    std::unique_ptr<platform::AutomationObject> work = platform::CreateAutomationObject(kWork);
    ASSERT_NE(other, nullptr);
    ASSERT_NE(work, nullptr);
    // Two objects, one connection.
    EXPECT_EQ(OwnConnections().size(), 1u);

    // Enough sends that some ask for an answer, then the peer goes.
    for (int i = 0; i < 100; ++i) work->Send("ToLog", {int32_t{0}, int32_t{0}, std::u16string(u"m")});
    g_bus->KillOwner(kWork);
    // Repeats until the transport has seen the peer go, so that what follows runs against a peer
    // known to be lost.
    ASSERT_TRUE(WaitUntil([&] { return !work->Send("ToLog", {int32_t{0}, int32_t{0}, std::u16string(u"x")}); }));

    other.reset();
    EXPECT_EQ(OwnConnections().size(), 1u) << "one object still uses it";
    // The remaining object is still usable after its peer and its sibling are gone: the call must
    // return a failed reply.
    EXPECT_FALSE(work->Call("RegisterClient", {int32_t{1}, std::u16string(u"gone")}).ok);
    work.reset();
    // The bus drops the name in its own time after the connection closes, hence the polling.
    EXPECT_TRUE(WaitUntil([] { return OwnConnections().empty(); })) << "the connection outlived its objects";

    // The next object is served by a connection of its own.
    std::unique_ptr<platform::AutomationObject> again = platform::CreateAutomationObject(kWork);
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->Call("RegisterClient", {int32_t{2}, std::u16string(u"again")}).ok);
    EXPECT_EQ(OwnConnections().size(), 1u);
    again.reset();
    EXPECT_TRUE(WaitUntil([] { return OwnConnections().empty(); }));
}

// ---- ulm-logsystem as a program ----

const std::vector<std::string> kRoleNames = {LogSystemInfoId, LogSystemConfigId, LogSystemWorkId};

// Asks only whether each name has an owner, not which process it is.
bool OwnsAllRoles() {
    for (const std::string& n : kRoleNames)
        if (!g_bus->HasOwner(n)) return false;
    return true;
}
// Not the opposite of OwnsAllRoles: while a service has taken just some of its names, both return
// false.
bool OwnsNoRole() {
    for (const std::string& n : kRoleNames)
        if (g_bus->HasOwner(n)) return false;
    return true;
}

// Works only for children of this process, such as those from Spawn, because waitpid must collect
// them. Polling with WNOHANG lets a process that hangs give -1 instead of blocking the test. An
// exit gives its code, and death by a signal gives 128 plus its number, so SIGKILL (9) reads as
// 137.
int WaitForExit(pid_t pid) {
    int status = -1;
    bool ended = WaitUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; });
    if (!ended) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST_F(LogService, TheServiceEndsCleanlyOnASignalAndRefusesToRunTwice) {
    for (int sig : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(sig == SIGTERM ? "SIGTERM" : "SIGINT");
        g_bus->KillOwner(kWork);
        // All names must be free, not only Work, or the copy started by hand would find some
        // taken.
        ASSERT_TRUE(WaitUntil(OwnsNoRole));
        // Spawn empties this file, so the second round reads only its own service's lines.
        const std::string out = g_bus->TempPath("manual.out");
        pid_t first = g_bus->Spawn(ZE_LOGSYSTEM_BIN, out);
        ASSERT_GT(first, 0);
        // The second copy may start only once the first holds every name; earlier, the two would
        // race for them.
        ASSERT_TRUE(WaitUntil(OwnsAllRoles));

        // A second copy finds the names taken, says so and leaves the first one serving.
        pid_t second = g_bus->Spawn(ZE_LOGSYSTEM_BIN, g_bus->TempPath("second.out"));
        EXPECT_EQ(WaitForExit(second), 1);
        EXPECT_EQ(g_bus->OwnerPid(kWork), first);

        {
            TClient_LogSystem client(8, 1, "Sig");
            EXPECT_TRUE(client.SendToLog(lgNone, ltNone, "last words", {}));
        }
        EXPECT_TRUE(WaitUntil([&] { return testsupport::PrivateBus::ReadLines(out).size() >= 2; }));

        ASSERT_EQ(kill(first, sig), 0);
        // Exit code 0 shows that the service handled the signal and ended by itself. Killed by it,
        // it would give 143 for SIGTERM or 130 for SIGINT.
        EXPECT_EQ(WaitForExit(first), 0);
        EXPECT_TRUE(OwnsNoRole());
        EXPECT_EQ(testsupport::PrivateBus::ReadLines(out),
                  (std::vector<std::string>{Reg("Work", 1, "Sig"), Msg("Sig", 0, 0, "last words")}));
    }
}

}  // namespace
