// The robot-control program against the simulated controller libraries, whose own thread calls
// the callbacks: the lines of a whole run, callbacks during the unloading, the 100,000-call storm
// beside the main thread's logging, and callbacks racing with the singleton's end.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "program/program_support.h"

namespace {

using namespace programtest;
using webotstest::ControllerPath;
using webotstest::IsLoaded;

std::vector<FileLine> Repeat(const FileLine& line, size_t times) { return std::vector<FileLine>(times, line); }

class ProgramRun : public ProgramTest {};

TEST_F(ProgramRun, EachLibraryWritesExactlyItsLinesFromStartToFinish) {
    struct Case {
        std::string variant;
        std::set<std::string> missing;
        std::string liveError;
    } const cases[] = {
        {"", {}, ""},
        {"_nodie", {"robot_die"}, ""},
        {"_noopt", {"robot_keyboard_disable", "emitter_set_chanel"}, ""},
        // robot_live raised before it kept the init callback: the steps run without an "init".
        {"_throw", {}, "simulated controller refuses to live"},
    };
    constexpr size_t kSteps = 5;
    Steps(32, kSteps, false);
    for (const Case& c : cases) {
        SCOPED_TRACE("libController" + c.variant);
        platform::RemoveFile(LogPath());
        const std::string path = ControllerPath(c.variant);
        UseController(path);
        TQMProgramWebots* program = GetProgramWebots();
        ASSERT_TRUE(WaitForLog(LogPath(), [](const auto& lines) { return CountRuns(lines) >= kSteps; }));
        const auto handle = static_cast<long long>(program->ControllerLibrary->Handle());
        ASSERT_NE(handle, 0);
        EXPECT_TRUE(IsLoaded(path));

        FreeProgramWebots();
        EXPECT_FALSE(IsLoaded(path)) << "the finish unloads the library";
        std::vector<FileLine> expected = LibraryLines(path, c.missing) + RobotLines(c.liveError);
        if (c.liveError.empty()) expected.push_back(Callback("init"));
        expected = expected + Repeat(Callback("run ms=32"), kSteps) + FinishLines(handle);
        EXPECT_EQ(Log(), expected);
    }
}

TEST_F(ProgramRun, CallbacksDuringTheUnloadingAreLoggedAndNoneAfterIt) {
    Steps(2, 0, true);
    const std::string path = ControllerPath();
    UseController(path);
    TQMProgramWebots* program = GetProgramWebots();
    ASSERT_TRUE(WaitForLog(LogPath(), [](const auto& lines) { return CountRuns(lines) >= 20; }));
    const auto handle = static_cast<long long>(program->ControllerLibrary->Handle());
    FreeProgramWebots();
    EXPECT_FALSE(IsLoaded(path));
    const std::string log = testsupport::ReadFile(LogPath());
    EXPECT_EQ(RobotRunCallback(nullptr, 2), 0);
    RobotInitCallback(nullptr);

    // Start, "init", steps, then the finish; a step may still land between the finish's first
    // line and the unloading's end, never after it.
    std::vector<FileLine> lines = Log();
    const std::vector<FileLine> start = LibraryLines(path) + RobotLines() + std::vector<FileLine>{Callback("init")};
    ASSERT_GT(lines.size(), start.size() + 4);
    EXPECT_EQ(std::vector<FileLine>(lines.begin(), lines.begin() + start.size()), start);
    std::vector<FileLine> rest(lines.begin() + start.size(), lines.end());
    std::vector<FileLine> withoutSteps;
    for (const FileLine& l : rest) {
        if (l != Callback("run ms=2")) withoutSteps.push_back(l);
    }
    const std::vector<FileLine> finish = FinishLines(handle);
    EXPECT_EQ(withoutSteps, finish);
    ASSERT_GE(rest.size(), 4u);
    EXPECT_EQ(std::vector<FileLine>(rest.end() - 3, rest.end()), std::vector<FileLine>(finish.end() - 3, finish.end()));
    EXPECT_EQ(testsupport::ReadFile(LogPath()), log) << "nothing after the program is gone";
}

// The storm library calls the run callback 100,000 times as fast as it can, passing 1, 2, ...;
// meanwhile the main thread logs lines of its own and then finishes, either once the storm is
// over or at once.
void StormWhileTheMainThreadLogs(const std::string& logPath, bool waitForTheStorm) {
    constexpr int kStorm = 100000, kMainLines = 2000;
    // A folder in the way of the log's ".old" name keeps the log from being moved aside, so that
    // every line stays in one file to be checked.
    ASSERT_TRUE(platform::CreateDir(logPath + ".old"));
    const std::string path = ControllerPath("_storm");
    TQMProgramWebots* program = GetProgramWebots();
    for (int i = 0; i < kMainLines; ++i) ASSERT_TRUE(program->AddToLog(lgUser, ltInformation, "main %d", LogArgs(i)));
    if (waitForTheStorm) {
        const std::string last = "Non: run ms=" + std::to_string(kStorm) + "\r\n";
        ASSERT_TRUE(WaitForLog(logPath, [&](const auto&) {
            const std::string log = testsupport::ReadFile(logPath);
            return log.size() >= last.size() && log.compare(log.size() - last.size(), last.size(), last) == 0;
        }, std::chrono::seconds(240)));
    }
    FreeProgramWebots();
    EXPECT_FALSE(IsLoaded(path));

    const std::vector<FileLine> lines = ReadLogLines(logPath);
    int runs = 0, mains = 0;
    size_t finalized = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        const FileLine& l = lines[i];
        int n = -1;
        ASSERT_NE(l.type, -1) << "a torn line: " << l.text;
        if (std::sscanf(l.text.c_str(), "run ms=%d", &n) == 1) {
            ASSERT_EQ(n, ++runs) << "run lines out of order or lost, line " << i;
            ASSERT_EQ(finalized, 0u) << "a run line after the unloading ended";
        } else if (std::sscanf(l.text.c_str(), "main %d", &n) == 1) {
            ASSERT_EQ(n, mains++) << "line " << i;
        } else if (l.text == "Финализировано") {
            finalized = i;
        }
    }
    EXPECT_EQ(mains, kMainLines);
    if (waitForTheStorm) {
        EXPECT_EQ(runs, kStorm);
    }
    ASSERT_NE(finalized, 0u);
    EXPECT_EQ(lines.size(), finalized + 3) << "the hub closed after the library's lines";
}

TEST_F(ProgramRun, StormUntilItsEnd) {
    if (webotstest::RunningUnderWine()) GTEST_SKIP() << "100,000 log lines take longer than the wait under wine";
    Steps(32, 0, false);
    UseController(ControllerPath("_storm"));
    StormWhileTheMainThreadLogs(LogPath(), true);
}

TEST_F(ProgramRun, StormCutShortByTheFinish) {
    Steps(32, 0, false);
    UseController(ControllerPath("_storm"));
    StormWhileTheMainThreadLogs(LogPath(), false);
}

TEST_F(ProgramRun, CallbacksRacingWithGetAndFreeNeverReachAReleasedProgram) {
    UseController(dir / "none.so");
    ASSERT_TRUE(platform::CreateDir(LogPath() + ".old"));  // keeps every line in one file
    std::atomic<bool> stop{false};
    std::atomic<long> calls{0};
    std::vector<std::thread> callers;
    for (int t = 0; t < 3; ++t)
        callers.emplace_back([&, t] {
            while (!stop.load()) {
                if (t == 0) RobotInitCallback(nullptr);
                EXPECT_EQ(RobotRunCallback(nullptr, t), 0);
                calls.fetch_add(1);
            }
        });
    auto letThemCall = [&calls] {
        const long before = calls.load();
        while (calls.load() < before + 50) std::this_thread::yield();
    };
    for (int cycle = 0; cycle < 30; ++cycle) {
        GetProgramWebots();
        letThemCall();
        FreeProgramWebots();
    }
    // Calls made while the last program finished may have been logged; none after it was gone.
    const std::string log = testsupport::ReadFile(LogPath());
    letThemCall();
    stop.store(true);
    for (std::thread& t : callers) t.join();
    EXPECT_EQ(testsupport::ReadFile(LogPath()), log);

    const std::vector<FileLine> lines = Log();
    EXPECT_EQ(CountText(lines, "Инициализация управления роботом"), 30u);
    EXPECT_EQ(CountText(lines, "Уже финализировано"), 60u);
    for (const FileLine& l : lines) ASSERT_NE(l.type, -1) << "a torn line: " << l.text;
}

}  // namespace
