// The program object's life cycle, current program, flags and log entry points.
#include <gtest/gtest.h>

#include <vector>

#include "platform/paths.h"
#include "framework/unProgram.h"
#include "base/unStartup.h"

namespace {

// Records the hooks in the order they run, with configurable results.
class ProbeProgram : public TProgram {
public:
    std::vector<std::string> calls;
    // Kept as WordBool and not bool so that a test can return nonzero values other than WordTrue.
    WordBool preInit = WordTrue, doInit = WordTrue, preDone = WordTrue, doDone = WordTrue;
    int32_t logResult = -1;
    WordBool PreInit() override { calls.push_back("PreInit"); return preInit; }
    WordBool DoInit() override { calls.push_back("DoInit"); return doInit; }
    // The argument is added to the name, so "PreDone0" in a list of calls also shows that Done
    // passed 0.
    WordBool PreDone(WordBool f) override { calls.push_back("PreDone" + std::to_string(f)); return preDone; }
    WordBool DoDone(WordBool f) override { calls.push_back("DoDone" + std::to_string(f)); return doDone; }
    int32_t DoAddToLog(TLogGroupMessage, TLogTypeMessage, const std::u16string& f, const TArgs&) override {
        calls.push_back("log");
        lastFormat = f;
        return logResult;
    }
    std::u16string lastFormat;
};

// The base class has no log of its own: the narrow call answers false and the wide one -1, its
// value for a message that nobody took.
TEST(Program, FreshProgramTakesNoMessage) {
    platform::SetCommandLineArgs({});
    TProgram p;
    EXPECT_FALSE(p.AddToLog(lgGeneral, ltInformation, "x", {}));
    EXPECT_EQ(p.AddToLogWide(lgGeneral, ltInformation, u"x", {}), -1);
    // A double negative: this passes when Verify returns true.
    EXPECT_FALSE(p.Verify() == false);
    EXPECT_EQ(p.DoCommand(u"cmd"), WordFalse);
    EXPECT_EQ(p.LogID, 0);
    p.Release();
}

// The second hook must run even if the first returned false, so the list of calls is the same in
// each case. The result is the logical and of both, brought to WordTrue: 1 and 5 give WordTrue,
// which a bitwise and would also manage here only by chance.
TEST(Program, InitAndDoneCallBothHooks) {
    struct Case { WordBool a, b, expected; };
    for (Case c : {Case{WordTrue, WordTrue, WordTrue}, Case{WordFalse, WordTrue, WordFalse},
                   Case{WordTrue, WordFalse, WordFalse}, Case{WordFalse, WordFalse, WordFalse},
                   Case{1, 5, WordTrue}}) {
        // A new object for each case starts with an empty list of calls.
        ProbeProgram p;
        p.preInit = c.a;
        p.doInit = c.b;
        p.preDone = c.a;
        p.doDone = c.b;
        EXPECT_EQ(p.Init(), c.expected);
        EXPECT_EQ(p.Done(), c.expected);
        EXPECT_EQ(p.calls, (std::vector<std::string>{"PreInit", "DoInit", "PreDone0", "DoDone0"}));
        p.Release();
    }
}

// The narrow call is true for any answer of 0 or more, so 0 counts as taken and only -1 here gives
// false. The wide call hands the number back unchanged.
TEST(Program, AddToLogConvertsAndMapsResult) {
    ProbeProgram p;
    for (int32_t r : {-1, 0, 1, 7}) {
        p.logResult = r;
        EXPECT_EQ(p.AddToLog(lgGeneral, ltInformation, "Инициализация", {}), r >= 0);
        // The hook receives UTF-16 only, so the narrow entry point has to convert the format
        // before it calls DoAddToLog.
        EXPECT_EQ(p.lastFormat, u"Инициализация");
        EXPECT_EQ(p.AddToLogWide(lgGeneral, ltInformation, u"w", {}), r);
    }
    p.Release();
}

TEST(Program, CurrentIsTheNewestUntilAnyRelease) {
    // This holds only if each earlier test in the process has let go of its program.
    EXPECT_EQ(TProgram::Current(), nullptr);
    auto first = std::make_unique<TProgram>();
    EXPECT_EQ(TProgram::Current(), first.get());
    auto second = std::make_unique<TProgram>();
    EXPECT_EQ(TProgram::Current(), second.get());
    ReleaseOwned(first);  // releasing the older one clears it all the same
    EXPECT_EQ(first, nullptr);
    EXPECT_EQ(TProgram::Current(), nullptr);
    // The current program stays null: releasing one does not bring back another.
    ReleaseOwned(second);
    EXPECT_EQ(TProgram::Current(), nullptr);
}

// Switches are accepted with a dash or a slash and in any letter case. NOSPLASH works in reverse,
// as it clears ShowSplash, which is otherwise true.
TEST(Program, FlagsFromSwitches) {
    platform::SetCommandLineArgs({"-debug", "/SILENT", "-Console", "-NOSPLASH", "-teach"});
    {
        TProgram p;
        EXPECT_TRUE(p.Debug);
        EXPECT_TRUE(p.Silent);
        EXPECT_TRUE(p.Console);
        EXPECT_FALSE(p.ShowSplash);
        EXPECT_TRUE(p.Teach);
        EXPECT_GT(p.StartTime, 40000.0);
        p.Release();
    }
    // The flags are taken from the command line when the object is made, so the list is emptied
    // before q is constructed.
    platform::SetCommandLineArgs({});
    TProgram q;
    EXPECT_FALSE(q.Debug || q.Silent || q.Console || q.Teach);
    EXPECT_TRUE(q.ShowSplash);
    q.Release();
}

// Only the part from the last dot on is dropped, so "robot.alpha.exe" keeps ".alpha". In ".hidden"
// the last dot is the first character, which leaves an empty name.
TEST(Program, NameLosesOnlyTheLastExtension) {
    EXPECT_EQ(ProgramNameFromPath("/opt/robot.alpha.exe"), u"robot.alpha");
    EXPECT_EQ(ProgramNameFromPath("/opt/ZE_Dadadi"), u"ZE_Dadadi");
    EXPECT_EQ(ProgramNameFromPath("/opt/.hidden"), u"");
    // The path has to be set before the program is constructed, since no later call here would
    // give it the name.
    platform::SetExePathForTesting("/x/robot.alpha.exe");
    TProgram p;
    EXPECT_EQ(p.ProgramName, u"robot.alpha");
    p.Release();
    platform::SetExePathForTesting("");
}

TEST(LoggerObject, EventResultAndErrors) {
    TLoggerObject o;
    EXPECT_FALSE(o.AddToLog(lgGeneral, ltError, "x", {}));
    o.OnAddToLog = [](TLogGroupMessage g, TLogTypeMessage t, const std::string& f, const TArgs& a) {
        return g == lgGeneral && t == ltError && f == "x %d" && a.size() == 1;
    };
    EXPECT_TRUE(o.AddToLog(lgGeneral, ltError, "x %d", LogArgs(1)));
    // Throws an int, which is no std::exception, so AddToLog must catch everything to turn it into
    // false.
    o.OnAddToLog = [](TLogGroupMessage, TLogTypeMessage, const std::string&, const TArgs&) -> bool { throw 1; };
    EXPECT_FALSE(o.AddToLog(lgGeneral, ltError, "x", {}));
}

}  // namespace
