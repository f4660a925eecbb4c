// The hub of log documents and the document that forwards to the program object.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "log_fakes.h"
#include "logging/unLogDocuments.h"
#include "logging/unLogProgram.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "framework/unProgram.h"
#include "framework/unProgramLog.h"
#include "base/unStartup.h"
#include "test_support.h"

namespace {

using logtest::FakeDocument;
using logtest::WindowFactoryScope;
using testsupport::ReadFile;
using testsupport::TempDir;

constexpr TLogTypeSet Set(std::initializer_list<TLogType> kinds) {
    TLogTypeSet s = 0;
    for (TLogType k : kinds) s |= LogTypeBit(k);
    return s;
}

// A program object whose wide log entry answers with a set value, or raises.
class AnsweringProgram : public TProgram {
public:
    // Minus one means the message is refused; zero and above count as taken.
    int32_t answer = -1;
    bool raise = false;
    int calls = 0;
    int32_t DoAddToLog(TLogGroupMessage, TLogTypeMessage, const std::u16string&, const TArgs&) override {
        // Counted before the raise, so a call that ends in an exception still shows up in the
        // count.
        ++calls;
        if (raise) throw std::runtime_error("program");
        return answer;
    }
};

class Hub : public ::testing::Test {
protected:
    // Empties the command line, so arguments given to the test runner cannot reach the code under
    // test.
    void SetUp() override { platform::SetCommandLineArgs({}); }
    std::u16string Folder() const { return platform::FromAnsi(dir.path()); }
    TempDir dir;
};

// Lists the kinds in the hub's own order, so a comparison checks order as well as presence. The
// log-service document is skipped because whether it can be made depends on the machine.
std::vector<TLogType> Kinds(const TLogDocuments& hub) {
    std::vector<TLogType> kinds;
    for (size_t i = 0; i < hub.DocumentCount(); ++i)
        if (hub.Document(i)->LogType() != lLogSystem) kinds.push_back(hub.Document(i)->LogType());
    return kinds;
}

// The order of the documents is the hub's, not the caller's: the row that names lProgram first
// still gives window, file, program. Kinds that are no output of their own, lDocuments and
// lUnknown, add nothing.
TEST_F(Hub, MakesTheSelectedDocumentsInOrder) {
    WindowFactoryScope window;
    struct Case {
        TLogTypeSet set;
        std::vector<TLogType> expected;  // a log-service document, when one can be made, is left aside
    };
    const Case cases[] = {
        {14, {lWindow, lFile}},
        {0, {}},
        {Set({lDocuments}), {}},
        {Set({lUnknown}), {}},
        {Set({lProgram, lLogSystem, lWindow, lFile}), {lWindow, lFile, lProgram}},
        {Set({lProgram, lFile}), {lFile, lProgram}},
    };
    for (const Case& c : cases) {
        TLogDocuments hub(nullptr, c.set, Folder(), 0, "client");
        EXPECT_EQ(Kinds(hub), c.expected) << int(c.set);
        EXPECT_EQ(hub.LogType(), lDocuments);
        // A hub without documents is valid and refuses messages: -1 from the wide call, false from
        // the narrow one.
        if (c.expected.empty()) {
            EXPECT_EQ(hub.AddToLogW(lgNone, ltNone, u"x", {}), -1);
            EXPECT_FALSE(hub.AddToLog(lgNone, ltNone, "x", {}));
        }
    }
}

// Covers three ways of having no window: no factory at all, a factory that returns null, and one
// that raises. In each the hub is still constructed and keeps its file document.
TEST_F(Hub, LeavesOutAWindowThatCannotBeMade) {
    for (int variant = 0; variant < 3; ++variant) {
        // Made anew in each round and before the factory is replaced, so no variant runs with the
        // factory of the one before.
        WindowFactoryScope scope;
        if (variant == 0) SetLogWindowFactory(nullptr);
        if (variant == 1) SetLogWindowFactory([] { return std::unique_ptr<TLogDocument>(); });
        if (variant == 2)
            SetLogWindowFactory([]() -> std::unique_ptr<TLogDocument> { throw std::runtime_error("no display"); });
        TLogDocuments hub(nullptr, 14, Folder(), 0, "client");
        EXPECT_EQ(Kinds(hub), std::vector<TLogType>{lFile}) << variant;
        // True here can come from the file document, which must work although the window was left
        // out.
        EXPECT_TRUE(hub.AddToLog(lgGeneral, ltInformation, "still logged", {}));
    }
}

// The log is named after the executable with its last extension replaced: robot.alpha.exe gives
// robot.alpha.log, and robot, having none, gives robot.log. In .hidden the whole name counts as
// the extension, which leaves just .log.
TEST_F(Hub, LogFileName) {
    WindowFactoryScope restore;
    struct Case {
        std::string exe;
        std::string folder;  // relative to the temporary folder; "-" for none
        std::string expected;
    };
    const Case cases[] = {
        {"robot.alpha.exe", "-", "robot.alpha.log"},
        {"robot", "-", "robot.log"},
        {".hidden", "-", ".log"},
        {"robot.alpha.exe", "logs/", "logs/robot.alpha.log"},
        // Joined as given: the file lands beside the folder, named after it.
        {"robot.alpha.exe", "logs", "logsrobot.alpha.log"},
    };
    // The executable's folder is there and may be written to, as a build tree's.
    ASSERT_TRUE(platform::CreateDir(dir / "bin"));
    for (const Case& c : cases) {
        // Only the path matters; no executable is created there.
        platform::SetExePathForTesting(dir / ("bin/" + c.exe));
        // An empty folder asks for the default place, here the bin folder next to the executable.
        std::u16string folder = c.folder == "-" ? u"" : platform::FromAnsi(dir / c.folder);
        // Mirrors the plain joining of folder and name: "logs/" gives logs/robot.alpha.log inside
        // the folder, while "logs" gives logsrobot.alpha.log next to it. The test never creates
        // logs itself, so the row with the slash also needs the folder to be made on the way.
        std::string expected = c.folder == "-" ? dir / ("bin/" + c.expected) : dir / c.expected;
        EXPECT_EQ(TLogDocuments::LogFileName(folder), expected);
        TLogDocuments hub(nullptr, Set({lFile}), folder, 0, "client");
        ASSERT_EQ(hub.DocumentCount(), 1u);
        auto* file = dynamic_cast<TLogFileText*>(hub.Document(0));
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(file->FileName(), platform::FromAnsi(expected));
        // The file document is the only one in this hub, so the 1 is its own answer for a line
        // written.
        EXPECT_EQ(hub.AddToLogW(lgGeneral, ltInformation, u"here", {}), 1);
        EXPECT_NE(ReadFile(expected).find("Gen: here\r\n"), std::string::npos) << expected;
        platform::RemoveFile(expected);
    }
}

// Without a folder of its own the log lies beside the executable while that folder can be
// written to, else in the user's state folder; the check is handed in, so root (who may write
// anywhere) runs every row.
#ifdef _WIN32
// On Windows the user's state folder is the local application data.
TEST(DefaultLogFolder, BesideTheExecutableElseInTheUsersStateFolder) {
    struct Case {
        bool exeDirWritable;
        const char* localAppData;  // nullptr: not set
        const char* profile;
        std::string expected;
    } const cases[] = {
        {true, "C:\\state", "C:\\users\\u", "C:\\ze\\bin\\"},
        {false, "C:\\state", "C:\\users\\u", "C:\\state\\ZE_Dadadi\\"},
        {false, "C:\\state\\", "C:\\users\\u", "C:\\state\\ZE_Dadadi\\"},
        {false, nullptr, "C:\\users\\u", "C:\\users\\u\\AppData\\Local\\ZE_Dadadi\\"},
        // Empty and relative values are not to be used.
        {false, "", "C:\\users\\u", "C:\\users\\u\\AppData\\Local\\ZE_Dadadi\\"},
        {false, "state", "C:\\users\\u", "C:\\users\\u\\AppData\\Local\\ZE_Dadadi\\"},
    };
    for (const Case& c : cases) {
        testsupport::EnvScope env;
        env.Set("LOCALAPPDATA", c.localAppData);
        env.Set("USERPROFILE", c.profile);
        std::vector<std::string> asked;
        // Stands in for the real write check and records each folder it is asked about.
        auto writable = [&](const std::string& folder) {
            asked.push_back(folder);
            return c.exeDirWritable;
        };
        EXPECT_EQ(DefaultLogFolder("C:\\ze\\bin\\", writable), c.expected)
            << c.exeDirWritable << " " << (c.localAppData ? c.localAppData : "(unset)");
        // The check runs once, for the executable's folder alone; the fallback is returned without
        // being asked about.
        EXPECT_EQ(asked, std::vector<std::string>{"C:\\ze\\bin\\"});
    }
}
#else
// Tries the executable's folder first, then XDG_STATE_HOME, then .local/state under HOME. With
// XDG_STATE_HOME set to the relative "state" and HOME to /home/u, the answer is
// /home/u/.local/state/ZE_Dadadi/. The result ends in a slash in each row, as a file name is
// appended to it directly.
TEST(DefaultLogFolder, BesideTheExecutableElseInTheUsersStateFolder) {
    struct Case {
        bool exeDirWritable;
        const char* stateHome;  // nullptr: not set
        const char* home;
        std::string expected;
    } const cases[] = {
        {true, "/state", "/home/u", "/opt/ze/bin/"},
        {true, nullptr, "/home/u", "/opt/ze/bin/"},
        {false, "/state", "/home/u", "/state/ZE_Dadadi/"},
        {false, "/state/", "/home/u", "/state/ZE_Dadadi/"},
        {false, nullptr, "/home/u", "/home/u/.local/state/ZE_Dadadi/"},
        {false, nullptr, "/home/u/", "/home/u/.local/state/ZE_Dadadi/"},
        // Empty and relative values are not to be used.
        {false, "", "/home/u", "/home/u/.local/state/ZE_Dadadi/"},
        {false, "state", "/home/u", "/home/u/.local/state/ZE_Dadadi/"},
    };
    for (const Case& c : cases) {
        testsupport::EnvScope env;
        // A null pointer removes the variable, which is a different case from the empty string in
        // a later row.
        env.Set("XDG_STATE_HOME", c.stateHome);
        env.Set("HOME", c.home);
        std::vector<std::string> asked;
        auto writable = [&](const std::string& folder) {
            asked.push_back(folder);
            return c.exeDirWritable;
        };
        EXPECT_EQ(DefaultLogFolder("/opt/ze/bin/", writable), c.expected)
            << c.exeDirWritable << " " << (c.stateHome ? c.stateHome : "(unset)") << " " << c.home;
        // Asked once and only about the executable's folder, whichever folder is returned in the
        // end.
        EXPECT_EQ(asked, std::vector<std::string>{"/opt/ze/bin/"});
    }
    // The folder the program is installed to is never the log's, even where it may be written.
    {
        testsupport::EnvScope env;
        env.Set("XDG_STATE_HOME", "/state");
        // The third argument is the install folder. It equals the executable's folder here, so the
        // state folder is chosen even though the check says yes.
        EXPECT_EQ(DefaultLogFolder("/usr/bin/", [](const std::string&) { return true; }, "/usr/bin/"),
                  "/state/ZE_Dadadi/");
        // Same install folder, but the executable lies elsewhere, so the check decides again.
        EXPECT_EQ(DefaultLogFolder("/opt/ze/bin/", [](const std::string&) { return true; }, "/usr/bin/"),
                  "/opt/ze/bin/");
    }
    // No home in the environment: the user database's.
    testsupport::EnvScope env;
    env.Set("XDG_STATE_HOME", nullptr);
    env.Set("HOME", nullptr);
    const std::string folder = DefaultLogFolder("/opt/ze/bin/", [](const std::string&) { return false; });
    // The home folder depends on who runs the test, so only the shape is checked: longer than the
    // fixed tail, which means a home was found to put in front of it.
    ASSERT_GT(folder.size(), std::string("/.local/state/ZE_Dadadi/").size()) << folder;
    EXPECT_EQ(folder.front(), '/');
    EXPECT_TRUE(folder.ends_with("/.local/state/ZE_Dadadi/")) << folder;
}
#endif

// The real thing: an executable's folder that cannot be written to sends the hub's log into the
// state folder, which the hub makes, and nothing is written beside the executable.
TEST_F(Hub, ALogThatCannotLieBesideTheExecutableGoesToTheStateFolder) {
    WindowFactoryScope restore;
    struct Case {
        const char* what;
        std::string exeDir;
        bool readOnly;
    } const cases[] = {
        {"read-only folder", dir / "installed/bin/", true},
        {"no such folder", dir / "gone/bin/", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.readOnly && !testsupport::ModeBitsBind()) continue;  // root may write anywhere
        if (c.readOnly) {
            ASSERT_TRUE(ForceDirectories(c.exeDir));
            // Mode 0555 lets the folder be entered and listed but no file be created in it. It has
            // to follow the creation of the folder.
            ASSERT_EQ(::chmod(c.exeDir.c_str(), 0555), 0);
        }
        testsupport::EnvScope env;
        // Points the state folder into the temporary folder, so the test leaves the user's real
        // one alone.
        env.Set(testsupport::kStateDirVariable, (dir / "state").c_str());
        platform::SetExePathForTesting(c.exeDir + "ZE_Dadadi");
        const std::string expected = dir / testsupport::Native("state/ZE_Dadadi/ZE_Dadadi.log");
        EXPECT_EQ(TLogDocuments::LogFileName(u""), expected);
        {
            TLogDocuments hub(nullptr, Set({lFile}), u"", 0, "client");
            EXPECT_EQ(hub.AddToLogW(lgGeneral, ltInformation, u"here", {}), 1);
            // Disposes of the hub before the file is read back.
            hub.Dispose();
        }
        EXPECT_NE(ReadFile(expected).find("Gen: here\r\n"), std::string::npos);
        EXPECT_FALSE(platform::PathExists(c.exeDir + "ZE_Dadadi.log"));
        // A name without a folder goes the same way.
        EXPECT_TRUE(WriteLogLine(ltNone, "bare", "bare.log", "", ""));
        EXPECT_NE(ReadFile(dir / testsupport::Native("state/ZE_Dadadi/bare.log")).find(" bare\r\n"), std::string::npos);
        EXPECT_FALSE(platform::PathExists(c.exeDir + "bare.log"));
        // Removed after each row, so the next one again starts without a state folder and has to
        // have it made.
        platform::RemoveTree(dir / "state");
        if (c.readOnly) ::chmod(c.exeDir.c_str(), 0755);
        // The path is process-wide and would otherwise stay set for the tests that follow.
        platform::SetExePathForTesting("");
    }
}

// Documents are asked in the order window, file, program, and the last answer that is not negative
// wins. With window 5, file 1 and program 7 the result is 7; if the program answers -1, the file's
// 1 stands.
TEST_F(Hub, ReturnsTheLastDocumentThatTookTheMessage) {
    struct Case {
        int32_t window;
        bool fileWorks;
        bool program;
        int32_t programAnswer;
        int32_t expected;
    };
    // Zero counts as taken, so a window answering 0 alone gives 0. Other negative answers are not
    // passed on: the program's -3 comes out as -1 when nobody took the message.
    const Case cases[] = {
        {2, true, false, 0, 1},     {2, false, false, 0, 2},  {-1, false, false, 0, -1},
        {0, false, false, 0, 0},    {5, true, true, 7, 7},    {5, true, true, -1, 1},
        {-1, false, true, 0, 0},    {-1, false, true, -3, -1},
    };
    for (const Case& c : cases) {
        WindowFactoryScope window(c.window);
        // An unwritable folder does not remove the file document from the hub; it only makes it
        // refuse the message.
        std::u16string folder = c.fileWorks ? Folder() : platform::FromAnsi(testsupport::kUnwritableFolder);
        // Constructing a program makes it the current one, so it exists only in the rows that want
        // it. Declared ahead of the hub, it also outlives it.
        std::unique_ptr<AnsweringProgram> program;
        if (c.program) {
            program = std::make_unique<AnsweringProgram>();
            program->answer = c.programAnswer;
        }
        TLogDocuments hub(nullptr, Set({lWindow, lFile, lProgram}), folder, 0, "client");
        // The program document is made even when there is no program to forward to.
        ASSERT_EQ(hub.DocumentCount(), 3u);
        EXPECT_EQ(hub.AddToLogW(lgGeneral, ltInformation, u"m", {}), c.expected)
            << c.window << " " << c.fileWorks << " " << c.programAnswer;
        // Every document is asked, also after one has taken the message.
        EXPECT_EQ(window.probe->calls, std::vector<std::string>{"AddToLogW"});
        if (program) {
            EXPECT_EQ(program->calls, 1);
        }
        // Sends the message a second time, so it has to come after the call counts are checked.
        EXPECT_EQ(hub.AddToLog(lgGeneral, ltInformation, "m", {}), c.expected >= 0);
    }
}

// A window that fails while being made is left out quietly, but one that raises while logging is
// not: the exception passes through the hub.
TEST_F(Hub, AnErrorOfADocumentReachesTheCaller) {
    WindowFactoryScope scope;
    // Replaces the scope's factory with one whose document raises on logging and has a probe of
    // its own.
    SetLogWindowFactory([]() -> std::unique_ptr<TLogDocument> {
        auto doc = std::make_unique<FakeDocument>(std::make_shared<logtest::Probe>());
        doc->throwOnLog = true;
        return doc;
    });
    TLogDocuments hub(nullptr, 14, Folder(), 0, "client");
    EXPECT_THROW(hub.AddToLogW(lgGeneral, ltInformation, u"m", {}), std::runtime_error);
}

TEST_F(Hub, PassesCommandsSettingsNodesAndShowOn) {
    WindowFactoryScope window;
    TLogDocuments hub(nullptr, Set({lWindow, lFile}), Folder(), 0, "client");
    auto& probe = *window.probe;

    // The handler is kept by the hub and also handed to each document, including the file at index
    // 1.
    hub.SetOnCommand([](const std::u16string&) { return WordTrue; });
    ASSERT_TRUE(hub.OnCommand());
    EXPECT_EQ(probe.commandSets, 1);
    EXPECT_TRUE(hub.Document(1)->OnCommand());

    EXPECT_FALSE(hub.SaveSettings());  // the hub's own result, not the window's
    EXPECT_EQ(probe.calls, std::vector<std::string>{"SaveSettings"});

    probe.calls.clear();
    probe.formats.clear();
    // Parent 4 with number 0 asks the hub to draw a number. The window is then told "NewNode 4 1",
    // the drawn number and not the zero, so both sides know the node by the same number.
    TLogNode* node = hub.NewNode(ltError, u"узел", 4, 0);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->FID, 1);
    EXPECT_EQ(node->FOwner, &hub);
    EXPECT_EQ(hub.FindNode(1), node);
    // A number other than zero is kept as given and reaches the window unchanged.
    TLogNode* numbered = hub.NewNode(ltError, u"второй", 0, 9);
    EXPECT_EQ(numbered->FID, 9);
    EXPECT_EQ(probe.calls, (std::vector<std::string>{"NewNode 4 1", "NewNode 0 9"}));
    EXPECT_EQ(probe.formats, (std::vector<std::u16string>{u"узел", u"второй"}));

    EXPECT_TRUE(hub.Close());
    EXPECT_EQ(probe.shows, 0);
    hub.Show();
    EXPECT_EQ(probe.shows, 1);
    // None of this writes to the text file.
    EXPECT_FALSE(platform::FileExists(TLogDocuments::LogFileName(Folder())));
}

// One document failing to dispose must not keep the others alive: the hub drops them all and the
// exception still reaches the caller.
TEST_F(Hub, DisposeFreesEveryDocument) {
    for (bool raise : {false, true}) {
        WindowFactoryScope window(2, raise);
        TLogDocuments hub(nullptr, Set({lWindow, lFile, lProgram}), Folder(), 0, "client");
        if (raise)
            EXPECT_THROW(hub.Dispose(), std::runtime_error);
        else
            hub.Dispose();
        // Checked while the hub still exists, so the freeing is the work of Dispose and not of the
        // destructor.
        EXPECT_EQ(window.probe->disposes, 1);
        EXPECT_EQ(window.probe->destroyed, 1);
        EXPECT_EQ(hub.DocumentCount(), 0u);
    }
}

TEST(LogProgram, ForwardsToTheCurrentProgram) {
    platform::SetCommandLineArgs({});
    TLogProgram doc;
    EXPECT_EQ(doc.LogType(), lProgram);
    // Precondition: a program left over from another test would receive the messages that are
    // meant to find none.
    ASSERT_EQ(TProgram::Current(), nullptr);
    EXPECT_FALSE(doc.AddToLog(lgNone, ltNone, "x", {}));
    EXPECT_EQ(doc.AddToLogW(lgNone, ltNone, u"x", {}), -1);
    doc.Show();

    // From its construction on this is the current program; the document looks it up at each call,
    // so it need not be made again.
    AnsweringProgram program;
    for (int32_t answer : {-1, 0, 4}) {
        program.answer = answer;
        EXPECT_EQ(doc.AddToLogW(lgNone, ltNone, u"x", {}), answer);
        EXPECT_EQ(doc.AddToLog(lgNone, ltNone, "x", {}), answer >= 0);
    }
    program.raise = true;
    // Here an exception is turned into a refusal, unlike in the hub, which lets a document's
    // exception through.
    EXPECT_EQ(doc.AddToLogW(lgNone, ltNone, u"x", {}), -1);
    EXPECT_FALSE(doc.AddToLog(lgNone, ltNone, "x", {}));
    doc.Show();  // not a logging program: nothing to show
}

TEST(LogProgram, ShowsTheProgramsHub) {
    platform::SetCommandLineArgs({});
    WindowFactoryScope window;
    TProgramLog program;
    // Has to be set before Init, which makes the hub from it.
    program.LogTypeSet = Set({lWindow});
    TLogProgram doc;
    doc.Show();  // no hub yet
    EXPECT_EQ(window.probe->shows, 0);
    program.Init();
    doc.Show();
    EXPECT_EQ(window.probe->shows, 1);
    program.Done();
    // After Done there is no hub to show, so the count stays at 1.
    doc.Show();
    EXPECT_EQ(window.probe->shows, 1);
}

}  // namespace
