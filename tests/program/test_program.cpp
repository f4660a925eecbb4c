// TQMProgram and the robot-control program's start, finish and singleton without the library's
// thread: libraries that cannot be loaded, the singleton's rules, the DEBUG switch.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

#include "base/unStartup.h"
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
    platform::SetCommandLineArgs({});
    // Without the variable the file system decides (a simulator or this program may be installed
    // on the machine); that choice has its own table below.
    const std::string unnamed = ChooseControllerLibrary("", "", platform::FileExists).Path;
    struct Case {
        const char* value;  // nullptr: not set
        std::string expected;
    } const cases[] = {
        {nullptr, unnamed},
        {"", unnamed},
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

// A library named on the command line or in the environment is used as given; otherwise the
// simulator's default where there is one, else the simulated library installed with the program,
// else the default all the same (its load error says what is missing).
#ifdef _WIN32
// On Windows the simulated library lies beside the executable: after the switch and the
// environment it is the choice, whatever else exists.
TEST(ControllerPath, Choice) {
    using S = TControllerSource;
    auto exists = [](const std::string&) { return true; };
    EXPECT_EQ(ChooseControllerLibrary("C:\\s.dll", "C:\\e.dll", exists), (TControllerChoice{"C:\\s.dll", S::Switch}));
    EXPECT_EQ(ChooseControllerLibrary("", "C:\\e.dll", exists), (TControllerChoice{"C:\\e.dll", S::Environment}));
    EXPECT_EQ(ChooseControllerLibrary("", "", exists),
              (TControllerChoice{platform::ExeDir() + "Controller.dll", S::Default}));
    webotstest::ControllerEnv env;
    env.Set("ZE_DADADI_CONTROLLER", "C:\\e.dll");
    platform::SetCommandLineArgs({"-DEBUG", "/controller=C:\\s.dll"});
    EXPECT_EQ(ChooseControllerLibrary(), (TControllerChoice{"C:\\s.dll", S::Switch}));
    platform::SetCommandLineArgs({"-CONTROLLER="});
    EXPECT_EQ(ChooseControllerLibrary(), (TControllerChoice{"C:\\e.dll", S::Environment}));
    platform::SetCommandLineArgs({});
}
#else
TEST(ControllerPath, Choice) {
    const std::string def = DefaultControllerLibraryPath(), installed = InstalledControllerLibraryPath();
    using S = TControllerSource;
    struct Case {
        std::string switchValue, environment;
        bool defaultExists, installedExists;
        TControllerChoice expected;
    } const cases[] = {
        {"/s.so", "/e.so", true, true, {"/s.so", S::Switch}},
        {"/s.so", "", false, false, {"/s.so", S::Switch}},
        {"", "/e.so", true, true, {"/e.so", S::Environment}},
        {"", "/e.so", false, false, {"/e.so", S::Environment}},
        {"", "", true, true, {def, S::Default}},
        {"", "", true, false, {def, S::Default}},
        {"", "", false, true, {installed, S::Installed}},
        {"", "", false, false, {def, S::Default}},
    };
    for (const Case& c : cases) {
        auto exists = [&](const std::string& path) {
            EXPECT_TRUE(path == def || path == installed) << path;
            return path == def ? c.defaultExists : c.installedExists;
        };
        const TControllerChoice got = ChooseControllerLibrary(c.switchValue, c.environment, exists);
        EXPECT_EQ(got.Path, c.expected.Path) << c.switchValue << "|" << c.environment << "|" << c.defaultExists
                                             << c.installedExists;
        EXPECT_EQ(got.Source, c.expected.Source) << c.switchValue << "|" << c.environment;
    }
    EXPECT_NE(installed, def);

    // From the command line and the environment: the switch, in its own syntax, comes first.
    webotstest::ControllerEnv env;
    env.Set("ZE_DADADI_CONTROLLER", "/e.so");
    platform::SetCommandLineArgs({"-DEBUG", "/controller=/s.so"});
    EXPECT_EQ(ChooseControllerLibrary(), (TControllerChoice{"/s.so", S::Switch}));
    platform::SetCommandLineArgs({"-CONTROLLER="});
    EXPECT_EQ(ChooseControllerLibrary(), (TControllerChoice{"/e.so", S::Environment}));
    platform::SetCommandLineArgs({});
}
#endif

class ProgramWithoutLibrary : public ProgramTest {};

// A library that cannot be loaded is explained after the loader's error line, in the log and on
// standard error: the path tried, the error in words with the loader's own, how to name another.
TEST_F(ProgramWithoutLibrary, AFailedLoadSaysThePathTheReasonAndTheWayOut) {
    const std::string named = dir / "switch/libController.so";
    UseController(dir / "environment.so");
    platform::SetCommandLineArgs({"-CONTROLLER=" + named});
    ::testing::internal::CaptureStderr();
    GetProgramWebots();
    const std::string err = ::testing::internal::GetCapturedStderr();
    FreeProgramWebots();

    const std::vector<FileLine> lines = Log();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(std::vector<FileLine>(lines.begin(), lines.begin() + 3),
              LibraryLines(named, {}, platform::ErrorModuleNotFound));
    const std::string text = lines[2].text;
#ifdef _WIN32
    // The system's code for a module it cannot find, and its own words for it.
    for (const std::string& part : {"\"" + named + "\"", std::string("ошибка 126, нет файла или нужной ему библиотеки ("),
                                    std::string("-CONTROLLER=путь"), std::string("ZE_DADADI_CONTROLLER")})
#else
    for (const std::string& part :
         {"\"" + named + "\"", std::string("ошибка 2, нет такого файла"), std::string("No such file or directory"),
          std::string("-CONTROLLER=путь"), std::string("ZE_DADADI_CONTROLLER")})
#endif
        EXPECT_NE(text.find(part), std::string::npos) << part << " in " << text;
    // Standard error is read in a terminal, in English whatever the program's language.
    EXPECT_EQ(err, "ZE_Dadadi: " + UnloadableText(named, platform::ErrorModuleNotFound, true) + "\n");
}

// When the executable's folder cannot be written to, the log goes to the user's state folder and
// its first line says so.
TEST_F(ProgramWithoutLibrary, ALogAwayFromTheExecutableNamesItselfFirst) {
    testsupport::EnvScope state;
    state.Set(testsupport::kStateDirVariable, (dir / "state").c_str());
    platform::SetExePathForTesting(dir / "not-there/ZE_Dadadi");  // as good as read-only, also for root
    UseController(dir / "none.so");
    GetProgramWebots();
    FreeProgramWebots();
    const std::string log = dir / testsupport::Native("state/ZE_Dadadi/ZE_Dadadi.log");
    const std::vector<FileLine> lines = ReadLogLines(log);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0],
              (FileLine{ltInformation, "Sys", "Файл журнала — \"" + log + "\": в папку программы записывать нельзя."}));
    EXPECT_EQ(std::vector<FileLine>(lines.begin() + 1, lines.begin() + 4),
              LibraryLines(dir / "none.so", {}, platform::ErrorModuleNotFound));
    EXPECT_EQ(CountText(lines, lines[0].text), 1u);
    EXPECT_FALSE(platform::PathExists(dir / "not-there"));
}

#ifndef _WIN32
// Nobody names a library and the simulator's is not there: the simulated one installed with the
// program is loaded, and the log says so before it, in the log's language (after the line that
// says where an installed program's log is).
TEST_F(ProgramWithoutLibrary, TheInstalledLibraryIsAnnouncedBeforeItIsLoaded) {
    if (platform::FileExists(DefaultControllerLibraryPath())) GTEST_SKIP() << "the simulator's library is installed";
    // An installed program logs in the user's state folder.
    testsupport::EnvScope state;
    state.Set(testsupport::kStateDirVariable, (dir / "state").c_str());
    platform::SetExePathForTesting(dir / "bin/ZE_Dadadi");
    const std::string installed = InstalledControllerLibraryPath();
    ASSERT_TRUE(ForceDirectories(platform::ExtractFilePath(installed)));
    ASSERT_TRUE(platform::CopyFileBytes(webotstest::ControllerPath(), installed));
    env.Set("ZE_DADADI_CONTROLLER", static_cast<const char*>(nullptr));
    GetProgramWebots();
    FreeProgramWebots();
    const std::string log = dir / testsupport::Native("state/ZE_Dadadi/ZE_Dadadi.log");
    const std::vector<FileLine> lines = ReadLogLines(log);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], (FileLine{ltInformation, "Sys", "Файл журнала — \"" + log + "\": в папку программы записывать нельзя."}));
    EXPECT_EQ(lines[1], (FileLine{ltInformation, "Gen",
                                  "Библиотека контроллера не указана (-CONTROLLER=путь, ZE_DADADI_CONTROLLER) и не "
                                  "найдена в \"" + DefaultControllerLibraryPath() +
                                      "\": используется имитация библиотеки контроллера, установленная с программой."}));
    EXPECT_EQ(lines[2], LibraryLines(installed)[0]);
}
#endif

TEST_F(ProgramWithoutLibrary, AMissingOrUnloadableLibraryIsReportedAndTheProgramCarriesOn) {
    struct Case {
        std::string path;
        int error;
    } const cases[] = {
        {dir / "missing/libController.so", platform::ErrorModuleNotFound},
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
        std::vector<FileLine> expected = LibraryLines(path, {}, platform::ErrorModuleNotFound) +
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
