// The program object that owns the log hub.
#include <gtest/gtest.h>

#include <stdexcept>

#include "logging/log_fakes.h"
#include "platform/codepage.h"
#include "platform/paths.h"
#include "framework/unProgramLog.h"
#include "test_support.h"

namespace {

using logtest::WindowFactoryScope;
using testsupport::ReadFile;
using testsupport::TempDir;

// The command line is shared by the process, so it is emptied before and after each test and a
// -debug from one cannot show the log window in another.
class ProgramLog : public ::testing::Test {
protected:
    void SetUp() override { platform::SetCommandLineArgs({}); }
    void TearDown() override { platform::SetCommandLineArgs({}); }
    TempDir dir;
};

// The constructor registers the program as current but makes no hub. That is left to Init, so
// messages logged earlier are refused without an error.
TEST_F(ProgramLog, FreshObjectHasNoHub) {
    TProgramLog program;
    // 14 is 2 + 4 + 8, three bits, which agrees with the three documents that Init makes from the
    // default set.
    EXPECT_EQ(program.LogTypeSet, 14);
    EXPECT_TRUE(program.LogFilePath.empty());
    EXPECT_FALSE(program.Hub());
    EXPECT_FALSE(program.AddToLog(lgGeneral, ltInformation, "too early", {}));
    EXPECT_EQ(program.AddToLogWide(lgGeneral, ltInformation, u"too early", {}), -1);
    EXPECT_EQ(program.DoCommand(u"cmd"), WordFalse);
    EXPECT_EQ(TProgram::Current(), &program);
}

TEST_F(ProgramLog, InitMakesTheHubAndShowsItOnlyWithDebug) {
    for (bool debug : {false, true}) {
        platform::SetCommandLineArgs(debug ? std::vector<std::string>{"-debug"} : std::vector<std::string>{});
        WindowFactoryScope window;
        TProgramLog program;
        // The folder has to be set before Init, which is where the hub and its file document are
        // made.
        program.LogFilePath = platform::FromAnsi(dir.path());
        EXPECT_EQ(program.Init(), WordTrue);
        auto hub = program.Hub();
        ASSERT_TRUE(hub);
        ASSERT_EQ(hub->DocumentCount(), 3u);
        EXPECT_EQ(hub->Document(0)->LogType(), lWindow);
        EXPECT_EQ(hub->Document(1)->LogType(), lFile);
        EXPECT_EQ(hub->Document(2)->LogType(), lLogSystem);
        EXPECT_EQ(window.probe->shows, debug ? 1 : 0) << debug;
        // The command event is the program's DoCommand, handed to every document.
        ASSERT_TRUE(hub->OnCommand());
        EXPECT_EQ(hub->OnCommand()(u"cmd"), WordFalse);
        EXPECT_EQ(window.probe->commandSets, 1);
        // Drops the test's own handle before Done disposes of the hub.
        hub = {};
        program.Done();
    }
}

// LogFilePath stays empty here, so the file goes beside the executable and takes its name without
// the last extension: robot.alpha.exe logs to robot.alpha.log.
TEST_F(ProgramLog, LogsThroughTheHubUntilDone) {
    WindowFactoryScope window(-1);
    platform::SetExePathForTesting(dir / "robot.alpha.exe");
    TProgramLog program;
    program.Init();
    EXPECT_TRUE(program.AddToLog(lgGeneral, ltInformation, "run ms=%d", LogArgs(32)));
    EXPECT_EQ(program.AddToLogWide(lgNone, ltNone, u"init", {}), 1);
    std::string log = ReadFile(dir / "robot.alpha.log");
    EXPECT_NE(log.find(" INFO    Gen: run ms=32\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find(" Non: init\r\n"), std::string::npos) << log;

    EXPECT_EQ(program.Done(), WordTrue);
    EXPECT_FALSE(program.Hub());
    EXPECT_EQ(window.probe->disposes, 1);
    EXPECT_EQ(window.probe->destroyed, 1);
    EXPECT_FALSE(program.AddToLog(lgGeneral, ltInformation, "too late", {}));
    EXPECT_EQ(program.AddToLogWide(lgGeneral, ltInformation, u"too late", {}), -1);
    // The file is compared with the text read before Done, so a late message that was refused but
    // still written would be noticed.
    EXPECT_EQ(ReadFile(dir / "robot.alpha.log"), log);
    EXPECT_EQ(program.Done(), WordTrue);  // nothing left to close
}

// The window raises while the hub is being disposed of. The exception reaches the caller of Done,
// but the hub is let go all the same, so the window is destroyed once and later messages are
// refused.
TEST_F(ProgramLog, DoneClearsTheHubEvenWhenDisposeRaises) {
    WindowFactoryScope window(2, /*throwOnDispose=*/true);
    TProgramLog program;
    program.LogFilePath = platform::FromAnsi(dir.path());
    program.Init();
    EXPECT_THROW(program.Done(), std::runtime_error);
    EXPECT_FALSE(program.Hub());
    EXPECT_EQ(window.probe->destroyed, 1);
    EXPECT_FALSE(program.AddToLog(lgGeneral, ltInformation, "after", {}));
}

// With no bits set Init still makes a hub, but it has no document to take a message, so the narrow
// call is false.
TEST_F(ProgramLog, AnEmptySetGivesAHubThatTakesNothing) {
    TProgramLog program;
    program.LogTypeSet = 0;
    program.Init();
    ASSERT_TRUE(program.Hub());
    EXPECT_FALSE(program.AddToLog(lgGeneral, ltInformation, "nobody", {}));
    program.Done();
}

TEST_F(ProgramLog, AProgramDocumentInItsOwnHubDoesNotLoop) {
    // Such a hub sends each message back to the program: it goes round once and is then
    // refused, instead of recursing until the stack runs out.
    WindowFactoryScope window;
    TProgramLog program;
    program.LogTypeSet = LogTypeBit(lWindow) | LogTypeBit(lFile) | LogTypeBit(lProgram);
    program.LogFilePath = platform::FromAnsi(dir.path());
    program.Init();
    EXPECT_TRUE(program.AddToLog(lgGeneral, ltInformation, "round", {}));
    // LogFileName gives the path the hub uses for this folder, so the test need not build the name
    // itself.
    std::string log = ReadFile(TLogDocuments::LogFileName(program.LogFilePath));
    size_t first = log.find("Gen: round");
    ASSERT_NE(first, std::string::npos);
    EXPECT_NE(log.find("Gen: round", first + 1), std::string::npos);
    // The search for a third line must fail: the message is written once directly and once more
    // when the program document sends it back, which is also why the window counts 2 calls.
    EXPECT_EQ(log.find("Gen: round", log.find("Gen: round", first + 1) + 1), std::string::npos);
    EXPECT_EQ(window.probe->calls.size(), 2u);
    // Init showed nothing, as there is no -debug, so both counted shows come from this one call.
    if (auto hub = program.Hub()) hub->Show();
    EXPECT_EQ(window.probe->shows, 2);
    program.Done();
}

}  // namespace
