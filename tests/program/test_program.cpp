// TQMProgram and the robot-control program's start, finish and singleton without the library's
// thread: libraries that cannot be loaded, the singleton's rules, the DEBUG switch.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

#include "logging/unLogDocuments.h"
#include "platform/files.h"
#include "program_support.h"
#include "shell/Nord_QM_Program.h"

namespace {

using namespace programtest;
using testsupport::ReadFile;

TEST(QMProgram, DoInitMakesAnIdleWorkClientAndLogsNothing) {
    testsupport::TempDir dir;
    platform::SetCommandLineArgs({});
    platform::SetExePathForTesting(dir / "qm");
    {
        TQMProgram program;
        EXPECT_EQ(program.CoreClient, nullptr);
        EXPECT_EQ(program.Init(), WordTrue);
        ASSERT_NE(program.CoreClient, nullptr);
        EXPECT_EQ(program.CoreClient->ClientType, cltWork);
        EXPECT_EQ(program.CoreClient->ServiceName, "ZE_Rizi");
        EXPECT_EQ(program.Done(), WordTrue);
        EXPECT_NE(program.CoreClient, nullptr) << "the client lives as long as the program";
    }
    EXPECT_FALSE(platform::FileExists(dir / "qm.log")) << ReadFile(dir / "qm.log");
    platform::SetExePathForTesting("");
}

TEST(ControllerPath, TheEnvironmentNamesTheLibraryUnlessEmpty) {
    webotstest::ControllerEnv env;
    struct Case {
        const char* value;  // nullptr: not set
        std::string expected;
    } const cases[] = {
        {nullptr, "/usr/local/webots/lib/controller/libController.so"},
        {"", "/usr/local/webots/lib/controller/libController.so"},
        {"/opt/sim/libController.so", "/opt/sim/libController.so"},
        {"libController.so", "libController.so"},
    };
    for (const Case& c : cases) {
        if (c.value)
            env.Set("ZE_DADADI_CONTROLLER", c.value);
        else
            ::unsetenv("ZE_DADADI_CONTROLLER");
        EXPECT_EQ(ControllerLibraryPath(), c.expected) << (c.value ? c.value : "(unset)");
    }
}

class ProgramWithoutLibrary : public ProgramTest {};

TEST_F(ProgramWithoutLibrary, AMissingOrUnloadableLibraryIsReportedAndTheProgramCarriesOn) {
    struct Case {
        std::string path;
        int error;
    } const cases[] = {
        {dir / "missing/libController.so", platform::ErrorFileNotFound},
        {dir / "not-a-library.so", platform::ErrorBadFormat},
    };
    platform::WriteWholeFile(dir / "not-a-library.so", "this is text, not a shared object\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        platform::RemoveFile(LogPath());
        UseController(c.path);
        TQMProgramWebots* program = GetProgramWebots();
        ASSERT_NE(program, nullptr);
        EXPECT_EQ(PeekProgramWebots(), program);
        EXPECT_EQ(TProgram::Current(), program);
        ASSERT_NE(program->ControllerLibrary, nullptr);
        EXPECT_EQ(program->ControllerLibrary->Handle(), platform::InvalidLibrary);
        ASSERT_NE(program->Robot, nullptr);
        ASSERT_NE(program->World, nullptr);
        EXPECT_EQ(program->World->Robots->Count(), 1);
        EXPECT_EQ(program->World->Robots->Items(0), program->Robot.get());
        EXPECT_NE(program->CoreClient, nullptr);
        EXPECT_TRUE(program->AddToLog(lgUser, ltWarning, "still logging %d", LogArgs(1)));

        FreeProgramWebots();
        EXPECT_EQ(PeekProgramWebots(), nullptr);
        EXPECT_EQ(TProgram::Current(), nullptr);
        const auto expected = LibraryLines(c.path, {}, c.error) + RobotLines("точка входа не найдена") +
                              std::vector<FileLine>{{ltWarning, "Usr", "still logging 1"}} + FinishLines(0);
        EXPECT_EQ(Log(), expected);
    }
}

TEST_F(ProgramWithoutLibrary, GetTwiceGivesOneObjectInitialisedOnce) {
    UseController(dir / "none.so");
    TQMProgramWebots* first = GetProgramWebots();
    TQMProgramWebots* second = GetProgramWebots();
    EXPECT_EQ(first, second);
    EXPECT_EQ(CountText(Log(), "Инициализация управления роботом"), 1u);
    EXPECT_EQ(CountText(Log(), "Вызываем функцию robot_live <TWeBotRobot.Live>"), 1u);

    // After a Free the next Get builds a fresh program.
    FreeProgramWebots();
    ASSERT_NE(GetProgramWebots(), nullptr);
    EXPECT_EQ(CountText(Log(), "Инициализация управления роботом"), 2u);
}

TEST_F(ProgramWithoutLibrary, FreeAndCallbacksWithoutASingletonDoNothing) {
    FreeProgramWebots();
    EXPECT_EQ(PeekProgramWebots(), nullptr);
    RobotInitCallback(nullptr);
    RobotDieCallback(nullptr);
    EXPECT_EQ(RobotRunCallback(nullptr, 32), 0);
    EXPECT_FALSE(platform::FileExists(LogPath()));

    UseController(dir / "none.so");
    TQMProgramWebots* program = GetProgramWebots();
    RobotInitCallback(program);
    RobotDieCallback(nullptr);
    EXPECT_EQ(RobotRunCallback(nullptr, 32), 0);
    FreeProgramWebots();
    const std::string log = ReadFile(LogPath());
    const std::vector<FileLine> lines = ReadLogLines(LogPath());
    ASSERT_GE(lines.size(), 7u);
    const std::vector<FileLine> callbacks(lines.end() - 7, lines.end() - 4);
    EXPECT_EQ(callbacks, (std::vector<FileLine>{Callback("init"), Callback("die"), Callback("run ms=32")}));

    FreeProgramWebots();
    RobotInitCallback(nullptr);
    EXPECT_EQ(RobotRunCallback(nullptr, 32), 0);
    EXPECT_EQ(ReadFile(LogPath()), log) << "nothing reaches a released program";
    EXPECT_EQ(PeekProgramWebots(), nullptr);
}

// A window document that, when shown, looks for the singleton and calls the callbacks, as a
// library calling back synchronously during Init would.
class CallingWindow : public TLogDocument {
public:
    explicit CallingWindow(std::vector<TQMProgramWebots*>& seen) : TLogDocument(lWindow, u"", nullptr), seen_(seen) {}
    void Show() override {
        seen_.push_back(PeekProgramWebots());
        RobotInitCallback(nullptr);
        RobotRunCallback(nullptr, 7);
    }

private:
    std::vector<TQMProgramWebots*>& seen_;
};

TEST_F(ProgramWithoutLibrary, DebugShowsTheLogBeforeTheLibraryAndCallbacksDuringInitAreLogged) {
    const std::string path = dir / "none.so";
    UseController(path);
    for (bool debug : {false, true}) {
        SCOPED_TRACE(debug ? "DEBUG" : "no switch");
        platform::RemoveFile(LogPath());
        platform::SetCommandLineArgs(debug ? std::vector<std::string>{"/DEBUG"} : std::vector<std::string>{});
        std::vector<TQMProgramWebots*> seen;
        SetLogWindowFactory([&seen] { return std::make_unique<CallingWindow>(seen); });
        TQMProgramWebots* program = GetProgramWebots();
        SetLogWindowFactory(nullptr);

        EXPECT_EQ(program->Robot->Debug, debug ? WordTrue : WordFalse);
        std::vector<FileLine> expected = LibraryLines(path, {}, platform::ErrorFileNotFound) +
                                         RobotLines("точка входа не найдена");
        if (debug) {
            // Shown during PreInit: the singleton is already reachable, nothing is locked.
            EXPECT_EQ(seen, std::vector<TQMProgramWebots*>{program});
            expected.insert(expected.begin(), {Callback("init"), Callback("run ms=7")});
        } else {
            EXPECT_TRUE(seen.empty());
        }
        EXPECT_EQ(Log(), expected);
        FreeProgramWebots();
    }
}

}  // namespace
