// The switch syntax, the message box and ForceDirectories.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/msgbox.h"
#include "platform/paths.h"
#include "base/unStartup.h"
#include "test_support.h"

namespace {

// Checks how command-line switches are recognised and their values read, how the message box
// formats its text, how folders are created, and what the resource strings and the default title
// contain. The switch and message box tests work through process-wide state: they replace the
// argument list or install a hook, then call the function under test. Each test therefore sets up
// what it needs itself and does not count on what an earlier one left.
struct SwitchCase {
    const char* arg;
    int index;
    bool present;
};

class SwitchTable : public ::testing::TestWithParam<SwitchCase> {};

// The switch comes second, so the search has to get past an argument that is no switch.
TEST_P(SwitchTable, Syntax) {
    platform::SetCommandLineArgs({"other", GetParam().arg});
    EXPECT_EQ(IsSwitchPresent(GetParam().index), GetParam().present) << GetParam().arg;
}

// A switch is one "-" or "/" and the whole name in any letter case; a second dash, a missing one,
// a longer or a shorter name do not count. The indexes 10 and -1 lie outside the ten names and
// must give false. Test names come from the row's position, so a row put in the middle renames
// those after it.
INSTANTIATE_TEST_SUITE_P(All, SwitchTable,
                         ::testing::Values(SwitchCase{"-TEST", swTest, true}, SwitchCase{"/TEST", swTest, true},
                                           SwitchCase{"-test", swTest, true}, SwitchCase{"/tEsT", swTest, true},
                                           SwitchCase{"--TEST", swTest, false}, SwitchCase{"TEST", swTest, false},
                                           SwitchCase{"-TESTX", swTest, false}, SwitchCase{"-TES", swTest, false},
                                           SwitchCase{"-", swTest, false}, SwitchCase{"-Console", swConsole, true},
                                           SwitchCase{"-nosplash", swNoSplash, true}, SwitchCase{"/teach", swTeach, true},
                                           SwitchCase{"-DEBUG", swSilent, false}, SwitchCase{"-TEST", 10, false},
                                           SwitchCase{"-TEST", -1, false}),
                         [](const ::testing::TestParamInfo<SwitchCase>& info) { return "case" + std::to_string(info.index); });

// Switches with a value stand beside the table, in its syntax; the last one given counts.
TEST(Switches, Value) {
    // The value starts after the first "=", so "lib=2.so" keeps its own. A switch with nothing
    // after the "=" counts as not given.
    struct Case {
        std::vector<std::string> args;
        bool found;
        std::string value;
    } const cases[] = {
        {{"-CONTROLLER=/opt/lib.so"}, true, "/opt/lib.so"},
        {{"/controller=/opt/lib.so"}, true, "/opt/lib.so"},
        {{"-Controller=lib=2.so"}, true, "lib=2.so"},
        {{"-CONTROLLER=a", "-TEST", "/CONTROLLER=b"}, true, "b"},
        {{"-CONTROLLER="}, false, ""},
        {{"-CONTROLLER"}, false, ""},
        {{"--CONTROLLER=/opt/lib.so"}, false, ""},
        {{"CONTROLLER=/opt/lib.so"}, false, ""},
        {{"-CONTROLLERS=/opt/lib.so"}, false, ""},
        {{}, false, ""},
    };
    for (const Case& c : cases) {
        platform::SetCommandLineArgs(c.args);
        // Filled beforehand to show that SwitchValue empties the string when it finds nothing.
        std::string value = "left over";
        EXPECT_EQ(SwitchValue("CONTROLLER", value), c.found) << ::testing::PrintToString(c.args);
        EXPECT_EQ(value, c.value) << ::testing::PrintToString(c.args);
    }
    // The switch table does not know it.
    platform::SetCommandLineArgs({"-TEST=1"});
    // With "=1" attached the argument is no longer the plain switch, so the two syntaxes do not
    // overlap.
    EXPECT_FALSE(IsSwitchPresent(swTest));
    // Clears the list so that later tests in the same process do not see these arguments.
    platform::SetCommandLineArgs({});
}

TEST(Switches, NamesInIndexOrder) {
    const char* expected[] = {"TEST", "DEBUG", "SILENT", "CONSOLE", "INSTALL", "UNINSTALL", "START", "STOP", "NOSPLASH", "TEACH"};
    // Runs to SwitchCount, so the array above must grow together with the table of names.
    for (int i = 0; i < SwitchCount; ++i) EXPECT_STREQ(SwitchNames[i], expected[i]);
}

TEST(StdMessageBox, FormatsAndNeverRaises) {
    std::u16string caption, text;
    int shown = 0;
    // The hook receives the finished caption and text. It captures locals by reference, so it must
    // be gone before the test returns.
    platform::SetMessageBoxHook([&](const std::u16string& c, const std::u16string& t) {
        caption = c;
        text = t;
        ++shown;
    });
    StdMessageBox(nullptr, u"Ze_dadadi", u"Программа 'ZE_DaDadi' уже запущенна!");
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(caption, u"Ze_dadadi");
    EXPECT_EQ(text, u"Программа 'ZE_DaDadi' уже запущенна!");
    StdMessageBox(nullptr, u"c", u"n=%d", LogArgs(5));
    EXPECT_EQ(text, u"n=5");
    StdMessageBox(nullptr, u"c", u"%s");  // cannot be formatted: nothing shown, nothing raised
    // Still 2 after three calls: the refused format never reached the hook.
    EXPECT_EQ(shown, 2);
    // Throws an int, which a handler for std::exception would miss; StdMessageBox has to stop that
    // too.
    platform::SetMessageBoxHook([](const std::u16string&, const std::u16string&) { throw 1; });
    EXPECT_NO_THROW(StdMessageBox(nullptr, u"c", u"t"));
    platform::SetMessageBoxHook(nullptr);
}

TEST(ForceDirectories, EdgeCases) {
    testsupport::TempDir tmp;
    // An empty path and the root leave nothing to create, which counts as success.
    EXPECT_TRUE(ForceDirectories(""));
    EXPECT_TRUE(ForceDirectories("/"));
    EXPECT_TRUE(ForceDirectories(tmp.path()));
    // The slash at the end must not matter; the same folder is looked up without it below.
    const std::string deep = tmp / "a/b/c/";
    EXPECT_TRUE(ForceDirectories(deep));
    EXPECT_TRUE(DirectoryExists(tmp / "a/b/c"));
    EXPECT_TRUE(ForceDirectories(tmp / "a/b/c"));  // already there
    // A parent that is a file cannot be made: false, and nothing below it.
    ASSERT_TRUE(platform::WriteWholeFile(tmp / "file", "x"));
    EXPECT_FALSE(ForceDirectories(tmp / "file/sub/deeper"));
    EXPECT_FALSE(platform::PathExists(tmp / "file/sub"));
    EXPECT_FALSE(DirectoryExists(tmp / "file"));
    if (testsupport::ModeBitsBind()) {  // root ignores permissions
        ASSERT_TRUE(ForceDirectories(tmp / "ro"));
        ::chmod((tmp / "ro").c_str(), 0500);
        EXPECT_FALSE(ForceDirectories(tmp / "ro/x/y"));
        EXPECT_FALSE(platform::PathExists(tmp / "ro/x"));
    }
    // Relative paths are made below the current folder.
    char cwd[4096];
    // The current folder belongs to the whole process, so it is saved here and restored at the
    // end. The checks in between use EXPECT, which carries on after a failure and so still reaches
    // the way back.
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(::chdir(tmp.path().c_str()), 0);
    EXPECT_TRUE(ForceDirectories("rel/one"));
    EXPECT_TRUE(DirectoryExists(tmp / "rel/one"));
    ASSERT_EQ(::chdir(cwd), 0);
}

}  // namespace

#include "base/unResources.h"

namespace {
// The ids from 65237 to 65246 are all filled, and the ids on either side give an empty string and
// no error. Directives such as %d come back unformatted.
TEST(Resources, StringTable) {
    EXPECT_EQ(LoadResString(65246), u"Программа 'ZE_DaDadi' уже запущенна!");
    EXPECT_EQ(LoadResString(65243), u"Ошибка при инициализации. Не правильное значение Handle=%d Error=%d <%s.%s>");
    EXPECT_EQ(LoadResString(65238), u"Инициализация обекта \"%s\"");
    for (int id = 65237; id <= 65246; ++id) EXPECT_FALSE(LoadResString(id).empty()) << id;
    EXPECT_TRUE(LoadResString(65236).empty());
    EXPECT_TRUE(LoadResString(65247).empty());
}
}  // namespace

namespace {
// The title ends at the first dot, not the last, so "Robot.Alpha.exe" gives "Robot". The first
// letter stays a capital and the rest becomes lower case; an empty name gives an empty title.
TEST(Startup, DefaultTitleFromExecutableName) {
    EXPECT_EQ(DefaultApplicationTitle("ZE_Dadadi"), u"Ze_dadadi");
    EXPECT_EQ(DefaultApplicationTitle("ZE_Dadadi.exe"), u"Ze_dadadi");
    EXPECT_EQ(DefaultApplicationTitle("Robot.Alpha.exe"), u"Robot");
    EXPECT_EQ(DefaultApplicationTitle(""), u"");
}
}  // namespace
