// Platform services: code page, clock, single-instance lock, files, dynamic libraries.
#include <gtest/gtest.h>

#include <errno.h>
#include <stdlib.h>
#ifndef _WIN32
#include <netinet/in.h>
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
#include "platform/display.h"
#include "platform/dynlib.h"
#include "platform/files.h"
#include "platform/instance.h"
#include "platform/paths.h"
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

#ifdef _WIN32
// These cases test the POSIX implementations: fork, flock and the lock's private folder, display
// sockets, dlopen, FIFOs, mode bits and SIGPIPE. test_platform_win32.cpp has the Windows ones.
TEST(InstanceLock, SecondHolderSeesIt_AndDeathReleasesIt) { GTEST_SKIP() << "POSIX only: fork and flock"; }
TEST(LockDir, LockLiesInAPrivateFolderOrIsRefused) { GTEST_SKIP() << "POSIX only: folder modes and owners"; }
TEST(Display, AvailableOnlyWhenItAnswers) { GTEST_SKIP() << "POSIX only: X and Wayland sockets"; }
TEST(DynLib, ErrorCodes) { GTEST_SKIP() << "POSIX only: dlopen's errors"; }
TEST(DynLib, Reason) { GTEST_SKIP() << "POSIX only: dlopen's words, FIFOs"; }
TEST(Files, FolderWritable) { GTEST_SKIP() << "POSIX only: mode bits"; }
TEST(Files, AWriteIntoAPipeWithoutReaderFailsInsteadOfEndingTheProcess) { GTEST_SKIP() << "POSIX only: SIGPIPE"; }
#else
TEST(InstanceLock, SecondHolderSeesIt_AndDeathReleasesIt) {
    testsupport::TempDir tmp;
    ::setenv("XDG_RUNTIME_DIR", tmp.path().c_str(), 1);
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
    ::unsetenv("XDG_RUNTIME_DIR");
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

// Where the lock goes, or that it is refused, in what a shared machine may have lying about.
// Each case arranges the folder `root` (with tmp/ as TMPDIR) and says what XDG_RUNTIME_DIR is.
struct LockDirCase {
    const char* what;
    bool needsRoot;  // makes something owned by another user
    std::function<std::optional<std::string>(const std::string& root, const std::string& fallback)> arrange;
    const char* lockDir;  // below root, or nullptr when the lock must be refused
};

std::string MakeDir(const std::string& path, mode_t mode) {
    ::mkdir(path.c_str(), 0700);
    ::chmod(path.c_str(), mode);
    return path;
}

const LockDirCase kLockDirCases[] = {
    {"no XDG_RUNTIME_DIR", false, [](auto&, auto&) { return std::nullopt; }, "FALLBACK"},
    {"usable XDG_RUNTIME_DIR", false, [](auto& root, auto&) { return MakeDir(root + "xdg", 0700); }, "xdg"},
    {"group-writable XDG_RUNTIME_DIR", false, [](auto& root, auto&) { return MakeDir(root + "xdg", 0770); },
     "FALLBACK"},
    {"XDG_RUNTIME_DIR is a file", false,
     [](auto& root, auto&) {
         platform::WriteWholeFile(root + "xdg", "x");
         return root + "xdg";
     },
     "FALLBACK"},
    {"XDG_RUNTIME_DIR of another user", true,
     [](auto& root, auto&) {
         MakeDir(root + "xdg", 0700);
         EXPECT_EQ(::chown((root + "xdg").c_str(), kNobody, kNobody), 0);
         return root + "xdg";
     },
     "FALLBACK"},
    {"per-user folder left open to others", false,
     [](auto&, auto& fallback) {
         MakeDir(fallback, 0755);
         return std::nullopt;
     },
     nullptr},
    {"per-user folder is a planted symlink", false,
     [](auto& root, auto& fallback) {
         MakeDir(root + "elsewhere", 0700);
         EXPECT_EQ(::symlink((root + "elsewhere").c_str(), fallback.c_str()), 0);
         return std::nullopt;
     },
     nullptr},
    {"per-user folder of another user", true,
     [](auto&, auto& fallback) {
         MakeDir(fallback, 0700);
         EXPECT_EQ(::chown(fallback.c_str(), kNobody, kNobody), 0);
         return std::nullopt;
     },
     nullptr},
    {"lock file is a planted symlink", false,
     [](auto& root, auto& fallback) {
         MakeDir(fallback, 0700);
         EXPECT_EQ(::symlink((root + "target").c_str(), (fallback + "/ZE_LockTest.lock").c_str()), 0);
         return std::nullopt;
     },
     nullptr},
};

void PrintTo(const LockDirCase& c, std::ostream* os) { *os << c.what; }

class LockDirTable : public ::testing::TestWithParam<LockDirCase> {};

TEST_P(LockDirTable, LockLiesInAPrivateFolderOrIsRefused) {
    const LockDirCase& c = GetParam();
    if (c.needsRoot && ::geteuid() != 0) GTEST_SKIP() << "only root can make a folder of another user";
    testsupport::TempDir root;
    const std::string tmp = MakeDir(root / "tmp", 01777);
    const std::string fallback = tmp + "/ZE_LockTest-" + std::to_string(::geteuid());
    EnvGuard env;
    env.Set("TMPDIR", tmp);
    env.Set("XDG_RUNTIME_DIR", c.arrange(root.path(), fallback));

    platform::InstanceLock lock;
    const platform::InstanceLock::Result result = lock.Acquire("ZE_LockTest");
    if (!c.lockDir) {
        // Refused, and never taken for another running instance.
        EXPECT_EQ(result, platform::InstanceLock::Result::Failed) << c.what;
        EXPECT_FALSE(lock.Error().empty()) << c.what;
        EXPECT_FALSE(platform::PathExists(root / "target")) << c.what;
        EXPECT_FALSE(platform::PathExists(root / "elsewhere/ZE_LockTest.lock")) << c.what;
        return;
    }
    ASSERT_EQ(result, platform::InstanceLock::Result::Acquired) << c.what;
    const std::string dir = std::string(c.lockDir) == "FALLBACK" ? fallback : root / c.lockDir;
    struct stat st {};
    ASSERT_EQ(::lstat(dir.c_str(), &st), 0) << c.what;
    EXPECT_TRUE(S_ISDIR(st.st_mode)) << c.what;
    EXPECT_EQ(st.st_mode & 07777, 0700u) << c.what;
    EXPECT_EQ(st.st_uid, ::geteuid()) << c.what;
    ASSERT_EQ(::lstat((dir + "/ZE_LockTest.lock").c_str(), &st), 0) << c.what;
    EXPECT_TRUE(S_ISREG(st.st_mode)) << c.what;
}

INSTANTIATE_TEST_SUITE_P(All, LockDirTable, ::testing::ValuesIn(kLockDirCases),
                         [](const ::testing::TestParamInfo<LockDirCase>& info) { return "case" + std::to_string(info.index); });

// A TCP listener on 127.0.0.1 that takes connections and hangs up at once, as a port that
// answers but holds no X server does.
class HangUpListener {
public:
    HangUpListener() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), len) != 0 || ::listen(fd_, 4) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
            return;
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread([this] {
            while (!stop_) {
                int c = ::accept(fd_, nullptr, nullptr);
                if (c >= 0) ::close(c);
            }
        });
    }
    ~HangUpListener() {
        stop_ = true;
        ::shutdown(fd_, SHUT_RDWR);
        if (thread_.joinable()) thread_.join();
        ::close(fd_);
    }
    // The X display number whose TCP port (6000 + n) this is.
    int DisplayNumber() const { return port_ - 6000; }

private:
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// A local port that nothing listens on, as a display number.
int SilentDisplayNumber() {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), len);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port) - 6000;
}

// Whether a window system can be reached, for what the environment may name. "@HANGUP" and
// "@SILENT" in DISPLAY stand for the number of a port that hangs up and of one that is closed.
struct DisplayCase {
    const char* qpa;
    const char* display;
    const char* wayland;
    const char* session;
    bool available;
};

void PrintTo(const DisplayCase& c, std::ostream* os) {
    *os << "QT_QPA_PLATFORM=" << (c.qpa ? c.qpa : "-") << " DISPLAY=" << (c.display ? c.display : "-")
        << " WAYLAND_DISPLAY=" << (c.wayland ? c.wayland : "-") << " XDG_SESSION_TYPE=" << (c.session ? c.session : "-");
}

class DisplayTable : public ::testing::TestWithParam<DisplayCase> {};

TEST_P(DisplayTable, AvailableOnlyWhenItAnswers) {
    const DisplayCase& c = GetParam();
    testsupport::TempDir runtime;  // holds no Wayland socket
    HangUpListener hangUp;
    std::string display = c.display ? c.display : "";
    if (auto p = display.find("@HANGUP"); p != std::string::npos)
        display.replace(p, 7, std::to_string(hangUp.DisplayNumber()));
    if (auto p = display.find("@SILENT"); p != std::string::npos)
        display.replace(p, 7, std::to_string(SilentDisplayNumber()));
    EnvGuard env;
    env.Set("QT_QPA_PLATFORM", c.qpa ? std::optional<std::string>(c.qpa) : std::nullopt);
    env.Set("DISPLAY", c.display ? std::optional<std::string>(display) : std::nullopt);
    env.Set("WAYLAND_DISPLAY", c.wayland ? std::optional<std::string>(c.wayland) : std::nullopt);
    env.Set("XDG_SESSION_TYPE", c.session ? std::optional<std::string>(c.session) : std::nullopt);
    env.Set("XDG_RUNTIME_DIR", runtime.path());
    std::string why;
    EXPECT_EQ(platform::DisplayAvailable(&why), c.available);
    if (!c.available) {
        EXPECT_FALSE(why.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    All, DisplayTable,
    ::testing::Values(DisplayCase{nullptr, nullptr, nullptr, nullptr, false},
                      DisplayCase{nullptr, "127.0.0.1:@SILENT", nullptr, nullptr, false},
                      DisplayCase{nullptr, "127.0.0.1:@HANGUP.0", nullptr, nullptr, false},
                      DisplayCase{nullptr, "not a display", nullptr, nullptr, false},
                      DisplayCase{"xcb", nullptr, nullptr, nullptr, false},
                      DisplayCase{"xcb", "127.0.0.1:@HANGUP", nullptr, nullptr, false},
                      DisplayCase{"wayland", nullptr, "wayland-7", nullptr, false},
                      DisplayCase{nullptr, nullptr, "wayland-7", "wayland", false},
                      DisplayCase{"no-such-platform", nullptr, nullptr, nullptr, false},
                      DisplayCase{"offscreen", nullptr, nullptr, nullptr, true},
                      DisplayCase{"minimal:enable_fonts", nullptr, nullptr, nullptr, true},
                      DisplayCase{"wayland;offscreen", nullptr, nullptr, nullptr, true}),
    [](const ::testing::TestParamInfo<DisplayCase>& info) { return "case" + std::to_string(info.index); });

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

TEST(Files, AWriteIntoAPipeWithoutReaderFailsInsteadOfEndingTheProcess) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        platform::IgnoreBrokenPipes();
        int fds[2];
        if (::pipe(fds) != 0) ::_exit(2);
        ::close(fds[0]);
        const bool failed = ::write(fds[1], "x", 1) == -1 && errno == EPIPE;
        ::_exit(failed ? 0 : 1);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    EXPECT_FALSE(WIFSIGNALED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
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
        ASSERT_TRUE(platform::OpenForAppending(path, file));
        ASSERT_TRUE(file.IsOpen());
        EXPECT_EQ(file.size, 0);
        EXPECT_TRUE(platform::AppendWhole(file, "one\r\n"));
        EXPECT_EQ(file.size, 5);
        ASSERT_TRUE(c.change(path, tmp.path()));
        EXPECT_EQ(platform::PathNamesFile(path, file), c.stillNamed);
        if (c.stillNamed) EXPECT_EQ(file.size, platform::FileSize(path));
        platform::CloseAppended(file);
        EXPECT_FALSE(file.IsOpen());
    }
    // Only a regular file is kept open.
    testsupport::TempDir tmp;
    platform::AppendFile file;
    EXPECT_FALSE(platform::OpenForAppending(tmp.path(), file));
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
