// The program's text log when its file or folder cannot be written for a while, when another
// program locks it, and when the file system refuses to let the file grow: failed lines are
// reported, nothing is torn, and the lines after the fault land again.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <atomic>
#include <thread>

#include <functional>
#include <string>
#include <vector>

#include "faults_support.h"
#include "logging/unLogDocuments.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "framework/unProgramLog.h"

namespace {

using faulttest::ChildChecks;
using faulttest::ReadWholeLines;
using faulttest::RunInChild;
using faulttest::Texts;
using testsupport::TempDir;

// A program whose hub holds the text log alone, so its log calls report exactly what the file
// took. The log is <root>logs/ZE_Dadadi.log.
class FileOnlyProgram {
public:
    explicit FileOnlyProgram(const std::string& root) {
        platform::SetCommandLineArgs({});
        platform::SetExePathForTesting(root + "ZE_Dadadi");
        program_.LogTypeSet = LogTypeBit(lFile);
        program_.LogFilePath = platform::FromAnsi(root + "logs/");
        program_.Init();
    }
    ~FileOnlyProgram() {
        program_.Done();
        platform::SetExePathForTesting("");
    }
    static std::string Folder(const std::string& root) { return root + "logs/"; }
    static std::string Log(const std::string& root) { return root + "logs/ZE_Dadadi.log"; }

    bool Line(const std::string& text) { return program_.AddToLog(lgGeneral, ltInformation, "%s", LogArgs(text)); }
    int32_t WideLine(const std::u16string& text) { return program_.AddToLogWide(lgGeneral, ltInformation, text, {}); }

private:
    TProgramLog program_;
};

// One way of making the log unusable and of mending it again. The lines written before the fault
// may end up in `movedTo` (relative to the test's folder) when the fault moves the file away.
struct Breakage {
    const char* name;
    std::function<bool(const std::string& root)> breakIt;
    std::function<bool(const std::string& root)> mendIt;
    std::string movedTo;
};

// Logs a line, breaks the log, logs while broken, mends it and logs again; then the lines that were
// reported as written are all there, whole, in order, and no other line is.
void BreakAndMend(const Breakage& b, const std::string& root, ChildChecks& c) {
    const std::string what = std::string(b.name) + ": ";
    {
        FileOnlyProgram program(root);
        c.Expect(program.Line("before"), what + "the line before the fault was not written");
        c.Expect(b.breakIt(root), what + "breaking the log failed");
        for (int i = 0; i < 3; ++i)
            c.Expect(!program.Line("during " + std::to_string(i)), what + "a line that went nowhere reported success");
        c.ExpectEq(program.WideLine(u"during"), -1, what + "the wide call while broken");
        c.Expect(b.mendIt(root), what + "mending the log failed");
        for (int i = 0; i < 3; ++i)
            c.Expect(program.Line("after " + std::to_string(i)), what + "a line after the mending was not written");
    }
    std::vector<std::string> texts;
    for (const std::string& path : {b.movedTo.empty() ? std::string() : root + b.movedTo, FileOnlyProgram::Log(root)}) {
        if (path.empty()) continue;
        faulttest::WholeLines file = ReadWholeLines(path);
        c.ExpectEq(file.broken, std::string(), what + "a torn line in " + path);
        for (const std::string& t : Texts(file.lines)) texts.push_back(t);
    }
    c.ExpectEq(texts, std::vector<std::string>{"before", "after 0", "after 1", "after 2"},
               what + "the lines kept");
}

int Chmod(const std::string& path, mode_t mode) { return ::chmod(path.c_str(), mode); }

TEST(LogFaults, TheLogFileOrItsFolderReplacedAndPutBack) {
    const Breakage cases[] = {
        {"log file replaced by a directory",
         [](const std::string& root) {
             const std::string log = FileOnlyProgram::Log(root);
             return platform::RenameFile(log, root + "moved.log") && platform::CreateDir(log);
         },
         [](const std::string& root) { return ::rmdir(FileOnlyProgram::Log(root).c_str()) == 0; }, "moved.log"},
        {"log folder replaced by a file",
         [](const std::string& root) {
             return platform::RenameFile(root + "logs", root + "logs.moved") &&
                    platform::WriteWholeFile(root + "logs", "not a folder");
         },
         [](const std::string& root) {
             return platform::RemoveFile(root + "logs") && platform::RenameFile(root + "logs.moved", root + "logs");
         },
         ""},
    };
    for (const Breakage& b : cases) {
        TempDir dir("ze_faults_");
        ChildChecks checks;
        BreakAndMend(b, dir.path(), checks);
        EXPECT_EQ(checks.Report(), "");
    }
}

// Locks on a file are advisory here, and the writer takes none: a log that another program holds
// locked goes on taking lines instead of losing them.
TEST(LogFaults, TheLogFileLockedByAnotherHolderStillTakesLines) {
    TempDir dir("ze_faults_");
    FileOnlyProgram program(dir.path());
    ASSERT_TRUE(program.Line("before"));
    const int holder = ::open(FileOnlyProgram::Log(dir.path()).c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    ASSERT_EQ(::fcntl(holder, F_OFD_SETLK, &whole), 0);
    ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
    EXPECT_TRUE(program.Line("while locked"));
    ::close(holder);
    EXPECT_TRUE(program.Line("after"));
    faulttest::WholeLines file = ReadWholeLines(FileOnlyProgram::Log(dir.path()));
    EXPECT_EQ(file.broken, "");
    EXPECT_EQ(Texts(file.lines), (std::vector<std::string>{"before", "while locked", "after"}));
}

// Someone holds a lock on a log due for rotation. A reader's lock, of whatever kind, does not
// keep the log from moving (else anyone who may read the log could let it grow without end); a
// writer's write lock is what rotators exclude each other with, and puts the move off.
TEST(LogFaults, OnlyAWritersLockPutsTheRotationOff) {
    struct Holder {
        const char* name;
        int openFlags;
        std::function<bool(int fd)> lock;
        bool rotates;
    };
    auto fcntlLock = [](int command, short type) {
        return [command, type](int fd) {
            struct flock whole {};
            whole.l_type = type;
            whole.l_whence = SEEK_SET;
            return ::fcntl(fd, command, &whole) == 0;
        };
    };
    const Holder holders[] = {
        {"a reader's shared flock", O_RDONLY, [](int fd) { return ::flock(fd, LOCK_SH | LOCK_NB) == 0; }, true},
        {"a reader's exclusive flock", O_RDONLY, [](int fd) { return ::flock(fd, LOCK_EX | LOCK_NB) == 0; }, true},
        {"a reader's read lock", O_RDONLY, fcntlLock(F_OFD_SETLK, F_RDLCK), true},
        {"a reader's process read lock", O_RDONLY, fcntlLock(F_SETLK, F_RDLCK), true},
        {"a writer's write lock", O_WRONLY, fcntlLock(F_OFD_SETLK, F_WRLCK), false},
    };
    for (const Holder& h : holders) {
        SCOPED_TRACE(h.name);
        TempDir dir("ze_faults_");
        const std::string log = dir / "held.log";
        std::string full;
        while (full.size() <= static_cast<size_t>(LogFileRotateSize))
            full += "2024.01.02 03:04:05:678 INFO    Gen: held\r\n";
        ASSERT_TRUE(platform::WriteWholeFile(log, full));

        const int holder = ::open(log.c_str(), h.openFlags | O_CLOEXEC);
        ASSERT_GE(holder, 0);
        ASSERT_TRUE(h.lock(holder));
        TLogFileText file(log);
        EXPECT_TRUE(file.AddToLog(lgGeneral, ltInformation, "next", {}));
        if (h.rotates) {
            EXPECT_TRUE(testsupport::ReadFile(log + ".old") == full) << "the old file is not the log that was held";
            EXPECT_EQ(Texts(ReadWholeLines(log).lines), std::vector<std::string>{"next"});
        } else {
            EXPECT_FALSE(platform::PathExists(log + ".old"));
            EXPECT_TRUE(testsupport::ReadFile(log).substr(0, full.size()) == full) << "the held log lost its lines";
            EXPECT_EQ(Texts(ReadWholeLines(log).lines).back(), "next");
        }
        ::close(holder);
    }
}

// Permissions do not stop the superuser, so these run in a child that gives them up first.
TEST(LogFaults, TheLogFolderNotWritableThenWritableAgain) {
    const Breakage cases[] = {
        {"read-only folder after the log file was moved away",
         [](const std::string& root) {
             return platform::RenameFile(FileOnlyProgram::Log(root), root + "moved.log") &&
                    Chmod(FileOnlyProgram::Folder(root), 0555) == 0;
         },
         [](const std::string& root) { return Chmod(FileOnlyProgram::Folder(root), 0755) == 0; }, "moved.log"},
        {"read-only log file in a read-only folder",
         [](const std::string& root) {
             return Chmod(FileOnlyProgram::Log(root), 0444) == 0 && Chmod(FileOnlyProgram::Folder(root), 0555) == 0;
         },
         [](const std::string& root) {
             return Chmod(FileOnlyProgram::Folder(root), 0755) == 0 && Chmod(FileOnlyProgram::Log(root), 0644) == 0;
         },
         ""},
    };
    for (const Breakage& b : cases) {
        TempDir dir("ze_faults_");
        ASSERT_TRUE(faulttest::HandToUnprivileged(dir.path()));
        faulttest::ChildOutcome outcome = RunInChild([&](ChildChecks& c) {
            if (!faulttest::DropToUnprivileged()) return c.Skip("cannot give up the superuser's rights here");
            BreakAndMend(b, dir.path(), c);
        });
        if (outcome.skipped) GTEST_SKIP() << outcome.text;
        EXPECT_EQ(outcome.text, "") << b.name;
    }
}

TEST(LogFaults, ALogDueForRotationInAReadOnlyFolderKeepsItsLines) {
    TempDir dir("ze_faults_");
    ASSERT_TRUE(faulttest::HandToUnprivileged(dir.path()));
    faulttest::ChildOutcome outcome = RunInChild([&](ChildChecks& c) {
        if (!faulttest::DropToUnprivileged()) return c.Skip("cannot give up the superuser's rights here");
        const std::string root = dir.path(), log = FileOnlyProgram::Log(root);
        FileOnlyProgram program(root);
        c.Expect(program.Line("first"), "the first line");
        // Past the rotation size: the next line wants to move the log aside.
        std::string big = testsupport::ReadFile(log);
        while (big.size() <= static_cast<size_t>(LogFileRotateSize)) big += big;
        c.Expect(platform::WriteWholeFile(log, big), "filling the log");
        c.ExpectEq(Chmod(FileOnlyProgram::Folder(root), 0555), 0, "chmod");
        c.Expect(program.Line("kept in the big log"), "a line that could not rotate was lost");
        c.Expect(!platform::PathExists(log + ".old"), "rotated in a read-only folder");
        c.ExpectEq(Chmod(FileOnlyProgram::Folder(root), 0755), 0, "chmod");
        c.Expect(program.Line("rotated"), "the line after the folder became writable");
        faulttest::WholeLines old = ReadWholeLines(log + ".old"), now = ReadWholeLines(log);
        c.ExpectEq(old.broken, std::string(), "a torn line in the old log");
        c.Expect(!old.lines.empty() && old.lines.back().text == "kept in the big log",
                 "the old log ends with the line kept during the fault");
        c.ExpectEq(Texts(now.lines), std::vector<std::string>{"rotated"}, "the fresh log");
    });
    if (outcome.skipped) GTEST_SKIP() << outcome.text;
    EXPECT_EQ(outcome.text, "");
}

// ---- the log changed by someone else between two lines ----

// A whole line of another writer, as it would be found in the log.
const std::string kOtherLine = "2024.01.02 03:04:05:678 INFO    Gen: other\r\n";

// What another program may do to the log while the document keeps it open, and where the lines
// are found afterwards: the lines after the change go to whatever the log's name leads to now,
// and a file the log was moved to (or that another name still leads to) keeps only the line
// written before. A writer that went on with the file it had open would put them there instead.
struct Change {
    const char* name;
    std::function<bool(const std::string& log, const std::string& dir)> make;
    std::vector<std::string> atName;  // the texts at the log's name afterwards
    std::string formerFile;           // in the folder: the former log, holding only "before"
};

TEST(LogFaults, TheLogChangedBetweenTwoLinesTakesTheNextLinesAtItsName) {
    const Change cases[] = {
        {"moved away",
         [](const std::string& log, const std::string& dir) { return platform::RenameFile(log, dir + "moved.log"); },
         {"after 0", "after 1"}, "moved.log"},
        {"deleted (a second name keeps it)",
         [](const std::string& log, const std::string& dir) {
             return ::link(log.c_str(), (dir + "kept.log").c_str()) == 0 && platform::RemoveFile(log);
         },
         {"after 0", "after 1"}, "kept.log"},
        {"replaced by another file",
         [](const std::string& log, const std::string& dir) {
             return ::link(log.c_str(), (dir + "kept.log").c_str()) == 0 &&
                    platform::WriteWholeFile(dir + "other.log", kOtherLine) &&
                    platform::RenameFile(dir + "other.log", log);
         },
         {"other", "after 0", "after 1"}, "kept.log"},
        {"cut to nothing", [](const std::string& log, const std::string&) { return ::truncate(log.c_str(), 0) == 0; },
         {"after 0", "after 1"}, ""},
        {"cut, then a shorter line of another writer",
         [](const std::string& log, const std::string&) {
             return ::truncate(log.c_str(), 0) == 0 && platform::AppendToFile(log, kOtherLine);
         },
         {"other", "after 0", "after 1"}, ""},
    };
    for (const Change& k : cases) {
        SCOPED_TRACE(k.name);
        TempDir dir("ze_faults_");
        const std::string log = dir / "changed.log";
        TLogFileText file(platform::FromAnsi(log));
        // Long enough that a cut file is shorter than what the document wrote.
        const std::string padding(200, '.');
        ASSERT_TRUE(file.AddToLog(lgGeneral, ltInformation, "before", {}));
        ASSERT_TRUE(file.AddToLog(lgGeneral, ltInformation, "padding %s", LogArgs(padding)));
        ASSERT_TRUE(k.make(log, dir.path()));
        EXPECT_TRUE(file.AddToLog(lgGeneral, ltInformation, "after 0", {}));
        EXPECT_TRUE(file.AddToLog(lgGeneral, ltInformation, "after 1", {}));
        faulttest::WholeLines now = ReadWholeLines(log);
        EXPECT_EQ(now.broken, "");
        EXPECT_EQ(Texts(now.lines), k.atName);
        if (!k.formerFile.empty()) {
            faulttest::WholeLines former = ReadWholeLines(dir / k.formerFile);
            EXPECT_EQ(former.broken, "");
            EXPECT_EQ(Texts(former.lines), (std::vector<std::string>{"before", "padding " + padding}));
        }
    }
}

// ---- a file at the log's name that another user put there ----

// A portable copy in a folder that others can write to: another user puts something at the log's
// name that leads to a private file of the user who runs the program, or is a file of their own,
// before the first line or between two lines. Nothing is written into it or through it; the lines
// go to the log of the same name in the user's state folder, which says once why.
TEST(LogFaults, AFilePlantedAtTheLogsNameIsNotWrittenAndTheLogGoesToTheStateFolder) {
    struct Plant {
        const char* name;
        // Puts the planted thing at `log`; `secret` is a private file of the user who runs the test.
        std::function<bool(const std::string& log, const std::string& secret)> make;
    };
    const Plant plants[] = {
        {"a symbolic link to a private file",
         [](const std::string& log, const std::string& secret) {
             return ::symlink(secret.c_str(), log.c_str()) == 0 &&
                    ::lchown(log.c_str(), faulttest::kNobody, faulttest::kNobody) == 0;
         }},
        {"a symbolic link to a private file's name that does not exist yet",
         [](const std::string& log, const std::string& secret) {
             return ::symlink((secret + ".new").c_str(), log.c_str()) == 0 &&
                    ::lchown(log.c_str(), faulttest::kNobody, faulttest::kNobody) == 0;
         }},
        {"a second name of a private file",
         [](const std::string& log, const std::string& secret) { return ::link(secret.c_str(), log.c_str()) == 0; }},
        {"another user's file that anyone may write",
         [](const std::string& log, const std::string&) {
             return platform::WriteWholeFile(log, kOtherLine) && ::chmod(log.c_str(), 0666) == 0 &&
                    ::chown(log.c_str(), faulttest::kNobody, faulttest::kNobody) == 0;
         }},
    };
    struct Folder {
        const char* name;
        mode_t mode;
        uid_t owner;
    };
    // Sticky or not: the system's protection of sticky folders (fs.protected_*) must not decide.
    const Folder folders[] = {
        {"a folder all may write", 0777, 0},
        {"a sticky folder all may write", 01777, 0},
        {"a group's folder", 0775, 0},
        {"another user's folder", 0755, faulttest::kNobody},
    };
    for (const Folder& folder : folders) {
        for (const Plant& plant : plants) {
            for (const bool midRun : {false, true}) {
                SCOPED_TRACE(std::string(plant.name) + " in " + folder.name + (midRun ? ", between two lines" : ""));
                TempDir dir("ze_faults_");
                testsupport::EnvScope env;
                env.Set(testsupport::kStateDirVariable, (dir / "state").c_str());
                const std::string shared = dir / "shared/", log = shared + "ZE_Dadadi.log";
                const std::string secret = dir / "private/secret";
                const std::string stateLog = dir / "state/ZE_Dadadi/ZE_Dadadi.log";
                ASSERT_TRUE(platform::CreateDir(dir / "private") && platform::CreateDir(shared));
                ASSERT_TRUE(platform::WriteWholeFile(secret, "private\n"));
                ASSERT_EQ(::chmod(secret.c_str(), 0600), 0);
                ASSERT_EQ(::chmod(shared.c_str(), folder.mode), 0);
                ASSERT_EQ(::chown(shared.c_str(), folder.owner, static_cast<gid_t>(-1)), 0);

                TLogFileText file(log);
                if (midRun) {
                    // The log of our own in that folder takes lines as anywhere else.
                    ASSERT_TRUE(file.AddToLog(lgGeneral, ltInformation, "before", {}));
                    ASSERT_TRUE(platform::RenameFile(log, shared + "ours.log"));
                }
                struct stat planted {};
                ASSERT_TRUE(plant.make(log, secret));
                ASSERT_EQ(::lstat(log.c_str(), &planted), 0);
                const std::string plantedText = testsupport::ReadFile(log);

                EXPECT_TRUE(file.AddToLog(lgGeneral, ltInformation, "one", {}));
                EXPECT_TRUE(file.AddToLog(lgGeneral, ltInformation, "two", {}));
                EXPECT_EQ(file.Path(), stateLog);

                EXPECT_EQ(testsupport::ReadFile(secret), "private\n");
                EXPECT_FALSE(platform::PathExists(secret + ".new"));
                struct stat now {};
                ASSERT_EQ(::lstat(log.c_str(), &now), 0);
                EXPECT_EQ(now.st_ino, planted.st_ino);
                EXPECT_EQ(testsupport::ReadFile(log), plantedText);
                if (midRun) {
                    EXPECT_EQ(Texts(ReadWholeLines(shared + "ours.log").lines), std::vector<std::string>{"before"});
                }

                // The notice once, then the lines.
                faulttest::WholeLines moved = ReadWholeLines(stateLog);
                EXPECT_EQ(moved.broken, "");
                const std::string notice = "Файл журнала — \"" + stateLog + "\": в \"" + log +
                                           "\" запись не ведётся, это может быть чужой файл: символическая ссылка "
                                           "либо файл со вторым именем или другого пользователя в папке, куда могут "
                                           "писать другие.";
                EXPECT_EQ(moved.lines, (std::vector<programtest::FileLine>{{ltWarning, "Sys", notice},
                                                                            {ltInformation, "Gen", "one"},
                                                                            {ltInformation, "Gen", "two"}}));
            }
        }
    }
}

// The same log in the same kinds of folder, but a file of our own with one name: written at its
// name, as in any other folder.
TEST(LogFaults, OurOwnLogInAFolderOthersMayWriteIsWrittenAtItsName) {
    const mode_t modes[] = {0777, 01777, 0775};
    for (const mode_t mode : modes) {
        SCOPED_TRACE(mode);
        TempDir dir("ze_faults_");
        testsupport::EnvScope env;
        env.Set(testsupport::kStateDirVariable, (dir / "state").c_str());
        const std::string shared = dir / "shared/", log = shared + "ZE_Dadadi.log";
        ASSERT_TRUE(platform::CreateDir(shared));
        ASSERT_EQ(::chmod(shared.c_str(), mode), 0);
        {
            TLogFileText file(log);
            EXPECT_TRUE(file.AddToLog(lgGeneral, ltInformation, "first", {}));
        }
        // A log left by an earlier run.
        TLogFileText file(log);
        EXPECT_TRUE(file.AddToLog(lgGeneral, ltInformation, "second", {}));
        EXPECT_EQ(Texts(ReadWholeLines(log).lines), (std::vector<std::string>{"first", "second"}));
        EXPECT_FALSE(platform::PathExists(dir / "state"));
    }
}

// ---- a full disk, made with a file-size limit in a child ----

// In a child: a write past `bytes` fails with EFBIG, since the program ignores SIGXFSZ as its
// start-up does.
bool LimitFileSize(rlim_t bytes) {
    platform::IgnoreWriteSignals();
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_FSIZE, &limit) != 0) return false;
    limit.rlim_cur = bytes;
    return ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

bool LiftFileSizeLimit() {
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_FSIZE, &limit) != 0) return false;
    limit.rlim_cur = limit.rlim_max;
    return ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

// Lines of one length, numbered, so that the file fills up evenly.
std::string Numbered(int n) {
    char text[64];
    std::snprintf(text, sizeof text, "line %04d ........................................", n);
    return text;
}

TEST(LogFaults, DiskFullFailsTheLineThatDoesNotFitAndWritingGoesOnOnceThereIsRoom) {
    TempDir dir("ze_faults_");
    faulttest::ChildOutcome outcome = RunInChild([&](ChildChecks& c) {
        constexpr rlim_t kLimit = 4096;
        const std::string root = dir.path(), log = FileOnlyProgram::Log(root);
        FileOnlyProgram program(root);
        c.Expect(LimitFileSize(kLimit), "setrlimit");
        std::vector<std::string> written;
        int refused = 0;
        for (int n = 0; n < 100; ++n) {
            if (program.Line(Numbered(n))) {
                c.ExpectEq(refused, 0, "a line landed after one was refused: " + Numbered(n));
                written.push_back(Numbered(n));
            } else {
                ++refused;
            }
        }
        c.Expect(written.size() >= 10 && refused >= 10, "the limit should let some lines in and refuse others");
        c.Expect(platform::FileSize(log) <= static_cast<int64_t>(kLimit), "the file outgrew the limit");
        faulttest::WholeLines full = ReadWholeLines(log);
        c.ExpectEq(full.broken, std::string(), "the line that did not fit left a piece behind");
        c.ExpectEq(Texts(full.lines), written, "the lines reported as written");

        c.Expect(LiftFileSizeLimit(), "lifting the limit");
        for (int n = 0; n < 3; ++n) {
            c.Expect(program.Line("after " + std::to_string(n)), "a line once there is room again");
            written.push_back("after " + std::to_string(n));
        }
        faulttest::WholeLines after = ReadWholeLines(log);
        c.ExpectEq(after.broken, std::string(), "a torn line after the limit was lifted");
        c.ExpectEq(Texts(after.lines), written, "the lines after the limit was lifted");
    });
    EXPECT_EQ(outcome.text, "");
}

TEST(LogFaults, DiskFullLineLandsInTheFreshLogAfterRotation) {
    TempDir dir("ze_faults_");
    faulttest::ChildOutcome outcome = RunInChild([&](ChildChecks& c) {
        const std::string root = dir.path(), log = FileOnlyProgram::Log(root);
        FileOnlyProgram program(root);
        // A log just below the rotation size, of whole lines; the limit leaves 300 bytes above it.
        const std::string fillLine = "2024.01.02 03:04:05:678 INFO    Gen: " + std::string(61, 'f') + "\r\n";
        std::string fill;
        std::vector<std::string> kept;
        while (fill.size() + fillLine.size() <= static_cast<size_t>(LogFileRotateSize) - 200) {
            fill += fillLine;
            kept.push_back(std::string(61, 'f'));
        }
        c.Expect(platform::WriteWholeFile(log, fill), "filling the log");
        c.Expect(LimitFileSize(static_cast<rlim_t>(LogFileRotateSize) + 100), "setrlimit");

        const std::string longText(500, 'L');
        c.Expect(!program.Line(longText), "a line larger than the room left reported success");
        c.Expect(testsupport::ReadFile(log) == fill, "the refused line changed the log");
        // Short lines fit until the log passes the rotation size...
        for (int n = 0; platform::FileSize(log) <= LogFileRotateSize; ++n) {
            c.Expect(program.Line("short " + std::to_string(n)), "a short line that fits");
            kept.push_back("short " + std::to_string(n));
            if (n > 100) break;
        }
        // ...and then the rotation makes room for the long one.
        c.Expect(program.Line(longText), "the long line after the rotation");
        faulttest::WholeLines old = ReadWholeLines(log + ".old"), now = ReadWholeLines(log);
        c.ExpectEq(old.broken, std::string(), "a torn line in the old log");
        c.Expect(Texts(old.lines) == kept, "the old log holds exactly the lines written before the rotation");
        c.ExpectEq(now.broken, std::string(), "a torn line in the fresh log");
        c.ExpectEq(Texts(now.lines), std::vector<std::string>{longText}, "the fresh log");
    });
    EXPECT_EQ(outcome.text, "");
}

// ---- two processes writing one log ----

// Forked children that are killed and reaped when a test leaves before waiting for them.
class Children {
public:
    Children() = default;
    Children(const Children&) = delete;
    Children& operator=(const Children&) = delete;
    ~Children() {
        for (pid_t pid : pids_) {
            ::kill(pid, SIGKILL);
            Reap(pid);
        }
    }
    void Add(pid_t pid) { pids_.push_back(pid); }
    // Waits for every child; true when all of them exited with 0.
    bool WaitAll() {
        bool ok = true;
        for (pid_t pid : pids_) {
            const int status = Reap(pid);
            ok = ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
        }
        pids_.clear();
        return ok;
    }

private:
    static int Reap(pid_t pid) {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        return status;
    }
    std::vector<pid_t> pids_;
};

// The text of the lines that fill a log to just below its rotation size.
const std::string kFillText(61, 'f');

// Fills `log` with whole lines up to `room` bytes below the rotation size; how many it wrote.
size_t FillBelowRotation(const std::string& log, size_t room) {
    const std::string fillLine = "2024.01.02 03:04:05:678 INFO    Gen: " + kFillText + "\r\n";
    std::string fill;
    size_t fillLines = 0;
    for (; fill.size() + fillLine.size() <= static_cast<size_t>(LogFileRotateSize) - room; ++fillLines)
        fill += fillLine;
    EXPECT_TRUE(platform::WriteWholeFile(log, fill));
    return fillLines;
}

// After writers 0..writers-1 each wrote "writer W line N" for N below `lines` into a log filled
// with `fillLines` lines, which passed its size once: both files hold whole lines only, the old
// one is the full generation that passed the size, and the two together hold every line once,
// in its writer's order. Gives the fresh log's texts.
std::vector<std::string> ExpectOneRotationKeepingEveryLine(const std::string& log, size_t fillLines, int writers,
                                                           int lines) {
    faulttest::WholeLines old = ReadWholeLines(log + ".old"), now = ReadWholeLines(log);
    EXPECT_EQ(old.broken, "");
    EXPECT_EQ(now.broken, "");
    EXPECT_GT(platform::FileSize(log + ".old"), LogFileRotateSize);
    std::vector<std::string> texts = Texts(old.lines), fresh = Texts(now.lines);
    if (texts.size() < fillLines) {
        ADD_FAILURE() << "the old file holds " << texts.size() << " lines, fewer than the " << fillLines << " filled in";
        return fresh;
    }
    EXPECT_EQ(std::vector<std::string>(texts.begin(), texts.begin() + fillLines),
              std::vector<std::string>(fillLines, kFillText))
        << "the old file does not begin with the generation that passed the size";
    texts.insert(texts.end(), fresh.begin(), fresh.end());
    for (int w = 0; w < writers; ++w) {
        const std::string prefix = "writer " + std::to_string(w) + " ";
        std::vector<std::string> mine, expected;
        for (const std::string& t : texts)
            if (t.rfind(prefix, 0) == 0) mine.push_back(t);
        for (int n = 0; n < lines; ++n) expected.push_back(prefix + "line " + std::to_string(n));
        EXPECT_EQ(mine, expected) << "writer " << w;
    }
    EXPECT_EQ(texts.size(), fillLines + size_t(writers) * size_t(lines));
    return fresh;
}

// Processes that write one log just below its rotation size, all starting at once. Together they
// pass the size once: one of them moves the full log aside, and none may move the fresh log that
// another has just begun onto the old file. So the old file is the whole generation, and every
// line is kept once, whole and in its writer's order. The race is narrow, hence the rounds.
TEST(LogFaults, ProcessesWritingOneLogRotateItOnceKeepingTheFullGeneration) {
    constexpr int kWriters = 4, kLines = 200, kRounds = 50;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        TempDir dir("ze_faults_");
        const std::string log = dir / "shared.log";
        const size_t fillLines = FillBelowRotation(log, 2000);

        int start[2];
        ASSERT_EQ(::pipe(start), 0);
        Children children;
        for (int w = 0; w < kWriters; ++w) {
            const pid_t pid = ::fork();
            if (pid == 0) {
                ::close(start[1]);
                char byte;
                (void)::read(start[0], &byte, 1);  // returns once the parent closes its end
                TLogFileText file(platform::FromAnsi(log));
                bool ok = true;
                for (int n = 0; n < kLines; ++n)
                    ok = file.AddToLog(lgGeneral, ltInformation, "writer %d line %d", LogArgs(w, n)) && ok;
                ::_exit(ok ? 0 : 1);
            }
            if (pid > 0) children.Add(pid);
        }
        ::close(start[0]);
        ::close(start[1]);
        ASSERT_TRUE(children.WaitAll()) << "a writer failed";
        ExpectOneRotationKeepingEveryLine(log, fillLines, kWriters, kLines);
        if (HasFailure()) break;
    }
}

// Two processes with two threads each write one log that passes the rotation size while they
// write; every document has the log open from its first line on, before anyone moves it. The
// generation that passed the size is the old file, with no more than the few lines that were on
// their way when it moved; everything else is in the fresh log, once, whole and in its writer's
// order. A writer that went on with the file it had open would fill the old file instead.
TEST(LogFaults, ProcessesAndThreadsKeepingTheLogOpenFollowItsRotation) {
    constexpr int kProcesses = 2, kThreads = 2, kWriters = kProcesses * kThreads, kLines = 300, kRounds = 20;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        TempDir dir("ze_faults_");
        const std::string log = dir / "shared.log";
        // Room for a few lines of each writer before the log passes the size.
        const size_t fillLines = FillBelowRotation(log, 1000);

        int start[2];
        ASSERT_EQ(::pipe(start), 0);
        Children children;
        for (int p = 0; p < kProcesses; ++p) {
            const pid_t pid = ::fork();
            if (pid == 0) {
                ::close(start[1]);
                TLogFileText file(platform::FromAnsi(log));
                bool ok = true;
                // The log is open before anyone may move it.
                for (int w = p * kThreads; w < (p + 1) * kThreads; ++w)
                    ok = file.AddToLog(lgGeneral, ltInformation, "writer %d line %d", LogArgs(w, 0)) && ok;
                char byte;
                (void)::read(start[0], &byte, 1);  // returns once the parent closes its end
                std::atomic<bool> threadsOk{true};
                std::vector<std::thread> threads;
                for (int t = 0; t < kThreads; ++t)
                    threads.emplace_back([&, w = p * kThreads + t] {
                        for (int n = 1; n < kLines; ++n)
                            if (!file.AddToLog(lgGeneral, ltInformation, "writer %d line %d", LogArgs(w, n)))
                                threadsOk = false;
                    });
                for (auto& th : threads) th.join();
                ::_exit(ok && threadsOk ? 0 : 1);
            }
            if (pid > 0) children.Add(pid);
        }
        ::close(start[0]);
        ::close(start[1]);
        ASSERT_TRUE(children.WaitAll()) << "a writer failed";
        const std::vector<std::string> fresh = ExpectOneRotationKeepingEveryLine(log, fillLines, kWriters, kLines);
        // The generation moved aside takes the lines that were on their way when it moved, and
        // those a writer added while another process held the rotation lock (how many depends on
        // the machine's load); but every writer's last line, written long after the move, is in
        // the fresh log. A writer that went on with the moved log would have put it there.
        for (int w = 0; w < kWriters; ++w) {
            const std::string last = "writer " + std::to_string(w) + " line " + std::to_string(kLines - 1);
            EXPECT_NE(std::find(fresh.begin(), fresh.end(), last), fresh.end()) << last << " went into the moved log";
        }
        if (HasFailure()) break;
    }
}

}  // namespace
