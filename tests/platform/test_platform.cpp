// Platform services: code page, clock, single-instance lock, files, dynamic libraries.
#include <gtest/gtest.h>

#include <errno.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/clock.h"
#include "platform/codepage.h"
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

TEST(DynLib, ErrorCodes) {
    testsupport::TempDir tmp;
    int err = 0;
    EXPECT_EQ(platform::LoadLibrary(tmp / "missing.so", err), platform::InvalidLibrary);
    EXPECT_EQ(err, platform::ErrorFileNotFound);
    ASSERT_TRUE(platform::WriteWholeFile(tmp / "text.so", "not a library"));
    EXPECT_EQ(platform::LoadLibrary(tmp / "text.so", err), platform::InvalidLibrary);
    EXPECT_EQ(err, platform::ErrorBadFormat);
    EXPECT_EQ(platform::LoadLibrary("libno_such_library_here.so", err), platform::InvalidLibrary);
    EXPECT_EQ(err, platform::ErrorFileNotFound);
    platform::LibraryHandle libc = platform::LoadLibrary("libc.so.6", err);
    ASSERT_NE(libc, platform::InvalidLibrary);
    EXPECT_NE(platform::GetProcAddress(libc, "strlen"), nullptr);
    EXPECT_EQ(platform::GetProcAddress(libc, "no_such_symbol_xyz"), nullptr);
    EXPECT_TRUE(platform::FreeLibrary(libc));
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
    EXPECT_EQ(platform::ExeDir().back(), '/');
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

}  // namespace
