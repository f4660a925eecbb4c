// The text log file: line layout, the shared writer, rotation and failed writes.
#include <gtest/gtest.h>
#include <stdlib.h>
#ifndef _WIN32
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "log_fakes.h"
#include "log_lines.h"
#include "framework/unProgramLog.h"
#include "logging/unLogDocuments.h"
#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "test_support.h"

namespace {

using testsupport::ReadFile;
using testsupport::TempDir;

// Taken from the layout (23 characters now), so the cut in AfterStamp follows a change of the
// stamp.
constexpr size_t kStampSize = logtest::kFileStamp.size();

// The lines of a log file without their CR LF; fails the test on a line without one.
std::vector<std::string> Lines(const std::string& text) {
    // Traced for "a\r\nb\r\n": ends are found at 1 and 4, start moves to 3 and then 6, the size,
    // and the result is {"a", "b"}. An empty text gives no lines. A tail without CR LF fails the
    // test and is dropped, so a line count checked afterwards comes out short too.
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find("\r\n", start);
        EXPECT_NE(end, std::string::npos) << "line without CR LF";
        if (end == std::string::npos) break;
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

// The line after its stamp, checking the stamp on the way.
std::string AfterStamp(const std::string& line) {
    // Cutting a string_view from 0 is allowed on a line that is too short; the piece then fails
    // MatchesLayout by its length. Cutting the string from kStampSize would throw there, hence the
    // size test in the return.
    EXPECT_TRUE(logtest::MatchesLayout(std::string_view(line).substr(0, kStampSize), logtest::kFileStamp)) << line;
    return line.size() >= kStampSize ? line.substr(kStampSize) : std::string();
}

struct LayoutCase {
    // An int rather than the enum, so the table can hold values such as 4 and 200 that have no
    // name of their own.
    int type;
    TLogGroupMessage group;
    std::string format;
    TArgs args;
    std::string expected;  // everything after the stamp
};

// After the stamp comes a blank, the type padded to seven characters, a blank and the group:
// "ERROR" takes two more blanks before its separator, "WARNING" none. ltNone leaves the type out
// altogether. Values without a type word give the literal "UNCNOWN", whose spelling is part of the
// expected text.
TEST(LogFileText, LineLayoutPerTypeAndGroup) {
    TempDir dir;
    TLogFileText file(platform::FromAnsi(dir / "layout.log"));
    const LayoutCase cases[] = {
        {ltNone, lgNone, "run ms=%d", LogArgs(32), " Non: run ms=32"},
        {ltError, lgGeneral, "failed %s", LogArgs("here"), " ERROR   Gen: failed here"},
        {ltWarning, lgNetwork, "w", {}, " WARNING Net: w"},
        {ltInformation, lgGeneral, "info", {}, " INFO    Gen: info"},
        {4, lgUser, "odd type", {}, " UNCNOWN Usr: odd type"},
        {200, lgSystem, "odd type", {}, " UNCNOWN Sys: odd type"},
        {ltInformation, lgDataBase, "db", {}, " INFO    DB: db"},
        // A format that does not fit its arguments is written as it is.
        {ltNone, lgKey, "%d", LogArgs("text"), " Key: %d"},
        {ltNone, lgEquipment, "%s and %s", LogArgs("one"), " Equ: %s and %s"},
        {ltNone, lgAlgorithm, "=", {}, " Alg: ="},
    };
    platform::LocalDateTime before = platform::NowLocal();
    for (const LayoutCase& c : cases)
        EXPECT_TRUE(file.AddToLog(c.group, static_cast<TLogTypeMessage>(c.type), c.format, c.args));
    platform::LocalDateTime after = platform::NowLocal();

    std::vector<std::string> lines = Lines(ReadFile(dir / "layout.log"));
    // An ASSERT, because the loop indexes cases by line and the date check reads lines[0].
    ASSERT_EQ(lines.size(), std::size(cases));
    for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(AfterStamp(lines[i]), cases[i].expected);

    // The stamp is the local date and time.
    char date[16];
    std::snprintf(date, sizeof date, "%04d.%02d.%02d", before.year, before.month, before.day);
    char dateAfter[16];
    std::snprintf(dateAfter, sizeof dateAfter, "%04d.%02d.%02d", after.year, after.month, after.day);
    std::string stampDate = lines[0].substr(0, 10);
    // Two dates are accepted because midnight may pass between the two clock readings; comparing
    // with one would make the test fail now and then.
    EXPECT_TRUE(stampDate == date || stampDate == dateAfter) << lines[0];
}

TEST(LogFileText, WideEntryConvertsAndReportsTheLine) {
    TempDir dir;
    TLogFileText file(platform::FromAnsi(dir / "wide.log"));
    EXPECT_EQ(file.LogType(), lFile);
    // The result is 1 for a written line, not a running number: the next test gets 1 for each of
    // its five lines. A line that could not be written gives -1.
    EXPECT_EQ(file.AddToLogW(lgGeneral, ltInformation, u"Инициализация %s", LogArgs("ok")), 1);
    std::vector<std::string> lines = Lines(ReadFile(dir / "wide.log"));
    ASSERT_EQ(lines.size(), 1u);
    // The expected text goes through the same conversion, so the check holds in whatever code page
    // the test runs.
    EXPECT_EQ(AfterStamp(lines[0]), " INFO    Gen: " + platform::ToAnsi(u"Инициализация ") + "ok");
    // Other document operations write nothing.
    EXPECT_EQ(file.NewNode(ltError, u"node", 0, 0), nullptr);
    EXPECT_FALSE(file.LoadSettings());
    EXPECT_TRUE(file.Open());
    EXPECT_EQ(Lines(ReadFile(dir / "wide.log")).size(), 1u);
}

// The same wide format line after line, with the process's code page changed in between: each
// line is in the page in force when it was written, and a new format is taken as it comes.
TEST(LogFileText, ARepeatedWideFormatFollowsTheCodePage) {
    TempDir dir;
    TLogFileText file(platform::FromAnsi(dir / "pages.log"));
    const std::u16string russian = u"Шаг %d";
    ASSERT_TRUE(platform::SetAnsiCodePage("UTF-8"));
    EXPECT_EQ(file.AddToLogW(lgNone, ltNone, u"run ms=%d", LogArgs(32)), 1);
    EXPECT_EQ(file.AddToLogW(lgNone, ltNone, u"run ms=%d", LogArgs(33)), 1);
    EXPECT_EQ(file.AddToLogW(lgNone, ltNone, russian, LogArgs(1)), 1);
    // The result is kept instead of asserted, as a system may lack this page. In that case only
    // the check of the fourth line's bytes is skipped; the line itself must still be there.
    const bool cp1251 = platform::SetAnsiCodePage("CP1251");
    EXPECT_EQ(file.AddToLogW(lgNone, ltNone, russian, LogArgs(2)), 1);
    EXPECT_EQ(file.AddToLogW(lgNone, ltNone, u"run ms=%d", LogArgs(34)), 1);
    // Has to be converted before the reset below, because ToAnsi follows the page in force at the
    // time of the call.
    const std::string page1251 = platform::ToAnsi(u"Шаг ");
    platform::ResetAnsiCodePage();
    const std::vector<std::string> lines = Lines(ReadFile(dir / "pages.log"));
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(AfterStamp(lines[0]), " Non: run ms=32");
    EXPECT_EQ(AfterStamp(lines[1]), " Non: run ms=33");
    EXPECT_EQ(AfterStamp(lines[2]), " Non: Шаг 1");
    if (cp1251) {
        // Makes sure the two pages really give different bytes; otherwise the next check would
        // also pass for a line left in UTF-8.
        EXPECT_NE(page1251, "Шаг ");
        EXPECT_EQ(AfterStamp(lines[3]), " Non: " + page1251 + "2");
    }
    // This format is plain ASCII, with the same bytes in both pages. Its return after the Russian
    // one shows that no earlier format is written in its place.
    EXPECT_EQ(AfterStamp(lines[4]), " Non: run ms=34");
}

TEST(LogFileText, LongAndShortLinesInTurn) {
    TempDir dir;
    TLogFileText file(platform::FromAnsi(dir / "long.log"));
    // The long text is written once as an argument and once as the format itself. The short line
    // between them would show remains of the long one if a buffer were reused without being cut.
    const std::string longText(100000, 'L');
    EXPECT_TRUE(file.AddToLog(lgGeneral, ltError, "%s", LogArgs(longText)));
    EXPECT_TRUE(file.AddToLog(lgGeneral, ltError, "short", {}));
    EXPECT_TRUE(file.AddToLog(lgGeneral, ltError, longText, {}));
    std::vector<std::string> lines = Lines(ReadFile(dir / "long.log"));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(AfterStamp(lines[0]), " ERROR   Gen: " + longText);
    EXPECT_EQ(AfterStamp(lines[1]), " ERROR   Gen: short");
    EXPECT_EQ(AfterStamp(lines[2]), " ERROR   Gen: " + longText);
}

TEST(LogFileText, CreatesItsFolder) {
    TempDir dir;
    TLogFileText file(platform::FromAnsi(dir / "a/b/c/deep.log"));
    // Checked before the first line is written: the folders come from the constructor, not from
    // AddToLog.
    EXPECT_TRUE(platform::DirectoryExists(dir / "a/b/c"));
    EXPECT_TRUE(file.AddToLog(lgNone, ltNone, "x", {}));
    EXPECT_TRUE(platform::FileExists(dir / "a/b/c/deep.log"));
}

TEST(LogFileText, ReportsALineItCouldNotWrite) {
    TempDir dir;
    // A folder under the log's own name cannot be opened as a file, so this case does not depend
    // on access rights.
    ASSERT_TRUE(platform::CreateDir(dir / "folder.log"));
    for (const std::string& name : {dir / "folder.log", std::string(testsupport::kUnwritableFolder) + "x.log"}) {
        TLogFileText file(platform::FromAnsi(name));
        EXPECT_FALSE(file.AddToLog(lgGeneral, ltError, "lost", {})) << name;
        EXPECT_EQ(file.AddToLogW(lgGeneral, ltError, u"lost", {}), -1) << name;
    }
}

#ifdef _WIN32
TEST(LogFileText, KeepsOneCloseOnExecDescriptorUntilClosedOrDisposed) {
    GTEST_SKIP() << "POSIX only: descriptors listed in /proc";
}
#else
// The descriptors of this process that lead to `path`.
std::vector<int> DescriptorsOf(const std::string& path) {
    // The links in /proc show resolved paths, so the name is resolved first; a temporary folder
    // reached through a symbolic link would never match otherwise. The result is also empty when
    // the file does not exist, so an empty list proves a closed log only while the file is there.
    std::vector<int> found;
    char real[PATH_MAX];
    if (!::realpath(path.c_str(), real)) return found;
    // Looks at numbers 0 to 1023 only; a descriptor above that would be missed.
    for (int fd = 0; fd < 1024; ++fd) {
        char target[PATH_MAX];
        const std::string link = "/proc/self/fd/" + std::to_string(fd);
        // readlink adds no terminating zero, so its result is used as the length. For an unused
        // number it returns -1, and the number is skipped.
        const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
        if (n > 0 && std::string(target, static_cast<size_t>(n)) == real) found.push_back(fd);
    }
    return found;
}

// The count is usable only in comparisons: it also holds the entries "." and ".." and the
// descriptor opendir itself needs. Three open descriptors give 6.
size_t OpenDescriptors() {
    size_t count = 0;
    if (DIR* d = ::opendir("/proc/self/fd")) {
        while (::readdir(d)) ++count;
        ::closedir(d);
    }
    return count;
}

// The log stays open between lines, never passed on to a program started meanwhile, and is
// closed when the document is closed or disposed of (a line in between opens it again).
TEST(LogFileText, KeepsOneCloseOnExecDescriptorUntilClosedOrDisposed) {
    TempDir dir;
    const std::string log = dir / "held.log";
    const size_t before = OpenDescriptors();
    {
        TLogFileText file(platform::FromAnsi(log));
        // Close comes first, so the second pass also shows that a line written to a closed
        // document opens the log again. Two passes of two lines make the four lines counted below.
        for (bool dispose : {false, true}) {
            SCOPED_TRACE(dispose ? "Dispose" : "Close");
            ASSERT_TRUE(file.AddToLog(lgGeneral, ltInformation, "one", {}));
            ASSERT_TRUE(file.AddToLog(lgGeneral, ltInformation, "two", {}));
            const std::vector<int> held = DescriptorsOf(log);
            // Two lines, one descriptor: the second line used the one already open. The ASSERT
            // guards held[0] below.
            ASSERT_EQ(held.size(), 1u);
            // The total would also reveal a descriptor on some other file, which DescriptorsOf
            // cannot see.
            EXPECT_EQ(OpenDescriptors(), before + 1);
            EXPECT_NE(::fcntl(held[0], F_GETFD) & FD_CLOEXEC, 0);
            if (dispose)
                file.Dispose();
            else
                EXPECT_TRUE(file.Close());
            EXPECT_EQ(DescriptorsOf(log), std::vector<int>{});
            EXPECT_EQ(OpenDescriptors(), before);
        }
        EXPECT_EQ(Lines(ReadFile(log)).size(), 4u);
    }
    // And through the program's hub, which disposes of its documents when the program is done.
    const size_t withoutProgram = OpenDescriptors();
    {
        platform::SetCommandLineArgs({});
        TProgramLog program;
        // Only the file document is asked for, so the one descriptor counted below is that of the
        // log.
        program.LogTypeSet = LogTypeBit(lFile);
        program.LogFilePath = platform::FromAnsi(dir.path());
        program.Init();
        ASSERT_TRUE(program.AddToLog(lgGeneral, ltInformation, "through the hub", {}));
        EXPECT_EQ(DescriptorsOf(TLogDocuments::LogFileName(program.LogFilePath)).size(), 1u);
        program.Done();
        EXPECT_EQ(DescriptorsOf(TLogDocuments::LogFileName(program.LogFilePath)), std::vector<int>{});
    }
    // Taken after the inner block, when the program object is destroyed, against a count made just
    // before it was built.
    EXPECT_EQ(OpenDescriptors(), withoutProgram);
}
#endif

// A log of `size` bytes beside an old file holding "previous generation".
struct RotationFixture {
    // Must stay the first member: log and old are initialised from it, and members are initialised
    // in the order of their declaration.
    TempDir dir;
    std::string log = dir / "r.log";
    std::string old = dir / "r.log.old";
    std::string content;
    explicit RotationFixture(size_t size) : content(size, 'x') {
        // Overwrites the last two bytes, so the size stays exact and the next entry starts on a
        // line of its own. For size 0, size - 2 would wrap round and replace would throw; size 1
        // would wrap as well, so pass 0 or at least 2.
        if (size > 0) content.replace(size - 2, 2, "\r\n");
        EXPECT_TRUE(platform::WriteWholeFile(log, content));
        EXPECT_TRUE(platform::WriteWholeFile(old, "previous generation"));
    }
};

// The limit is 500000 bytes and counts what is in the file before the new line: exactly 500000 is
// still appended to, 500001 is renamed to the old name first. The earlier old file is then lost,
// only one generation being kept.
TEST(LogFileText, RotatesOnlyAFileLargerThanTheLimit) {
    for (size_t size : {size_t{0}, size_t{500000}}) {
        RotationFixture f(size);
        TLogFileText file(platform::FromAnsi(f.log));
        EXPECT_TRUE(file.AddToLog(lgGeneral, ltInformation, "next", {}));
        std::string now = ReadFile(f.log);
        // An ASSERT, since the substr(size) below throws if the file has become shorter than size.
        ASSERT_EQ(now.substr(0, size), f.content) << size;
        EXPECT_EQ(AfterStamp(now.substr(size)), " INFO    Gen: next\r\n");
        EXPECT_EQ(ReadFile(f.old), "previous generation");
    }
    RotationFixture f(500001);
    TLogFileText file(platform::FromAnsi(f.log));
    EXPECT_TRUE(file.AddToLog(lgGeneral, ltInformation, "first of the new log", {}));
    EXPECT_EQ(ReadFile(f.old), f.content);
    std::vector<std::string> lines = Lines(ReadFile(f.log));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(AfterStamp(lines[0]), " INFO    Gen: first of the new log");
}

TEST(LogFileText, RotationThatCannotRenameKeepsTheLog) {
    RotationFixture f(500001);
    // A folder with something in it cannot be replaced by renaming a file onto it, so rotation
    // fails here whatever the access rights. The old file has to go first, because the folder
    // takes its name.
    ASSERT_TRUE(platform::RemoveFile(f.old));
    ASSERT_TRUE(platform::CreateDir(f.old));
    ASSERT_TRUE(platform::WriteWholeFile(f.old + "/inside", "kept"));
    TLogFileText file(platform::FromAnsi(f.log));
    EXPECT_TRUE(file.AddToLog(lgGeneral, ltInformation, "one", {}));
    // The log is still over the limit, so the second line meets the failing rotation again and
    // must be appended just like the first.
    EXPECT_TRUE(file.AddToLog(lgGeneral, ltInformation, "two", {}));
    std::string now = ReadFile(f.log);
    ASSERT_EQ(now.substr(0, f.content.size()), f.content);
    std::vector<std::string> added = Lines(now.substr(f.content.size()));
    ASSERT_EQ(added.size(), 2u);
    EXPECT_EQ(AfterStamp(added[0]), " INFO    Gen: one");
    EXPECT_EQ(AfterStamp(added[1]), " INFO    Gen: two");
    EXPECT_EQ(ReadFile(f.old + "/inside"), "kept");
}

TEST(LogFileText, RotationInReadOnlyFolderKeepsTheLog) {
    if (!testsupport::ModeBitsBind()) GTEST_SKIP() << "mode bits do not bind here (the superuser, or Windows)";
    RotationFixture f(500001);
    // Renaming needs write access to the folder, appending to an existing file only to the file.
    // Mode 0555 therefore blocks the rotation but not the line.
    ASSERT_EQ(::chmod(f.dir.path().c_str(), 0555), 0);
    TLogFileText file(platform::FromAnsi(f.log));
    // An EXPECT, not an ASSERT: a return at this point would skip the chmod below and leave a
    // folder whose files cannot be removed.
    EXPECT_TRUE(file.AddToLog(lgGeneral, ltInformation, "kept", {}));
    ::chmod(f.dir.path().c_str(), 0755);
    std::string now = ReadFile(f.log);
    ASSERT_EQ(now.substr(0, f.content.size()), f.content);
    EXPECT_EQ(AfterStamp(now.substr(f.content.size())), " INFO    Gen: kept\r\n");
    EXPECT_EQ(ReadFile(f.old), "previous generation");
}

// A message that is exactly "=" or "-" becomes a rule of 61 such characters; "==" is already
// ordinary text. An empty message still makes a line, with the stamp and one blank.
TEST(WriteLogLine, RulesAndLiteralMessages) {
    TempDir dir;
    std::string log = dir / "w.log";
    struct Case {
        std::string message;
        std::string expected;
    };
    const Case cases[] = {
        {"=", " " + std::string(61, '=')},
        {"-", " " + std::string(61, '-')},
        {"==", " =="},
        {"", " "},
        {"%d", " %d"},  // the writer formats nothing
    };
    for (const Case& c : cases) EXPECT_TRUE(WriteLogLine(ltNone, c.message, log, log + ".old", ""));
    std::vector<std::string> lines = Lines(ReadFile(log));
    ASSERT_EQ(lines.size(), std::size(cases));
    for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(AfterStamp(lines[i]), cases[i].expected);
}

TEST(WriteLogLine, NamesDefaultToTheExecutable) {
    logtest::WindowFactoryScope restore;  // restores the executable path
    TempDir dir;
    // The name has two dots on purpose: only the last extension is replaced, giving
    // "robot.alpha.log". Later in the test this path also decides where "bare.log" lies.
    platform::SetExePathForTesting(dir / "robot.alpha.exe");

    EXPECT_TRUE(WriteLogLine(ltError, "default", "", "", ""));
    EXPECT_EQ(Lines(ReadFile(dir / "robot.alpha.log")).size(), 1u);

    // The default old name follows the log name; a name without folder lies beside the executable.
    std::string big(500001, 'x');
    // Puts a file one byte over the limit in place of the log, so the next write has to rotate it
    // and shows which old name it picks.
    ASSERT_TRUE(platform::WriteWholeFile(dir / "robot.alpha.log", big));
    EXPECT_TRUE(WriteLogLine(ltError, "rotated", "", "", ""));
    EXPECT_EQ(ReadFile(dir / "robot.alpha.log.old"), big);
    EXPECT_TRUE(WriteLogLine(ltError, "bare", "bare.log", "", ""));
    EXPECT_EQ(Lines(ReadFile(dir / "bare.log")).size(), 1u);
    ASSERT_TRUE(platform::WriteWholeFile(dir / "bare.log", big));
    EXPECT_TRUE(WriteLogLine(ltError, "bare", "bare.log", "", ""));
    EXPECT_EQ(ReadFile(dir / "bare.log.old"), big);

    // The log's own folder exists, but the last argument names one that does not. The call must
    // return false and must not leave an empty log behind.
    EXPECT_FALSE(WriteLogLine(ltError, "nowhere", dir / "x.log", "", dir / "no_such_folder"));
    EXPECT_FALSE(platform::FileExists(dir / "x.log"));
}

TEST(CopyFileContents, CopiesReplacesAndStaysQuiet) {
    TempDir dir;
    // The length is given because the text holds a zero byte; built from the bare literal, the
    // string would end after "a".
    ASSERT_TRUE(platform::WriteWholeFile(dir / "src", std::string("a\0b", 3)));
    ASSERT_TRUE(platform::WriteWholeFile(dir / "dst", "a much longer earlier content"));
    // The target is longer than the source at first, so the comparison fails if the old content is
    // overwritten without being cut off.
    CopyFileContents(dir / "src", dir / "dst");
    EXPECT_EQ(ReadFile(dir / "dst"), std::string("a\0b", 3));
    // A missing source must neither throw nor create an empty target.
    CopyFileContents(dir / "missing", dir / "dst2");
    EXPECT_FALSE(platform::FileExists(dir / "dst2"));
}

}  // namespace
