// The robot-control program's log reaching ulm-logsystem on a private bus: one registration, every
// line of the log file as a "ToLog" call, node texts, and a service that stops, hangs or dies
// mid-run.
#include <gtest/gtest.h>

#include <signal.h>

#include <QDBusArgument>
#include <QDBusMessage>
#include <QVariantMap>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "logging/unClient_LogSystem.h"
#include "platform/automation.h"
#include "platform/codepage.h"
#include "qt/platform/automation_dbus.h"
#include "dbus/process_bus.h"
#include "program_support.h"

namespace {

using namespace programtest;
using Clock = std::chrono::steady_clock;
using testsupport::WaitUntil;

const std::string kWork = LogSystemWorkId;

using testsupport::g_bus;


// The bus is shared by the tests, so its output still holds what earlier tests caused. Each test
// therefore marks where the output stood when it began and compares only what came later.
class ProgramLogService : public ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        ASSERT_TRUE(g_bus && g_bus->Running()) << "dbus-daemon could not be started";
        seen_ = g_bus->OutputLines().size();
    }

    // What the service wrote since the test began.
    std::vector<std::string> ServiceLines() const {
        std::vector<std::string> all = g_bus->OutputLines();
        // With a mark of 7 and 10 lines in all, the last three are returned. The min keeps the
        // start iterator inside the vector: if there were fewer lines than the mark, the result
        // would be empty.
        return std::vector<std::string>(all.begin() + static_cast<long>(std::min(seen_, all.size())), all.end());
    }
    // Waits up to 30 seconds for at least `count` lines, then returns whatever has come, even
    // after a timeout. The callers compare the result themselves, so lines that never arrived show
    // up there as a difference.
    std::vector<std::string> WaitForServiceLines(size_t count) const {
        WaitUntil([&] { return ServiceLines().size() >= count; }, std::chrono::seconds(30));
        return ServiceLines();
    }


    size_t seen_ = 0;
};

TEST_F(ProgramLogService, RegistersOnceAsWorkAndEveryLineOfTheFileReachesTheService) {
    Steps(32, 5, false);
    UseController(webotstest::ControllerPath());
    GetProgramWebots();
    // The finish must not start before the five step lines are in the file, or the run being
    // compared could be cut short.
    ASSERT_TRUE(WaitForLog(LogPath(), [](const auto& lines) { return CountRuns(lines) >= 5; }));
    FreeProgramWebots();

    // Read after the program is freed, so that the lines of the finish are in the comparison too.
    const std::vector<FileLine> file = Log();
    ASSERT_GT(file.size(), 60u);
    // The registration has no line in the file, so it is put in front by hand. The rest is the
    // file in its own order, each line turned into the form the service prints.
    std::vector<std::string> expected = {"RegisterClient\tWork\t0\tZE_Dadadi"};
    for (const FileLine& l : file) expected.push_back(ServiceLine(l));
    EXPECT_EQ(WaitForServiceLines(expected.size()), expected);
    // The wait above ends as soon as enough lines are there, so a surplus line could still be on
    // its way. The pause gives it time to show up before the count is checked again.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(ServiceLines().size(), expected.size()) << "nothing beyond the file's lines";
}

TEST_F(ProgramLogService, NodeTextsGoWithGroupThreeAndTheCallersType) {
    TLogDocuments hub(nullptr, LogTypeBit(lLogSystem), u"", 3, "Nodes");
    ASSERT_NE(hub.NewNode(ltWarning, u"узел", 0, 0), nullptr);
    hub.NewNode(ltError, u"100%s", 0, 0);  // does not format without an argument: not sent
    EXPECT_EQ(hub.AddToLogW(lgUser, ltError, u"after", {}), 1);
    hub.Dispose();
    // After the client's name come the type, the group and the text. The warning node gives 2 and
    // 3, while the direct call with lgUser and ltError gives 1 and 9. The node that could not be
    // formatted has no line here.
    const std::vector<std::string> expected = {"RegisterClient\tWork\t3\tNodes", "ToLog\tNodes\t2\t3\tузел",
                                               "ToLog\tNodes\t1\t9\tafter"};
    EXPECT_EQ(WaitForServiceLines(3), expected);
}

TEST_F(ProgramLogService, AStoppedServiceMakesNoLogCallWait) {
    Steps(2, 0, true);
    UseController(webotstest::ControllerPath());
    TQMProgramWebots* program = GetProgramWebots();
    ASSERT_TRUE(RegisteredWithTheService(program));
    ASSERT_TRUE(WaitForLog(LogPath(), [](const auto& lines) { return CountRuns(lines) >= 5; }));
    const pid_t service = g_bus->OwnerPid(kWork);
    ASSERT_GT(service, 0);
    // A stopped process keeps its connection and its bus name, so calls to it do not fail at once
    // as they would with a dead one; they just stay unread. That is the case in which a sender
    // waiting for a reply would be stuck.
    ASSERT_EQ(kill(service, SIGSTOP), 0);

    constexpr int kLines = 200;
    const size_t runsBefore = CountRuns(Log());
    const auto start = Clock::now();
    for (int i = 0; i < kLines; ++i) EXPECT_TRUE(program->AddToLog(lgUser, ltInformation, "stopped %d", LogArgs(i)));
    // The limit for all 200 calls together is a single reply timeout, so even one call that waited
    // for its full timeout would break it.
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(platform::AutomationReplyTimeoutMs));
    // The library's thread goes on logging too.
    EXPECT_TRUE(WaitForLog(LogPath(), [&](const auto& lines) { return CountRuns(lines) >= runsBefore + 20; }));
    // Resumed before the program is freed; a service that stayed stopped could not print the lines
    // waited for below.
    ASSERT_EQ(kill(service, SIGCONT), 0);
    FreeProgramWebots();

    // Once it runs again the service gets everything, each thread's lines in their order.
    const std::vector<FileLine> file = Log();
    std::vector<std::string> fromFile;
    for (const FileLine& l : file) fromFile.push_back(ServiceLine(l));
    std::vector<std::string> got = WaitForServiceLines(1 + fromFile.size());
    // The 1 is the registration. This check also guards the erase that follows, since it proves
    // that there is a first line to remove.
    ASSERT_EQ(got.size(), 1 + fromFile.size());
    got.erase(got.begin());
    int next = 0;
    for (const std::string& line : got) {
        int n = -1;
        // Only the main thread's lines match this pattern, and their numbers must come as 0, 1, 2
        // and so on. The library thread's lines in between are skipped.
        if (std::sscanf(line.c_str(), "ToLog\tZE_Dadadi\t3\t9\tstopped %d", &n) == 1) {
            EXPECT_EQ(n, next++);
        }
    }
    // The loop alone would not notice lines missing from the end, or missing altogether.
    EXPECT_EQ(next, kLines);
    // Two threads log at once, so their lines may be interleaved differently in the file and at
    // the service. Sorting removes that difference, yet still shows a line that is lost, doubled
    // or changed.
    std::sort(got.begin(), got.end());
    std::sort(fromFile.begin(), fromFile.end());
    EXPECT_EQ(got, fromFile);
}

TEST_F(ProgramLogService, AServiceKilledDuringTheRunLeavesTheFileWhole) {
    Steps(2, 0, true);
    UseController(webotstest::ControllerPath());
    TQMProgramWebots* program = GetProgramWebots();
    ASSERT_TRUE(RegisteredWithTheService(program));
    ASSERT_TRUE(WaitForLog(LogPath(), [](const auto& lines) { return CountRuns(lines) >= 5; }));
    TLogSystem* logSystem = LogSystemOf(program);
    ASSERT_NE(logSystem, nullptr);

    g_bus->KillOwner(kWork);
    // The loss of the service may take a moment to be noticed, so the probe is repeated until a
    // send fails. It goes straight to the log-service document, past the hub, and so adds no line
    // to the file.
    EXPECT_TRUE(WaitUntil([&] { return logSystem->AddToLogW(lgNone, ltNone, u"probe", {}) == -1; }))
        << "sends fail once the service is gone";
    // A service started again for another client is not the one the program registered with.
    TClient_LogSystem other(ClientTypeBit(cltWork), 4, "Other");
    // Shows that a working service answers again. The -1 results below then come from the
    // program's document keeping to its lost registration, not from the lack of a service.
    ASSERT_TRUE(other.HasWork());
    const size_t runsBefore = CountRuns(Log());
    const auto start = Clock::now();
    for (int i = 0; i < 50; ++i) {
        EXPECT_TRUE(program->AddToLog(lgUser, ltInformation, "after %d", LogArgs(i)));
        EXPECT_EQ(logSystem->AddToLogW(lgUser, ltInformation, u"after", {}), -1);
    }
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(platform::AutomationReplyTimeoutMs));
    EXPECT_TRUE(WaitForLog(LogPath(), [&](const auto& lines) { return CountRuns(lines) >= runsBefore + 10; }));
    // Taken while the program still exists; the expected finish lines need the handle after it has
    // been freed.
    const auto handle = static_cast<long long>(program->ControllerLibrary->Handle());
    FreeProgramWebots();

    const std::vector<FileLine> file = Log();
    int next = 0;
    for (const FileLine& l : file) {
        int n = -1;
        if (std::sscanf(l.text.c_str(), "after %d", &n) == 1) {
            EXPECT_EQ(n, next++);
        }
    }
    EXPECT_EQ(next, 50);
    const std::vector<FileLine> finish = FinishLines(handle);
    ASSERT_GE(file.size(), 3u);
    // Only the last three lines are compared, because the library's thread may still log steps
    // after the finish has begun. The size check above keeps `end() - 3` inside the vector.
    EXPECT_EQ(std::vector<FileLine>(file.end() - 3, file.end()), std::vector<FileLine>(finish.end() - 3, finish.end()));
    for (const std::string& line : ServiceLines())
        EXPECT_EQ(line.find("after"), std::string::npos) << "reached the new service: " << line;
}

// How many messages the bus holds for the owner of `name`, not yet passed on to it.
uint32_t HeldByTheBusFor(const std::string& name) {
    QDBusMessage ask = QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                      "org.freedesktop.DBus.Debug.Stats", "GetConnectionStats");
    ask << QString::fromStdString(name);
    QDBusMessage stats = g_bus->Probe().call(ask, QDBus::Block, 2000);
    EXPECT_EQ(stats.type(), QDBusMessage::ReplyMessage) << stats.errorMessage().toStdString();
    // The expectation above has already failed the test if no proper reply came; returning 0 just
    // avoids calling first() on an empty list.
    if (stats.arguments().isEmpty()) return 0;
    return qdbus_cast<QVariantMap>(stats.arguments().first()).value("OutgoingMessages").toUInt();
}

// The count in the hub's notice about messages the log service did not get, or -1 for another line.
long long DroppedIn(const FileLine& line) {
    const std::string format = testsupport::U8(LogSystemDroppedMessage);
    const std::string head = format.substr(0, format.find("%d"));
    // Searching backwards from position 0 can match only at the start, so this is a test for the
    // prefix before the number.
    if (line.text.rfind(head, 0) != 0) return -1;
    return std::stoll(line.text.substr(head.size()));
}

TEST_F(ProgramLogService, AHungServiceHoldsABoundedShareOfTheBusAndTheLossIsSaidOnce) {
    for (bool resumed : {true, false}) {
        SCOPED_TRACE(resumed ? "the service runs again" : "the service hangs to the end");
        // Both passes run inside one test, so the mark is moved here; otherwise the second pass
        // would also see the first one's lines.
        seen_ = g_bus->OutputLines().size();
        testsupport::TempDir folder{"ze_hung_"};
        const std::string logPath = folder / "ZE_Dadadi.log";
        auto hub = std::make_unique<TLogDocuments>(nullptr, LogTypeBit(lFile) | LogTypeBit(lLogSystem),
                                                   platform::FromAnsi(folder.path()), 6, "Hung");
        auto* logSystem = dynamic_cast<TLogSystem*>(hub->Document(1));
        ASSERT_TRUE(logSystem && logSystem->Client() && logSystem->Client()->HasWork());
        const pid_t service = g_bus->OwnerPid(kWork);
        ASSERT_GT(service, 0);
        ASSERT_EQ(kill(service, SIGSTOP), 0);

        // Two threads, as the program and the controller library log at the same time.
        constexpr int kThreads = 2, kEach = 2 * static_cast<int>(LogSystemUndeliveredLimit);
        int logged = kThreads * kEach;
        // Each thread writes only its own element, and the vector is read after the joins, so no
        // lock is needed.
        std::vector<Clock::duration> longest(kThreads, Clock::duration::zero());
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&, t] {
                for (int i = 0; i < kEach; ++i) {
                    const auto start = Clock::now();
                    EXPECT_EQ(hub->AddToLogW(lgUser, ltInformation, u"t%d line %d", LogArgs(t, i)), 1);
                    longest[t] = std::max(longest[t], Clock::now() - start);
                }
            });
        for (std::thread& t : threads) t.join();
        for (Clock::duration d : longest)
            EXPECT_LT(d, std::chrono::milliseconds(platform::AutomationReplyTimeoutMs)) << "a log call waited";
        EXPECT_LE(HeldByTheBusFor(kWork), LogSystemUndeliveredLimit);

        if (resumed) {
            ASSERT_EQ(kill(service, SIGCONT), 0);
            // Said with the lines logged once the service has caught up again.
            EXPECT_TRUE(WaitUntil([&] {
                // The notice comes along with later logging, so waiting alone would not bring it
                // out. Each attempt logs a line and counts it, because the file's size is checked
                // exactly below.
                hub->AddToLogW(lgUser, ltInformation, u"after", {});
                ++logged;
                const std::vector<FileLine> lines = ReadLogLines(logPath);
                return std::any_of(lines.begin(), lines.end(), [](const FileLine& l) { return DroppedIn(l) >= 0; });
            }));
            // Puts a line behind the notice, which the check of the file's last line relies on.
            hub->AddToLogW(lgUser, ltInformation, u"last", {});
            ++logged;
        }
        hub->Dispose();
        hub.reset();
        // Here the service stays stopped until the hub is gone, so the notice has to be written by
        // the closing itself. It is resumed afterwards to print the lines that did reach it.
        if (!resumed) {
            ASSERT_EQ(kill(service, SIGCONT), 0);
        }

        const std::vector<FileLine> file = ReadLogLines(logPath);
        std::vector<long long> said;
        for (const FileLine& l : file)
            if (DroppedIn(l) >= 0) said.push_back(DroppedIn(l));
        ASSERT_EQ(said.size(), 1u) << "said once";
        EXPECT_GT(said[0], 0);
        EXPECT_EQ(DroppedIn(file.back()) >= 0, !resumed) << "at the end only when the service never came back";
        // The one extra line is the notice, so without a resume the file has four times the limit
        // plus one.
        EXPECT_EQ(file.size(), size_t(logged) + 1) << "the file has every line";

        // Beside the registration, the service got every line that is not in the count, and not the
        // notice itself.
        const std::vector<std::string> got = WaitForServiceLines(1 + logged - said[0]);
        EXPECT_EQ(got.size(), size_t(1 + logged - said[0]));
        // The first line must be the registration and the others log calls of type 3 and group 9.
        // A notice passed on with another type or group would fail here.
        for (const std::string& line : got) EXPECT_EQ(line.rfind("ToLog\tHung\t3\t9\t", 0) == 0, line != got[0]) << line;
    }
}

}  // namespace
