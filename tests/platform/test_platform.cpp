// Platform services: code page, clock, single-instance lock, files, dynamic libraries.
#include <gtest/gtest.h>

#include <errno.h>
#include <stdlib.h>
#ifndef _WIN32
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <thread>

#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/dynlib.h"
#include "platform/files.h"
#include "platform/instance.h"
#include "platform/paths.h"
#ifndef _WIN32
#include "platform/posix/runtime_dir.h"
#endif
#include "test_support.h"

namespace {

const std::u16string kTexts[] = {u"Программа 'ZE_DaDadi' уже запущенна!", u"Сообщения программы",
                                 u"Инициализация управления роботом", u"Ёё ascii 123"};

// Restores the environment's code page when a test changes it.
struct CodePageGuard {
    ~CodePageGuard() {
        ::unsetenv("LC_ALL");
        platform::ResetAnsiCodePage();
    }
};

TEST(CodePage, Utf8RoundTrip) {
    CodePageGuard g;
    ASSERT_TRUE(platform::SetAnsiCodePage("UTF-8"));
    for (const auto& t : kTexts) {
        std::string a = platform::ToAnsi(t);
        EXPECT_EQ(a, testsupport::U8(t));
        EXPECT_EQ(platform::FromAnsi(a), t);
    }
    // Unpaired surrogates and broken UTF-8 become replacement characters, nothing is overrun.
    EXPECT_EQ(platform::ToAnsi(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
    EXPECT_EQ(platform::FromAnsi("a\xC3"), u"a\uFFFD");
    EXPECT_EQ(platform::FromAnsi("\xF0\x9F\x98\x80"), u"\U0001F600");
}

TEST(CodePage, AsciiLocaleFallsBackToUtf8) {
#ifdef _WIN32
    GTEST_SKIP() << "POSIX only: the code page comes from the C locale there, from the system on Windows";
#endif
    CodePageGuard g;
    ::setenv("LC_ALL", "C", 1);
    platform::ResetAnsiCodePage();
    EXPECT_EQ(platform::AnsiCodePage(), "UTF-8");
    for (const auto& t : kTexts) EXPECT_EQ(platform::FromAnsi(platform::ToAnsi(t)), t);
    EXPECT_EQ(platform::ToAnsi(kTexts[0]).find('?'), std::string::npos);
}

TEST(CodePage, Cp1251) {
    CodePageGuard g;
    ASSERT_TRUE(platform::SetAnsiCodePage("CP1251"));
    for (const auto& t : kTexts) {
        std::string a = platform::ToAnsi(t);
        EXPECT_EQ(a.size(), t.size());  // one byte a character
        EXPECT_EQ(platform::FromAnsi(a), t);
    }
    EXPECT_EQ(platform::ToAnsi(u"я"), "\xFF");
    EXPECT_EQ(platform::ToAnsi(u"a\u4E2Db"), "a?b");  // not in the page
    EXPECT_FALSE(platform::SetAnsiCodePage("NO-SUCH-CODESET"));
    EXPECT_EQ(platform::AnsiCodePage(), "CP1251");
}

TEST(CodePage, Cp1251LocaleFromEnvironment) {
#ifdef _WIN32
    GTEST_SKIP() << "POSIX only: the code page comes from the C locale there, from the system on Windows";
#endif
    CodePageGuard g;
    ::setenv("LC_ALL", "ru_RU.CP1251", 1);
    platform::ResetAnsiCodePage();
    if (platform::AnsiCodePage() == "UTF-8") GTEST_SKIP() << "no ru_RU.CP1251 locale on this machine";
    EXPECT_EQ(platform::AnsiCodePage(), "CP1251");
    EXPECT_EQ(platform::ToAnsi(u"Ж"), "\xC6");
}

TEST(Clock, DateTimeNumber) {
    platform::LocalDateTime t{1899, 12, 30, 0, 0, 0, 0};
    EXPECT_DOUBLE_EQ(platform::ToDateTimeNumber(t), 0.0);
    t = {2000, 1, 1, 12, 0, 0, 0};
    EXPECT_DOUBLE_EQ(platform::ToDateTimeNumber(t), 36526.5);
    auto back = platform::FromDateTimeNumber(36526.5);
    EXPECT_EQ(back.year, 2000);
    EXPECT_EQ(back.day, 1);
    EXPECT_EQ(back.hour, 12);
    auto now = platform::NowLocal();
    EXPECT_GE(now.year, 2024);
    EXPECT_LT(now.millisecond, 1000);
}

#ifndef _WIN32
// The local time a line is stamped with is the C library's breakdown of the clock's second, also
// when many threads ask at once and the kept breakdown of the last second is being replaced.
TEST(Clock, NowLocalIsTheLibrarysBreakdownFromAnyThread) {
    auto breakdown = [](time_t second) {
        struct tm t {};
        localtime_r(&second, &t);
        return platform::LocalDateTime{t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, 0};
    };
    auto same = [](platform::LocalDateTime a, const platform::LocalDateTime& b) {
        return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour &&
               a.minute == b.minute && a.second == b.second;
    };
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int k = 0; k < 4; ++k)
        threads.emplace_back([&] {
            const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
            while (std::chrono::steady_clock::now() < end) {
                // The clock NowLocal reads (time() reads a coarser one that lags behind it).
                auto clockSecond = [] {
                    struct timespec ts {};
                    ::clock_gettime(CLOCK_REALTIME, &ts);
                    return ts.tv_sec;
                };
                const time_t before = clockSecond();
                const platform::LocalDateTime now = platform::NowLocal();
                const time_t after = clockSecond();
                bool found = false;
                for (time_t s = before; s <= after && !found; ++s) found = same(now, breakdown(s));
                if (!found || now.millisecond < 0 || now.millisecond > 999) ++wrong;
            }
        });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(wrong.load(), 0);
}
#endif

// An install's parts are found from where the executable is, under any prefix: the same place
// relative to each prefix, written without "..".
TEST(Paths, InstalledPartsFollowTheExecutable) {
    struct Case {
        std::string prefix;
    } const cases[] = {{"/usr/"}, {"/opt/ze/"}, {"/home/u/.local/"}, {"/"}};
    std::string first;
    for (const Case& c : cases) {
        platform::SetExePathForTesting(testsupport::Native(c.prefix + "bin/ZE_Dadadi"));
        const std::string parts = platform::InstalledPartsDir();
#ifdef _WIN32
        EXPECT_EQ(parts, platform::ExeDir()) << c.prefix;
#else
        ASSERT_TRUE(parts.starts_with(c.prefix)) << parts;
        const std::string below = parts.substr(c.prefix.size());
        EXPECT_TRUE(below.starts_with("lib/") && below.ends_with("/ze-dadadi/")) << parts;
        EXPECT_EQ(below.find(".."), std::string::npos) << parts;
        EXPECT_EQ(below.find("//"), std::string::npos) << parts;
        if (first.empty()) first = below;
        EXPECT_EQ(below, first) << c.prefix;
#endif
    }
    platform::SetExePathForTesting("");
}

#ifdef _WIN32
// These cases test the POSIX implementations: fork, flock and the lock's private folder,
// dlopen, FIFOs, mode bits and SIGPIPE. test_platform_win32.cpp has the Windows ones.
TEST(InstanceLock, SecondHolderSeesIt_AndDeathReleasesIt) { GTEST_SKIP() << "POSIX only: fork and flock"; }
TEST(LockDir, LockLiesInAPrivateFolderOrIsRefused) { GTEST_SKIP() << "POSIX only: folder modes and owners"; }
TEST(LockDir, ANamedFolderIsTakenOnlyWhenPrivate) { GTEST_SKIP() << "POSIX only: folder modes"; }
TEST(LockDir, EveryStartOfAUserFindsTheSameLockWhateverItsEnvironment) { GTEST_SKIP() << "POSIX only: users"; }
TEST(DynLib, ErrorCodes) { GTEST_SKIP() << "POSIX only: dlopen's errors"; }
TEST(DynLib, Reason) { GTEST_SKIP() << "POSIX only: dlopen's words, FIFOs"; }
TEST(Files, FolderWritable) { GTEST_SKIP() << "POSIX only: mode bits"; }
TEST(Files, AFailedWriteFailsInsteadOfEndingTheProcess) { GTEST_SKIP() << "POSIX only: SIGPIPE, SIGXFSZ"; }
#else
TEST(InstanceLock, SecondHolderSeesIt_AndDeathReleasesIt) {
    testsupport::TempDir tmp;
    ::setenv(platform::RuntimeDirEnvironmentName, tmp.path().c_str(), 1);
    const std::string name = "ZE_Test_" + std::to_string(::getpid());
    // A child takes the lock and dies without releasing it.
    pid_t child = ::fork();
    if (child == 0) {
        platform::InstanceLock l;
        ::_exit(l.Acquire(name) == platform::InstanceLock::Result::Acquired ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_EQ(WEXITSTATUS(status), 0);
    platform::InstanceLock first;
    EXPECT_EQ(first.Acquire(name), platform::InstanceLock::Result::Acquired);
    child = ::fork();
    if (child == 0) {
        platform::InstanceLock l;
        ::_exit(l.Acquire(name) == platform::InstanceLock::Result::AlreadyExists ? 0 : 1);
    }
    ::waitpid(child, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    first.Release();
    ::unsetenv(platform::RuntimeDirEnvironmentName);
}

// Sets environment variables for one test and puts back what was there before.
class EnvGuard {
public:
    void Set(const char* name, const std::optional<std::string>& value) {
        if (!saved_.count(name)) {
            const char* old = ::getenv(name);
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    ~EnvGuard() {
        for (const auto& [name, value] : saved_) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }

private:
    std::map<std::string, std::optional<std::string>> saved_;
};

constexpr uid_t kNobody = 65534;

std::string MakeDir(const std::string& path, mode_t mode) {
    ::mkdir(path.c_str(), 0700);
    ::chmod(path.c_str(), mode);
    return path;
}

// Where the lock's folder is, or that it is refused, in what a shared machine may have lying
// about. Each case arranges the folder `root`, whose run/ stands for /run/user and tmp/ for /tmp;
// `runtime` is the user's run-time folder there, `fallback` the per-user folder in tmp/.
struct LockDirCase {
    const char* what;
    bool needsRoot;  // makes something owned by another user
    std::function<void(const std::string& root, const std::string& runtime, const std::string& fallback)> arrange;
    const char* lockDir;  // "RUNTIME", "FALLBACK", or nullptr when the folder must be refused
};

const LockDirCase kLockDirCases[] = {
    {"no run-time folder", false, [](auto&, auto&, auto&) {}, "FALLBACK"},
    // The per-user folder outlives the session's, so it comes first whenever it can be had.
    {"run-time folder closed to others", false, [](auto&, auto& runtime, auto&) { MakeDir(runtime, 0700); },
     "FALLBACK"},
    {"per-user folder planted by a symlink, run-time folder closed to others", false,
     [](auto& root, auto& runtime, auto& fallback) {
         MakeDir(runtime, 0700);
         MakeDir(root + "elsewhere", 0700);
         EXPECT_EQ(::symlink((root + "elsewhere").c_str(), fallback.c_str()), 0);
     },
     "RUNTIME"},
    {"run-time folder others can read", false, [](auto&, auto& runtime, auto&) { MakeDir(runtime, 0755); },
     "FALLBACK"},
    {"group-writable run-time folder", false, [](auto&, auto& runtime, auto&) { MakeDir(runtime, 0770); },
     "FALLBACK"},
    {"run-time folder is a file", false, [](auto&, auto& runtime, auto&) { platform::WriteWholeFile(runtime, "x"); },
     "FALLBACK"},
    {"run-time folder is a symlink", false,
     [](auto& root, auto& runtime, auto&) {
         MakeDir(root + "elsewhere", 0700);
         EXPECT_EQ(::symlink((root + "elsewhere").c_str(), runtime.c_str()), 0);
     },
     "FALLBACK"},
    {"run-time folder of another user", true,
     [](auto&, auto& runtime, auto&) {
         MakeDir(runtime, 0700);
         EXPECT_EQ(::chown(runtime.c_str(), kNobody, kNobody), 0);
     },
     "FALLBACK"},
    {"per-user folder left open to others", false, [](auto&, auto&, auto& fallback) { MakeDir(fallback, 0755); },
     nullptr},
    {"per-user folder is a planted symlink", false,
     [](auto& root, auto&, auto& fallback) {
         MakeDir(root + "elsewhere", 0700);
         EXPECT_EQ(::symlink((root + "elsewhere").c_str(), fallback.c_str()), 0);
     },
     nullptr},
    {"per-user folder of another user", true,
     [](auto&, auto&, auto& fallback) {
         MakeDir(fallback, 0700);
         EXPECT_EQ(::chown(fallback.c_str(), kNobody, kNobody), 0);
     },
     nullptr},
};

void PrintTo(const LockDirCase& c, std::ostream* os) { *os << c.what; }

class LockDirTable : public ::testing::TestWithParam<LockDirCase> {};

TEST_P(LockDirTable, LockLiesInAPrivateFolderOrIsRefused) {
    const LockDirCase& c = GetParam();
    if (c.needsRoot && ::geteuid() != 0) GTEST_SKIP() << "only root can make a folder of another user";
    testsupport::TempDir root;
    MakeDir(root / "run", 0755);
    MakeDir(root / "tmp", 01777);
    const std::string runtime = root / "run/" + std::to_string(::geteuid());
    const std::string fallback = root / "tmp/ZE_LockTest-" + std::to_string(::geteuid());
    c.arrange(root.path(), runtime, fallback);

    std::string why;
    const std::string dir =
        platform::PrivateRuntimeDirIn("ZE_LockTest", root / "run", root / "tmp", ::geteuid(), &why);
    if (!c.lockDir) {
        // Refused, and nothing made where a planted link points.
        EXPECT_EQ(dir, "") << c.what;
        EXPECT_FALSE(why.empty()) << c.what;
        EXPECT_FALSE(platform::PathExists(root / "elsewhere/ZE_LockTest.lock")) << c.what;
        return;
    }
    ASSERT_EQ(dir, std::string(c.lockDir) == "RUNTIME" ? runtime : fallback) << c.what << ": " << why;
    struct stat st {};
    ASSERT_EQ(::lstat(dir.c_str(), &st), 0) << c.what;
    EXPECT_TRUE(S_ISDIR(st.st_mode)) << c.what;
    EXPECT_EQ(st.st_mode & 077, 0u) << c.what;
    EXPECT_EQ(st.st_uid, ::geteuid()) << c.what;
}

INSTANTIATE_TEST_SUITE_P(All, LockDirTable, ::testing::ValuesIn(kLockDirCases),
                         [](const ::testing::TestParamInfo<LockDirCase>& info) { return "case" + std::to_string(info.index); });

// The session's run-time folder comes with the first login and goes with the last; a start from
// cron or ssh before the login, or after the logout, must still see an instance started the other
// way, and the other way round.
TEST(LockDir, AStartSeesTheRunningInstanceWhetherTheSessionFolderCameOrWent) {
    for (const bool sessionAtFirst : {true, false}) {
        SCOPED_TRACE(sessionAtFirst ? "started in a session, then logged out" : "started before the login");
        testsupport::TempDir root;
        MakeDir(root / "run", 0755);
        MakeDir(root / "tmp", 01777);
        const std::string runtime = root / "run/" + std::to_string(::geteuid());
        auto dirs = [&] {
            std::string why;
            auto found = platform::PrivateRuntimeDirsIn("ZE_LockTest", root / "run", root / "tmp", ::geteuid(), &why);
            EXPECT_FALSE(found.empty()) << why;
            return found;
        };
        if (sessionAtFirst) MakeDir(runtime, 0700);
        platform::InstanceLock first;
        ASSERT_EQ(first.AcquireIn("ZE_LockTest", dirs()), platform::InstanceLock::Result::Acquired) << first.Error();
        if (sessionAtFirst)
            ASSERT_EQ(::rename(runtime.c_str(), (root / "gone").c_str()), 0);  // the folder goes, its lock file with it
        else
            MakeDir(runtime, 0700);
        platform::InstanceLock second;
        EXPECT_EQ(second.AcquireIn("ZE_LockTest", dirs()), platform::InstanceLock::Result::AlreadyExists);
        EXPECT_FALSE(second.Held());
        // Once the first has gone, the next start takes the lock.
        first.Release();
        EXPECT_EQ(second.AcquireIn("ZE_LockTest", dirs()), platform::InstanceLock::Result::Acquired) << second.Error();
    }
}

// A folder named for a separate instance is taken as it is, or refused: never one open to others,
// never a lock file that is a link.
TEST(LockDir, ANamedFolderIsTakenOnlyWhenPrivate) {
    struct Case {
        const char* what;
        std::function<std::string(const std::string& root)> arrange;  // gives the named folder
        bool acquired;
    } const cases[] = {
        {"closed to others", [](auto& root) { return MakeDir(root + "chosen", 0700); }, true},
        {"others can read it", [](auto& root) { return MakeDir(root + "chosen", 0755); }, false},
        {"a relative name", [](auto&) { return std::string("chosen"); }, false},
        {"the lock file is a planted symlink",
         [](auto& root) {
             MakeDir(root + "chosen", 0700);
             EXPECT_EQ(::symlink((root + "target").c_str(), (root + "chosen/ZE_LockTest.lock").c_str()), 0);
             return root + "chosen";
         },
         false},
    };
    for (const Case& c : cases) {
        testsupport::TempDir root;
        EnvGuard env;
        env.Set(platform::RuntimeDirEnvironmentName, c.arrange(root.path()));
        platform::InstanceLock lock;
        const platform::InstanceLock::Result result = lock.Acquire("ZE_LockTest");
        if (!c.acquired) {
            EXPECT_EQ(result, platform::InstanceLock::Result::Failed) << c.what;
            EXPECT_FALSE(lock.Error().empty()) << c.what;
            EXPECT_FALSE(platform::PathExists(root / "target")) << c.what;
            continue;
        }
        EXPECT_EQ(result, platform::InstanceLock::Result::Acquired) << c.what << ": " << lock.Error();
        struct stat st {};
        ASSERT_EQ(::lstat((root / "chosen/ZE_LockTest.lock").c_str(), &st), 0) << c.what;
        EXPECT_TRUE(S_ISREG(st.st_mode)) << c.what;
    }
}

// An ordinary user's starts from a login session, under su (which may keep another user's
// XDG_RUNTIME_DIR) and from cron (neither variable) all meet at one lock. Run as that user in a
// child, which reports what went wrong through a pipe.
TEST(LockDir, EveryStartOfAUserFindsTheSameLockWhateverItsEnvironment) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can start a child as another user";
    const std::string name = "ZE_LockEnvTest_" + std::to_string(::getpid());
    testsupport::TempDir home, otherUsers;  // the user's own, and a private folder of root's
    ASSERT_EQ(::chown(home.path().c_str(), kNobody, kNobody), 0);
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(report[0]);
        std::string out;
        auto say = [&](const std::string& text) { out += text + "\n"; };
        if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) say("cannot become the user");
        struct Start {
            const char* what;
            std::optional<std::string> runtime, tmp;  // XDG_RUNTIME_DIR, TMPDIR
        } const starts[] = {
            {"a login session", MakeDir(home / "run", 0700), MakeDir(home / "tmp", 0700)},
            {"su keeping another user's XDG_RUNTIME_DIR", otherUsers.path(), std::nullopt},
            {"cron", std::nullopt, std::nullopt},
        };
        auto setEnv = [](const Start& s) {
            for (auto [variable, value] : {std::pair{"XDG_RUNTIME_DIR", &s.runtime}, std::pair{"TMPDIR", &s.tmp}}) {
                if (*value)
                    ::setenv(variable, (*value)->c_str(), 1);
                else
                    ::unsetenv(variable);
            }
        };
        ::unsetenv(platform::RuntimeDirEnvironmentName);
        setEnv(starts[0]);
        const std::string first = platform::PrivateRuntimeDir(name);
        const std::string firstLine = first + "\n";  // the parent clears it up
        if (::write(report[1], firstLine.data(), firstLine.size()) < 0) ::_exit(2);
        platform::InstanceLock lock;
        if (lock.Acquire(name) != platform::InstanceLock::Result::Acquired) say("the first start: " + lock.Error());
        for (const Start& s : starts) {
            setEnv(s);
            if (const std::string dir = platform::PrivateRuntimeDir(name); dir != first)
                say(std::string(s.what) + ": folder " + dir + " instead of " + first);
            const pid_t start = ::fork();
            if (start == 0) {
                platform::InstanceLock second;
                ::_exit(second.Acquire(name) == platform::InstanceLock::Result::AlreadyExists ? 0 : 1);
            }
            int status = 0;
            ::waitpid(start, &status, 0);
            if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) say(std::string(s.what) + ": does not see the first");
        }
        ::_exit(::write(report[1], out.data(), out.size()) < 0 ? 2 : 0);
    }
    ::close(report[1]);
    std::string got;
    char buffer[512];
    for (ssize_t n; (n = ::read(report[0], buffer, sizeof buffer)) > 0;) got.append(buffer, static_cast<size_t>(n));
    ::close(report[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    const std::string first = got.substr(0, got.find('\n'));
    if (!first.empty()) {
        platform::RemoveFile(first + "/" + name + ".lock");
        if (first.ends_with("/" + name + "-" + std::to_string(kNobody))) ::rmdir(first.c_str());
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(got.substr(got.find('\n') + 1), "");
}

TEST(DynLib, ErrorCodes) {
    testsupport::TempDir tmp;
    int err = 0;
    EXPECT_EQ(platform::OpenLibrary(tmp / "missing.so", err), platform::InvalidLibrary);
    EXPECT_EQ(err, platform::ErrorFileNotFound);
    ASSERT_TRUE(platform::WriteWholeFile(tmp / "text.so", "not a library"));
    EXPECT_EQ(platform::OpenLibrary(tmp / "text.so", err), platform::InvalidLibrary);
    EXPECT_EQ(err, platform::ErrorBadFormat);
    EXPECT_EQ(platform::OpenLibrary("libno_such_library_here.so", err), platform::InvalidLibrary);
    EXPECT_EQ(err, platform::ErrorFileNotFound);
    platform::LibraryHandle libc = platform::OpenLibrary("libc.so.6", err);
    ASSERT_NE(libc, platform::InvalidLibrary);
    EXPECT_NE(platform::FindSymbol(libc, "strlen"), nullptr);
    EXPECT_EQ(platform::FindSymbol(libc, "no_such_symbol_xyz"), nullptr);
    EXPECT_TRUE(platform::CloseLibrary(libc));
}

// Why a load failed, in the system loader's words where it has some and in ours where the file
// never reached it.
TEST(DynLib, Reason) {
    testsupport::TempDir tmp;
    ASSERT_TRUE(platform::WriteWholeFile(tmp / "text.so", "not a library"));
    ASSERT_EQ(::mkfifo((tmp / "fifo.so").c_str(), 0600), 0);
    struct Case {
        std::string path;
        int error;
        std::string reasonHas;
    } const cases[] = {
        {tmp / "missing.so", platform::ErrorFileNotFound, tmp / "missing.so"},
        {tmp / "text.so", platform::ErrorBadFormat, tmp / "text.so"},
        {tmp / "fifo.so", platform::ErrorBadFormat, "not a regular file"},
        {"", platform::ErrorFileNotFound, "no file name"},
    };
    for (const Case& c : cases) {
        int err = 0;
        std::string reason = "left over";
        EXPECT_EQ(platform::OpenLibrary(c.path, err, &reason), platform::InvalidLibrary) << c.path;
        EXPECT_EQ(err, c.error) << c.path;
        EXPECT_NE(reason.find(c.reasonHas), std::string::npos) << c.path << ": " << reason;
    }
    int err = 0;
    std::string reason = "left over";
    platform::LibraryHandle libc = platform::OpenLibrary("libc.so.6", err, &reason);
    ASSERT_NE(libc, platform::InvalidLibrary);
    EXPECT_EQ(reason, "");
    platform::CloseLibrary(libc);
}

TEST(Files, FolderWritable) {
    testsupport::TempDir tmp;
    ASSERT_TRUE(platform::WriteWholeFile(tmp / "file", "x"));
    ASSERT_TRUE(platform::CreateDir(tmp / "ro"));
    ASSERT_EQ(::chmod((tmp / "ro").c_str(), 0555), 0);
    EXPECT_TRUE(platform::FolderWritable(tmp.path()));
    EXPECT_FALSE(platform::FolderWritable(tmp / "missing/"));
    EXPECT_FALSE(platform::FolderWritable(tmp / "file"));
    EXPECT_FALSE(platform::FolderWritable(""));
    // Read-only also for root, who passes every access check.
    EXPECT_FALSE(platform::FolderWritable(tmp / "ro/"));
    EXPECT_TRUE(testsupport::FolderEntries(tmp / "ro").empty()) << "nothing is made to find out";
    ::chmod((tmp / "ro").c_str(), 0755);
}

// Writes whose default is to end the process with a signal, each in a child that has done what
// the program does at start: the write fails with its error instead.
TEST(Files, AFailedWriteFailsInsteadOfEndingTheProcess) {
    struct Case {
        const char* name;
        int error;
        std::function<int()> writeOne;  // in the child: -1 and errno from the write that fails
    };
    testsupport::TempDir tmp;
    const std::string file = tmp / "limited";
    const Case cases[] = {
        {"into a pipe without a reader", EPIPE,
         [] {
             int fds[2];
             if (::pipe(fds) != 0) ::_exit(2);
             ::close(fds[0]);
             return static_cast<int>(::write(fds[1], "x", 1));
         }},
        {"into a file past the file-size limit", EFBIG,
         [&file] {
             const struct rlimit limit {1, RLIM_INFINITY};
             const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
             if (fd < 0 || ::setrlimit(RLIMIT_FSIZE, &limit) != 0 || ::write(fd, "x", 1) != 1) ::_exit(2);
             return static_cast<int>(::write(fd, "y", 1));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            platform::IgnoreWriteSignals();
            const bool failed = c.writeOne() == -1 && errno == c.error;
            ::_exit(failed ? 0 : 1);
        }
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        EXPECT_FALSE(WIFSIGNALED(status)) << "ended by signal " << WTERMSIG(status);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
}

#endif

// The file a writer keeps open, and one look at its name telling whether that still leads to it.
TEST(Files, AppendFileAndWhatItsNameLeadsTo) {
    struct Case {
        const char* name;
        std::function<bool(const std::string& path, const std::string& dir)> change;
        bool stillNamed;
    };
    const Case cases[] = {
        {"nothing", [](const std::string&, const std::string&) { return true; }, true},
        {"someone else appended", [](const std::string& p, const std::string&) { return platform::AppendToFile(p, "x"); },
         true},
        {"moved away", [](const std::string& p, const std::string& d) { return platform::RenameFile(p, d + "moved"); },
         false},
#ifndef _WIN32
        // Windows keeps the name of a deleted file that is still open until it is closed, and
        // wine neither says that it is about to go nor lets another file take its name meanwhile.
        {"deleted", [](const std::string& p, const std::string&) { return platform::RemoveFile(p); }, false},
        {"replaced by another file",
         [](const std::string& p, const std::string& d) {
             return platform::WriteWholeFile(d + "other", "one\r\ntwo\r\n") && platform::RenameFile(d + "other", p);
         },
         false},
        {"replaced by a folder",
         [](const std::string& p, const std::string&) { return platform::RemoveFile(p) && platform::CreateDir(p); },
         false},
#endif
        {"cut",
         [](const std::string& p, const std::string&) {
             std::error_code ec;
             std::filesystem::resize_file(p, 2, ec);
             return !ec;
         },
         false},
        {"made read-only",
         [](const std::string& p, const std::string&) {
             using std::filesystem::perms;
             std::error_code ec;
             std::filesystem::permissions(p, perms::owner_read | perms::group_read | perms::others_read, ec);
             return !ec;
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir tmp;
        const std::string path = tmp / "kept.log";
        platform::AppendFile file;
        EXPECT_FALSE(platform::PathNamesFile(path, file)) << "a closed file";
        ASSERT_EQ(platform::OpenForAppending(path, file), platform::AppendOpen::Opened);
        ASSERT_TRUE(file.IsOpen());
        EXPECT_EQ(file.size, 0);
        EXPECT_TRUE(platform::AppendWhole(file, "one\r\n"));
        EXPECT_EQ(file.size, 5);
        ASSERT_TRUE(c.change(path, tmp.path()));
        EXPECT_EQ(platform::PathNamesFile(path, file), c.stillNamed);
        if (c.stillNamed) {
            EXPECT_EQ(file.size, platform::FileSize(path));
        }
        platform::CloseAppended(file);
        EXPECT_FALSE(file.IsOpen());
    }
    // Only a regular file is kept open.
    testsupport::TempDir tmp;
    platform::AppendFile file;
    EXPECT_EQ(platform::OpenForAppending(tmp.path(), file), platform::AppendOpen::Failed);
    EXPECT_FALSE(file.IsOpen());
}

TEST(Files, AppendSizeRenameCopy) {
    testsupport::TempDir tmp;
    const std::string f = tmp / "a.log";
    EXPECT_EQ(platform::FileSize(f), -1);
    EXPECT_TRUE(platform::AppendToFile(f, "one\r\n"));
    EXPECT_TRUE(platform::AppendToFile(f, "two\r\n"));
    EXPECT_EQ(platform::FileSize(f), 10);
    EXPECT_TRUE(platform::CopyFileBytes(f, tmp / "b"));
    EXPECT_EQ(testsupport::ReadFile(tmp / "b"), "one\r\ntwo\r\n");
    EXPECT_TRUE(platform::RenameFile(tmp / "b", tmp / "c"));
    EXPECT_FALSE(platform::FileExists(tmp / "b"));
    EXPECT_TRUE(platform::FileExists(tmp / "c"));
    EXPECT_FALSE(platform::AppendToFile(tmp / "nodir/x", "y"));
    EXPECT_FALSE(platform::AppendToFile(tmp.path(), "y"));  // a folder
    EXPECT_EQ(platform::ExtractFilePath("/a/b/c.log"), "/a/b/");
    EXPECT_EQ(platform::ExtractFileName("/a/b/c.log"), "c.log");
    EXPECT_EQ(platform::ExtractFilePath("c.log"), "");
    EXPECT_FALSE(platform::ExePath().empty());
    EXPECT_EQ(platform::ExeDir().back(), platform::PathDelim);
}

}  // namespace
