// Faults during a run of the robot-control program, with the controller library's own thread
// calling back: the log file replaced by a directory under the callback storm, and the log
// service stopped, or hung through the program's start or finish, on a private bus.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "dbus/process_bus.h"
#include "faults_support.h"
#include "logging/unClient_LogSystem.h"
#include "platform/automation.h"
#include "platform/files.h"
#include "qt/platform/automation_dbus.h"

namespace {

using namespace programtest;
using Clock = std::chrono::steady_clock;
using faulttest::ReadWholeLines;
using testsupport::WaitUntil;

const std::string kWork = LogSystemWorkId;

using testsupport::g_bus;


class RunFaults : public ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        ASSERT_TRUE(g_bus && g_bus->Running()) << "dbus-daemon could not be started";
        seen_ = g_bus->OutputLines().size();
    }
    void TearDown() override {
        for (pid_t pid : stopped_) ::kill(pid, SIGCONT);
        ProgramTest::TearDown();
    }

    // What the service wrote since the test began.
    std::vector<std::string> ServiceLines() const {
        std::vector<std::string> all = g_bus->OutputLines();
        return std::vector<std::string>(all.begin() + static_cast<long>(std::min(seen_, all.size())), all.end());
    }

    // Starts the work role's service if needed and stops it (SIGSTOP); its pid.
    pid_t HangTheService() {
        std::unique_ptr<platform::AutomationObject> starter = platform::CreateAutomationObject(kWork);
        const pid_t pid = starter ? g_bus->OwnerPid(kWork) : 0;
        if (pid > 0 && ::kill(pid, SIGSTOP) == 0) stopped_.push_back(pid);
        return pid;
    }
    void Resume(pid_t pid) {
        ::kill(pid, SIGCONT);
        stopped_.erase(std::remove(stopped_.begin(), stopped_.end(), pid), stopped_.end());
    }


    size_t seen_ = 0;
    std::vector<pid_t> stopped_;
};

// Counts the run callbacks that reach the hub, whatever became of them in the file; takes nothing.
class RunCounter : public TLogDocument {
public:
    explicit RunCounter(std::atomic<long>& runs) : TLogDocument(lWindow, u"", nullptr), runs_(runs) {}
    int32_t AddToLogW(TLogGroupMessage, TLogTypeMessage, const std::u16string& format, const TArgs&) override {
        if (format.rfind(u"run ms=", 0) == 0) runs_.fetch_add(1);
        return -1;
    }

private:
    std::atomic<long>& runs_;
};

// For the scope: no log service (the file is then the only document that takes a line, so a log
// call's result says whether the file took it) and a window document that counts run callbacks.
class FileAndCounterOnly {
public:
    explicit FileAndCounterOnly(std::atomic<long>& runs) {
        platform::SetAutomationFactory(nullptr);
        SetLogWindowFactory([&runs] { return std::make_unique<RunCounter>(runs); });
    }
    ~FileAndCounterOnly() {
        SetLogWindowFactory(nullptr);
        platform::InstallDBusAutomation();
    }
};

// The storm library calls back 100,000 times as fast as it can, numbering its calls. Meanwhile the
// log file turns into a directory for a moment: the lines of both threads that arrive then are
// refused, and everything before and after lands whole and in order.
TEST_F(RunFaults, TheLogFileReplacedByADirectoryUnderTheCallbackStorm) {
    std::atomic<long> runs{0};
    FileAndCounterOnly documents(runs);
    const std::string log = LogPath(), moved = dir / "moved.log";
    // A folder in the way of the ".old" name keeps every line in the two files to be checked.
    ASSERT_TRUE(platform::CreateDir(log + ".old"));
    Steps(32, 0, false);
    UseController(webotstest::ControllerPath("_storm"));
    TQMProgramWebots* program = GetProgramWebots();
    constexpr int kMain = 20;
    for (int i = 0; i < kMain; ++i) EXPECT_TRUE(program->AddToLog(lgUser, ltInformation, "main before %d", LogArgs(i)));
    ASSERT_TRUE(WaitUntil([&] { return platform::FileSize(log) > 100000; }, std::chrono::seconds(60)));

    // The log file and a ready directory swap names in one step: the storm's writer never finds
    // the name free (it would create a new log file there at once).
    const std::string swap = dir / "swap";
    ASSERT_TRUE(platform::CreateDir(swap));
    ASSERT_EQ(::renameat2(AT_FDCWD, log.c_str(), AT_FDCWD, swap.c_str(), RENAME_EXCHANGE), 0);
    ASSERT_TRUE(platform::RenameFile(swap, moved));
    for (int i = 0; i < kMain; ++i) EXPECT_FALSE(program->AddToLog(lgUser, ltInformation, "main during %d", LogArgs(i)));
    const long runsAtTheFault = runs.load();
    ASSERT_TRUE(WaitUntil([&] { return runs.load() >= runsAtTheFault + 100; }, std::chrono::seconds(60)))
        << "the storm stopped calling back while the log was a directory";
    ASSERT_EQ(::rmdir(log.c_str()), 0);
    for (int i = 0; i < kMain; ++i) EXPECT_TRUE(program->AddToLog(lgUser, ltInformation, "main after %d", LogArgs(i)));

    const std::string last = "Non: run ms=100000\r\n";
    ASSERT_TRUE(WaitUntil([&] {
        const std::string text = testsupport::ReadFile(log);
        return text.size() >= last.size() && text.compare(text.size() - last.size(), last.size(), last) == 0;
    }, std::chrono::seconds(240))) << "the storm's lines stopped landing after the log came back";
    const auto handle = static_cast<long long>(program->ControllerLibrary->Handle());
    FreeProgramWebots();

    faulttest::WholeLines before = ReadWholeLines(moved), after = ReadWholeLines(log);
    EXPECT_EQ(before.broken, "");
    EXPECT_EQ(after.broken, "");
    std::vector<FileLine> lines = before.lines;
    lines.insert(lines.end(), after.lines.begin(), after.lines.end());
    int lastRun = 0, runsLost = 0;
    std::vector<std::string> mains;
    for (const FileLine& l : lines) {
        int n = -1;
        if (std::sscanf(l.text.c_str(), "run ms=%d", &n) == 1) {
            ASSERT_GT(n, lastRun) << "run lines out of order";
            runsLost += n - lastRun - 1;
            lastRun = n;
        } else if (l.text.rfind("main ", 0) == 0) {
            mains.push_back(l.text);
        }
    }
    EXPECT_EQ(lastRun, 100000);
    EXPECT_GE(runsLost, 100) << "the run lines that met the directory";
    std::vector<std::string> expected;
    for (const char* phase : {"before", "after"})
        for (int i = 0; i < kMain; ++i) expected.push_back(std::string("main ") + phase + " " + std::to_string(i));
    EXPECT_EQ(mains, expected);
    const std::vector<FileLine> finish = FinishLines(handle);
    ASSERT_GE(after.lines.size(), finish.size());
    EXPECT_EQ(std::vector<FileLine>(after.lines.end() - 4, after.lines.end()),
              std::vector<FileLine>(finish.end() - 4, finish.end()));
}

// The service ends on its own (SIGTERM) in the middle of a run: the program notices no wait, its
// file takes every line, and nothing goes to whatever the bus starts next.
TEST_F(RunFaults, ALogServiceStoppedDuringTheRun) {
    Steps(2, 0, true);
    UseController(webotstest::ControllerPath());
    TQMProgramWebots* program = GetProgramWebots();
    ASSERT_TRUE(WaitForLog(LogPath(), [](const auto& lines) { return CountRuns(lines) >= 5; }));
    TLogSystem* logSystem = LogSystemOf(program);
    ASSERT_NE(logSystem, nullptr);
    ASSERT_TRUE(logSystem->Client()->HasWork());
    const pid_t service = g_bus->OwnerPid(kWork);
    ASSERT_GT(service, 0);

    ASSERT_EQ(::kill(service, SIGTERM), 0);
    ASSERT_TRUE(WaitUntil([&] { return !g_bus->HasOwner(kWork); }));
    EXPECT_TRUE(WaitUntil([&] { return logSystem->AddToLogW(lgNone, ltNone, u"probe", {}) == -1; }))
        << "sends fail once the service is gone";
    const size_t runsBefore = CountRuns(Log());
    const auto start = Clock::now();
    for (int i = 0; i < 50; ++i) EXPECT_TRUE(program->AddToLog(lgUser, ltInformation, "after the stop %d", LogArgs(i)));
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(platform::AutomationReplyTimeoutMs));
    EXPECT_TRUE(WaitForLog(LogPath(), [&](const auto& lines) { return CountRuns(lines) >= runsBefore + 10; }));
    FreeProgramWebots();

    int next = 0;
    for (const FileLine& l : Log()) {
        int n = -1;
        if (std::sscanf(l.text.c_str(), "after the stop %d", &n) == 1) {
            EXPECT_EQ(n, next++);
        }
    }
    EXPECT_EQ(next, 50);
    // What the service wrote before it ended are lines of the file; nothing after the stop.
    const std::vector<FileLine> file = Log();
    std::vector<std::string> fromFile;
    for (const FileLine& l : file) fromFile.push_back(ServiceLine(l));
    std::sort(fromFile.begin(), fromFile.end());
    for (const std::string& line : ServiceLines()) {
        if (line.rfind("RegisterClient", 0) == 0) continue;
        EXPECT_TRUE(std::binary_search(fromFile.begin(), fromFile.end(), line)) << line;
        EXPECT_EQ(line.find("after the stop"), std::string::npos) << line;
    }
}

// A hung service at the start costs the registration's wait, once; the run goes on without the
// role, and nothing reaches the service when it wakes up.
TEST_F(RunFaults, ALogServiceHungThroughTheStart) {
    const pid_t service = HangTheService();
    ASSERT_GT(service, 0);
    Steps(2, 0, true);
    UseController(webotstest::ControllerPath());
    const auto start = Clock::now();
    TQMProgramWebots* program = GetProgramWebots();
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(3 * platform::AutomationReplyTimeoutMs))
        << "the start waits for one refused registration at most";
    TLogSystem* logSystem = LogSystemOf(program);
    ASSERT_NE(logSystem, nullptr);
    EXPECT_FALSE(logSystem->Client() && logSystem->Client()->HasWork()) << "an unanswered registration leaves the role empty";
    EXPECT_TRUE(program->AddToLog(lgUser, ltInformation, "logged while the service hangs", {}));
    ASSERT_TRUE(WaitForLog(LogPath(), [](const auto& lines) { return CountRuns(lines) >= 5; }));
    FreeProgramWebots();

    Resume(service);
    EXPECT_EQ(CountText(Log(), "logged while the service hangs"), 1u);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    for (const std::string& line : ServiceLines()) EXPECT_EQ(line.rfind("ToLog", 0), std::string::npos) << line;
}

// A service that hangs at the end of a run does not hold up the finish, and once it wakes up it
// receives every line the program sent it.
TEST_F(RunFaults, ALogServiceHungThroughTheFinish) {
    Steps(2, 0, true);
    UseController(webotstest::ControllerPath());
    TQMProgramWebots* program = GetProgramWebots();
    ASSERT_TRUE(RegisteredWithTheService(program));
    ASSERT_TRUE(WaitForLog(LogPath(), [](const auto& lines) { return CountRuns(lines) >= 5; }));
    // What the start kept for the service while it connected has reached it before it hangs.
    const size_t logged = Log().size();
    ASSERT_TRUE(WaitUntil([&] { return ServiceLines().size() >= 1 + logged; }));
    const pid_t service = HangTheService();
    ASSERT_GT(service, 0);
    for (int i = 0; i < 100; ++i) EXPECT_TRUE(program->AddToLog(lgUser, ltInformation, "late %d", LogArgs(i)));
    const auto start = Clock::now();
    FreeProgramWebots();
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(platform::AutomationReplyTimeoutMs))
        << "the finish waited for the service";

    Resume(service);
    const std::vector<FileLine> file = Log();
    std::vector<std::string> fromFile;
    for (const FileLine& l : file) fromFile.push_back(ServiceLine(l));
    std::vector<std::string> got;
    WaitUntil([&] {
        got = ServiceLines();
        return got.size() >= 1 + fromFile.size();
    }, std::chrono::seconds(30));
    ASSERT_EQ(got.size(), 1 + fromFile.size());
    EXPECT_EQ(got.front(), "RegisterClient\tWork\t0\tZE_Dadadi");
    got.erase(got.begin());
    std::sort(got.begin(), got.end());
    std::sort(fromFile.begin(), fromFile.end());
    EXPECT_EQ(got, fromFile);
}

}  // namespace
