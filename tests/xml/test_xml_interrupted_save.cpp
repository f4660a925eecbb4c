// Saves cut short at every step: a process saving a configuration file is killed at one system
// call of the save after another (strace injects the kill), and the next load by the same user
// reads the whole old file or the whole new one, never a mix, and leaves the file itself whole.
#include <gtest/gtest.h>

#ifdef _WIN32

TEST(InterruptedSave, NextLoadSeesTheOldOrTheNewFileWhole) { GTEST_SKIP() << "POSIX only: strace, kill"; }

#else

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "save_variants.h"
#include "test_support.h"

namespace {

using testsupport::TempDir;

constexpr uid_t kNobody = 65534;

struct Outcome {
    bool killed = false;
    int status = -1;  // the exit status when not killed
    std::string out;  // standard output and error
};

Outcome RunProgram(const std::vector<std::string>& args) {
    Outcome run;
    int out[2];
    if (::pipe(out) != 0) return run;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], 1);
        ::dup2(out[1], 2);
        ::close(out[0]);
        ::close(out[1]);
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        // A sanitized tool under strace: LeakSanitizer cannot look for leaks in a traced process
        // and would end it with an error of its own.
        const char* asan = ::getenv("ASAN_OPTIONS");
        const std::string options = std::string(asan ? asan : "") + (asan && *asan ? ":" : "") + "detect_leaks=0";
        ::setenv("ASAN_OPTIONS", options.c_str(), 1);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    char buf[4096];
    ssize_t n;
    while ((n = ::read(out[0], buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0) run.out.append(buf, static_cast<size_t>(n));
    ::close(out[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // strace ends itself with the signal that ended the program it ran.
    run.killed = (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) ||
                 (WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGKILL);
    if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
    return run;
}

// The bytes of a file as they are, read without ReadWholeFile (which would put things right).
std::string RawBytes(const std::string& path) {
    std::string data;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return "(unreadable)";
    char buf[65536];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0) data.append(buf, static_cast<size_t>(n));
    ::close(fd);
    return data;
}

// Writes `data` into the file at `path` itself, so that it keeps its owner, mode and names.
bool Overwrite(const std::string& path, const std::string& data) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::write(fd, data.data(), data.size()) == static_cast<ssize_t>(data.size());
    return ::close(fd) == 0 && ok;
}

std::vector<std::string> Entries(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* d = ::opendir(folder.c_str())) {
        while (const dirent* e = ::readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
        ::closedir(d);
    }
    return names;
}

// What a killed save may leave that is no journal: its own temporary file, which no one else
// knows to be abandoned.
void RemoveTemporaryFiles(const std::string& folder) {
    for (const std::string& name : Entries(folder))
        if (name[0] == '.' && name.find(".tmp-") != std::string::npos) ::unlink((folder + name).c_str());
}

// Journals left in the file's folder or the state folder.
std::vector<std::string> Journals(const std::string& folder, const std::string& state) {
    std::vector<std::string> found;
    for (const std::string& f : {folder, state + "ZE_Dadadi/"})
        for (const std::string& name : Entries(f))
            if (name.find("journal") != std::string::npos) found.push_back(f + name);
    return found;
}

bool StraceWorks() {
    return RunProgram({"strace", "-f", "-qq", "-o", "/dev/null", "true"}).status == 0;
}

struct CrashCase {
    const char* name;
    // The way the file is written: in place beside a second name, in place in a folder that takes
    // no new file (the copy of the old contents then goes to the state folder), or replaced.
    enum { SecondName, ReadOnlyFolder, Replaced } kind;
};

const CrashCase kCrashCases[] = {
    {"in place, the file has a second name", CrashCase::SecondName},
    {"in place, its folder takes no new file", CrashCase::ReadOnlyFolder},
    {"replaced by a new file", CrashCase::Replaced},
};

// The system calls by which a save changes what is on the disk, or reads what it puts back.
const char* const kCalls[] = {"openat", "write",  "pread64", "pwrite64", "ftruncate", "fsync",
                              "fcntl",  "fchown", "fchmod",  "unlink",   "rename",    "mkdir"};

// How often the save (after xmltest::kSaveBegins) and the program before it made each call of
// kCalls, read from a trace of a whole run of the save.
struct CallCount {
    std::string call;
    int before = 0;
    int during = 0;
};

std::vector<CallCount> CountCalls(const std::string& trace) {
    std::vector<CallCount> counts;
    for (const char* call : kCalls) counts.push_back({call});
    bool begun = false;
    size_t at = 0;
    while (at < trace.size()) {
        size_t end = trace.find('\n', at);
        if (end == std::string::npos) end = trace.size();
        const std::string line = trace.substr(at, end - at);
        at = end + 1;
        if (line.find(xmltest::kSaveBegins) != std::string::npos) begun = true;
        // "PID name(arguments) = result", the process number padded with blanks
        const size_t name = line.find_first_not_of(' ', line.find(' '));
        const size_t open = line.find('(', name);
        if (name == std::string::npos || open == std::string::npos) continue;
        for (CallCount& c : counts)
            if (line.compare(name, open - name, c.call) == 0) ++(begun ? c.during : c.before);
    }
    return counts;
}

class InterruptedSave : public ::testing::TestWithParam<CrashCase> {};

TEST_P(InterruptedSave, NextLoadSeesTheOldOrTheNewFileWhole) {
    const CrashCase& k = GetParam();
    if (!StraceWorks()) GTEST_SKIP() << "strace cannot trace a program here";
    const bool root = ::geteuid() == 0;
    TempDir dir("ze_crash_");
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    const std::string folder = dir / "configs/";
    const std::string path = folder + "ZE_Dadadi.xml";
    const std::string state = dir / "state/";
    const std::string oldFile = xmltest::SaveVariant(1)->SaveToString();
    const std::string newFile = xmltest::SaveVariant(2)->SaveToString();
    ASSERT_TRUE(platform::CreateDir(folder));
    ASSERT_TRUE(platform::CreateDir(state));
    ASSERT_TRUE(platform::WriteWholeFile(path, oldFile));
    std::vector<std::string> tool{ZE_XML_SAVE_TOOL};
    if (k.kind == CrashCase::SecondName) {
        ASSERT_EQ(::link(path.c_str(), (folder + "second.xml").c_str()), 0);
    }
    if (k.kind == CrashCase::ReadOnlyFolder) {
        // The saver may write the file but not its folder: as an ordinary user where the test
        // runs as the superuser, whom no folder's mode keeps out.
        if (root) {
            tool.push_back("--user=" + std::to_string(kNobody));
            ASSERT_EQ(::chown(path.c_str(), kNobody, kNobody), 0);
            ASSERT_EQ(::chown(state.c_str(), kNobody, kNobody), 0);
        }
        ASSERT_EQ(::chmod(state.c_str(), 0700), 0);
        ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
    }
    // The saver's state folder, for the copies that cannot lie beside the file.
    testsupport::EnvScope env;
    env.Set("XDG_STATE_HOME", state.c_str());

    auto withTool = [&](std::vector<std::string> args) {
        std::vector<std::string> all = tool;
        all.insert(all.end(), args.begin(), args.end());
        return all;
    };
    std::string traceList = "access";
    for (const char* call : kCalls) traceList += std::string(",") + call;
    auto traced = [&](std::vector<std::string> strace) {
        for (const std::string& a : withTool({"save", path, "2"})) strace.push_back(a);
        return RunProgram(strace);
    };
    // One whole save, traced, tells how many of each call the save makes. Every save starts
    // without the folder of its own in the state folder, and makes it where it needs it.
    platform::RemoveTree(state + "ZE_Dadadi");
    const std::string trace = dir / "trace";
    const Outcome whole = traced({"strace", "-f", "-qq", "-o", trace, "-e", "trace=" + traceList});
    ASSERT_EQ(whole.status, 0) << whole.out;
    ASSERT_TRUE(RawBytes(path) == newFile);
    const std::vector<CallCount> counts = CountCalls(RawBytes(trace));

    int kills = 0;
    for (const CallCount& c : counts) {
        for (int n = c.before + 1; n <= c.before + c.during; ++n) {
            SCOPED_TRACE(c.call + " number " + std::to_string(n - c.before) + " of the save");
            ASSERT_TRUE(Overwrite(path, oldFile));
            if (k.kind != CrashCase::ReadOnlyFolder) RemoveTemporaryFiles(folder);
            platform::RemoveTree(state + "ZE_Dadadi");
            const Outcome save = traced({"strace", "-f", "-qq", "-o", "/dev/null", "-e",
                                         "inject=" + c.call + ":signal=KILL:when=" + std::to_string(n)});
            ASSERT_TRUE(save.killed) << "status " << save.status << ": " << save.out;
            ++kills;
            const Outcome load = RunProgram(withTool({"load", path}));
            ASSERT_FALSE(load.killed);
            EXPECT_TRUE(load.out == "1\n" || load.out == "2\n") << "the load read " << load.out;
            const std::string raw = RawBytes(path);
            EXPECT_TRUE(raw == oldFile || raw == newFile)
                << "the file after the load is neither the old nor the new one (" << raw.size() << " bytes)";
            EXPECT_EQ(Journals(folder, state), std::vector<std::string>{});
            if (k.kind == CrashCase::SecondName) {
                EXPECT_TRUE(RawBytes(folder + "second.xml") == raw) << "the second name leads elsewhere";
            }
            if (::testing::Test::HasFailure()) return;
        }
    }
    // Every save writes and syncs.
    EXPECT_GE(kills, 4);
}

// A copy of the old contents is believed only when it is the reader's own (or the file owner's):
// one that another user left beside the file, in a folder where anyone may put files, does not
// change what a load reads. The copy here is a real one, left by a save killed right after making
// it, and then handed to another user; given back, it is believed and puts the old file back.
TEST(InterruptedSave, ACopyLeftBySomeoneElseIsNotBelieved) {
    if (::geteuid() != 0) GTEST_SKIP() << "only the superuser can give a file to another user";
    if (!StraceWorks()) GTEST_SKIP() << "strace cannot trace a program here";
    TempDir dir("ze_crash_");
    const std::string folder = dir / "shared/";
    const std::string path = folder + "ZE_Dadadi.xml";
    const std::string journal = folder + ".ZE_Dadadi.xml.save-journal";
    ASSERT_TRUE(platform::CreateDir(folder));
    ASSERT_EQ(::chmod(folder.c_str(), 01777), 0);
    const std::string oldFile = xmltest::SaveVariant(1)->SaveToString();
    const std::string newFile = xmltest::SaveVariant(2)->SaveToString();
    ASSERT_TRUE(platform::WriteWholeFile(path, oldFile));
    ASSERT_EQ(::link(path.c_str(), (dir / "second.xml").c_str()), 0);  // written in place
    testsupport::EnvScope env;
    env.Set("XDG_STATE_HOME", (dir / "state").c_str());

    // The save is killed at its first write into the file, when the copy is whole.
    const std::string trace = dir / "trace";
    ASSERT_EQ(RunProgram({"strace", "-f", "-qq", "-o", trace, "-e", "trace=access,pwrite64", ZE_XML_SAVE_TOOL, "save",
                          path, "2"})
                  .status,
              0);
    int before = 0;
    for (const CallCount& c : CountCalls(RawBytes(trace)))
        if (c.call == "pwrite64") before = c.before;
    ASSERT_TRUE(Overwrite(path, oldFile));
    const Outcome killed = RunProgram({"strace", "-f", "-qq", "-o", "/dev/null", "-e",
                                       "inject=pwrite64:signal=KILL:when=" + std::to_string(before + 1),
                                       ZE_XML_SAVE_TOOL, "save", path, "2"});
    ASSERT_TRUE(killed.killed) << killed.out;
    ASSERT_TRUE(platform::FileExists(journal));
    // The file changes by other means; the copy, handed to another user, would take it back.
    ASSERT_TRUE(Overwrite(path, newFile));
    ASSERT_EQ(::chown(journal.c_str(), kNobody, kNobody), 0);
    EXPECT_EQ(RunProgram({ZE_XML_SAVE_TOOL, "load", path}).out, "2\n");
    EXPECT_TRUE(RawBytes(path) == newFile);
    EXPECT_TRUE(platform::FileExists(journal)) << "someone else's file is left alone";
    // The saver's own copy is believed.
    ASSERT_EQ(::chown(journal.c_str(), 0, 0), 0);
    EXPECT_EQ(RunProgram({ZE_XML_SAVE_TOOL, "load", path}).out, "1\n");
    EXPECT_TRUE(RawBytes(path) == oldFile);
    EXPECT_FALSE(platform::PathExists(journal));
}

INSTANTIATE_TEST_SUITE_P(All, InterruptedSave, ::testing::ValuesIn(kCrashCases),
                         [](const ::testing::TestParamInfo<CrashCase>& info) {
                             return std::string(info.param.kind == CrashCase::SecondName       ? "SecondName"
                                                : info.param.kind == CrashCase::ReadOnlyFolder ? "ReadOnlyFolder"
                                                                                               : "Replaced");
                         });

}  // namespace

#endif
