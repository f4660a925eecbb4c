// The robot-control program's log reaching ulm-logsystem on a private bus: one registration, every
// line of the log file as a "ToLog" call, node texts, and a service that stops or dies mid-run.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "logging/unClient_LogSystem.h"
#include "platform/automation.h"
#include "qt/platform/automation_dbus.h"
#include "dbus/process_bus.h"
#include "program_support.h"

namespace {

using namespace programtest;
using Clock = std::chrono::steady_clock;
using testsupport::WaitUntil;

const std::string kWork = LogSystemWorkId;

using testsupport::g_bus;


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
        return std::vector<std::string>(all.begin() + static_cast<long>(std::min(seen_, all.size())), all.end());
    }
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
    ASSERT_TRUE(WaitForLog(LogPath(), [](const auto& lines) { return CountRuns(lines) >= 5; }));
    FreeProgramWebots();

    const std::vector<FileLine> file = Log();
    ASSERT_GT(file.size(), 60u);
    std::vector<std::string> expected = {"RegisterClient\tWork\t0\tZE_Dadadi"};
    for (const FileLine& l : file) expected.push_back(ServiceLine(l));
    EXPECT_EQ(WaitForServiceLines(expected.size()), expected);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(ServiceLines().size(), expected.size()) << "nothing beyond the file's lines";
}

TEST_F(ProgramLogService, NodeTextsGoWithGroupThreeAndTheCallersType) {
    TLogDocuments hub(nullptr, LogTypeBit(lLogSystem), u"", 3, "Nodes");
    ASSERT_NE(hub.NewNode(ltWarning, u"узел", 0, 0), nullptr);
    hub.NewNode(ltError, u"100%s", 0, 0);  // does not format without an argument: not sent
    EXPECT_EQ(hub.AddToLogW(lgUser, ltError, u"after", {}), 1);
    hub.Dispose();
    const std::vector<std::string> expected = {"RegisterClient\tWork\t3\tNodes", "ToLog\tNodes\t2\t3\tузел",
                                               "ToLog\tNodes\t1\t9\tafter"};
    EXPECT_EQ(WaitForServiceLines(3), expected);
}

TEST_F(ProgramLogService, AStoppedServiceMakesNoLogCallWait) {
    Steps(2, 0, true);
    UseController(webotstest::ControllerPath());
    TQMProgramWebots* program = GetProgramWebots();
    ASSERT_TRUE(WaitForLog(LogPath(), [](const auto& lines) { return CountRuns(lines) >= 5; }));
    const pid_t service = g_bus->OwnerPid(kWork);
    ASSERT_GT(service, 0);
    ASSERT_EQ(kill(service, SIGSTOP), 0);

    constexpr int kLines = 200;
    const size_t runsBefore = CountRuns(Log());
    const auto start = Clock::now();
    for (int i = 0; i < kLines; ++i) EXPECT_TRUE(program->AddToLog(lgUser, ltInformation, "stopped %d", LogArgs(i)));
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(platform::AutomationReplyTimeoutMs));
    // The library's thread goes on logging too.
    EXPECT_TRUE(WaitForLog(LogPath(), [&](const auto& lines) { return CountRuns(lines) >= runsBefore + 20; }));
    ASSERT_EQ(kill(service, SIGCONT), 0);
    FreeProgramWebots();

    // Once it runs again the service gets everything, each thread's lines in their order.
    const std::vector<FileLine> file = Log();
    std::vector<std::string> fromFile;
    for (const FileLine& l : file) fromFile.push_back(ServiceLine(l));
    std::vector<std::string> got = WaitForServiceLines(1 + fromFile.size());
    ASSERT_EQ(got.size(), 1 + fromFile.size());
    got.erase(got.begin());
    int next = 0;
    for (const std::string& line : got) {
        int n = -1;
        if (std::sscanf(line.c_str(), "ToLog\tZE_Dadadi\t3\t9\tstopped %d", &n) == 1) {
            EXPECT_EQ(n, next++);
        }
    }
    EXPECT_EQ(next, kLines);
    std::sort(got.begin(), got.end());
    std::sort(fromFile.begin(), fromFile.end());
    EXPECT_EQ(got, fromFile);
}

TEST_F(ProgramLogService, AServiceKilledDuringTheRunLeavesTheFileWhole) {
    Steps(2, 0, true);
    UseController(webotstest::ControllerPath());
    TQMProgramWebots* program = GetProgramWebots();
    ASSERT_TRUE(WaitForLog(LogPath(), [](const auto& lines) { return CountRuns(lines) >= 5; }));
    TLogSystem* logSystem = LogSystemOf(program);
    ASSERT_NE(logSystem, nullptr);

    g_bus->KillOwner(kWork);
    EXPECT_TRUE(WaitUntil([&] { return logSystem->AddToLogW(lgNone, ltNone, u"probe", {}) == -1; }))
        << "sends fail once the service is gone";
    // A service started again for another client is not the one the program registered with.
    TClient_LogSystem other(ClientTypeBit(cltWork), 4, "Other");
    ASSERT_TRUE(other.HasWork());
    const size_t runsBefore = CountRuns(Log());
    const auto start = Clock::now();
    for (int i = 0; i < 50; ++i) {
        EXPECT_TRUE(program->AddToLog(lgUser, ltInformation, "after %d", LogArgs(i)));
        EXPECT_EQ(logSystem->AddToLogW(lgUser, ltInformation, u"after", {}), -1);
    }
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(platform::AutomationReplyTimeoutMs));
    EXPECT_TRUE(WaitForLog(LogPath(), [&](const auto& lines) { return CountRuns(lines) >= runsBefore + 10; }));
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
    EXPECT_EQ(std::vector<FileLine>(file.end() - 3, file.end()), std::vector<FileLine>(finish.end() - 3, finish.end()));
    for (const std::string& line : ServiceLines())
        EXPECT_EQ(line.find("after"), std::string::npos) << "reached the new service: " << line;
}

}  // namespace
