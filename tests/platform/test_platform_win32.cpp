// The Windows implementations where they differ from the POSIX ones: the named mutex, the
// loader's error codes, conversions in code page 1251 and the page chosen from the system's,
// paths that page cannot spell, standard output on a console and in a file, a read-only file,
// and a log that another process renames or deletes between two lines.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <string>

#include "platform/codepage.h"
#include "platform/dynlib.h"
#include "platform/files.h"
#include "platform/msgbox.h"
#include "platform/instance.h"
#include "platform/paths.h"
#include "test_support.h"

namespace {

std::string UniqueName(const char* what) { return std::string("ZE_Test_") + what + "_" + std::to_string(::GetCurrentProcessId()); }

TEST(Win32InstanceLock, ASecondHolderIsRefusedUntilTheFirstReleases) {
    const std::string name = UniqueName("mutex");
    platform::InstanceLock first, second;
    ASSERT_EQ(first.Acquire(name), platform::InstanceLock::Result::Acquired);
    EXPECT_TRUE(first.Held());
    EXPECT_EQ(second.Acquire(name), platform::InstanceLock::Result::AlreadyExists);
    EXPECT_FALSE(second.Held());
    EXPECT_EQ(second.Error(), "");
    first.Release();
    EXPECT_EQ(second.Acquire(name), platform::InstanceLock::Result::Acquired);
}

// The mutex lives in the session's namespace under the program's name, as other programs of the
// system look for it.
TEST(Win32InstanceLock, TheMutexIsNamedInTheSessionNamespace) {
    const std::string name = UniqueName("named");
    platform::InstanceLock lock;
    ASSERT_EQ(lock.Acquire(name), platform::InstanceLock::Result::Acquired);
    const std::wstring full = L"Local\\" + std::wstring(name.begin(), name.end());
    HANDLE seen = ::OpenMutexW(SYNCHRONIZE, FALSE, full.c_str());
    EXPECT_NE(seen, nullptr);
    if (seen) ::CloseHandle(seen);
}

std::string ControllerDll() {
    const char* build = std::getenv("ZE_BUILD_DIR");
    return std::string(build ? build : ".") + "/bin/Controller.dll";
}

// The loader's own codes: a missing module, a file that is no module, a missing file by bare name.
TEST(Win32DynLib, ErrorCodesAreTheSystemsOwn) {
    testsupport::TempDir tmp;
    ASSERT_TRUE(platform::WriteWholeFile(tmp / "text.dll", "not a library"));
    struct Case {
        std::string path;
        int error;
    } const cases[] = {
        {tmp / "missing.dll", platform::ErrorModuleNotFound},
        {tmp / "text.dll", platform::ErrorBadFormat},
        {"ze_no_such_library_here.dll", platform::ErrorModuleNotFound},
        {"", platform::ErrorFileNotFound},
    };
    for (const Case& c : cases) {
        int err = 0;
        std::string reason;
        EXPECT_EQ(platform::OpenLibrary(c.path, err, &reason), platform::InvalidLibrary) << c.path;
        EXPECT_EQ(err, c.error) << c.path;
        EXPECT_FALSE(reason.empty()) << c.path;
    }
    EXPECT_EQ(platform::ErrorModuleNotFound, ERROR_MOD_NOT_FOUND);
    EXPECT_EQ(platform::ErrorBadFormat, ERROR_BAD_EXE_FORMAT);
}

TEST(Win32DynLib, TheControllerDllExportsItsEntryPointsByPlainName) {
    int err = -1;
    std::string reason = "left over";
    platform::LibraryHandle lib = platform::OpenLibrary(ControllerDll(), err, &reason);
    ASSERT_NE(lib, platform::InvalidLibrary) << reason;
    EXPECT_EQ(err, 0);
    EXPECT_EQ(reason, "");
    for (const char* name : {"robot_die", "robot_run", "camera_get_image", "emitter_set_chanel"})
        EXPECT_NE(platform::FindSymbol(lib, name), nullptr) << name;
    EXPECT_EQ(platform::FindSymbol(lib, "robot_run@8"), nullptr);
    EXPECT_TRUE(platform::CloseLibrary(lib));
    EXPECT_FALSE(platform::CloseLibrary(platform::InvalidLibrary));
}

struct CodePageGuard {
    ~CodePageGuard() { platform::ResetAnsiCodePage(); }
};

// The program's Russian texts in code page 1251, byte for byte, and back.
TEST(Win32CodePage, RussianTextsIn1251) {
    CodePageGuard g;
    ASSERT_TRUE(platform::SetAnsiCodePage("CP1251"));
    EXPECT_EQ(platform::AnsiCodePage(), "CP1251");
    struct Case {
        std::u16string text;
        std::string bytes;
    } const cases[] = {
        {u"Программа 'ZE_DaDadi' уже запущенна!",
         "\xCF\xF0\xEE\xE3\xF0\xE0\xEC\xEC\xE0 'ZE_DaDadi' \xF3\xE6\xE5 \xE7\xE0\xEF\xF3\xF9\xE5\xED\xED\xE0!"},
        {u"Тест работы программы", "\xD2\xE5\xF1\xF2 \xF0\xE0\xE1\xEE\xF2\xFB \xEF\xF0\xEE\xE3\xF0\xE0\xEC\xEC\xFB"},
        {u"Ёё№", "\xA8\xB8\xB9"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::ToAnsi(c.text), c.bytes);
        EXPECT_EQ(platform::FromAnsi(c.bytes), c.text);
    }
    // What the page lacks: "?" one way, the replacement character the other (0x98 is unassigned).
    EXPECT_EQ(platform::ToAnsi(u"a\u4E2Db"), "a?b");
    EXPECT_EQ(platform::FromAnsi("a\x98" "b"), u"a\uFFFDb");
    // Names as wine and Windows spell them.
    EXPECT_TRUE(platform::SetAnsiCodePage("windows-1251"));
    EXPECT_EQ(platform::AnsiCodePage(), "CP1251");
    EXPECT_TRUE(platform::SetAnsiCodePage("UTF-8"));
    EXPECT_EQ(platform::ToAnsi(u"Ж"), "\xD0\x96");
    EXPECT_FALSE(platform::SetAnsiCodePage("NO-SUCH-CODESET"));
    EXPECT_EQ(platform::AnsiCodePage(), "UTF-8");
}

// The program's own texts are Russian whatever the system's code page: the page in use is the
// system's where it spells them (wine gives 1251 under a Russian locale), else UTF-8 (wine's default
// 1252 has no Cyrillic letter).
TEST(Win32CodePage, TheDefaultPageSpellsTheProgramsRussianTexts) {
    CodePageGuard g;
    platform::ResetAnsiCodePage();
    const UINT acp = ::GetACP();
    const char* expected = acp == 1251 ? "CP1251" : acp == 1252 || acp == CP_UTF8 ? "UTF-8" : nullptr;
    if (!expected) GTEST_SKIP() << "a system code page of neither kind: " << acp;
    EXPECT_EQ(platform::AnsiCodePage(), expected);
    for (const std::u16string text : {u"Тест работы программы: AllTest: passed", u"Уже финализировано", u"Ёё№"})
        EXPECT_EQ(platform::FromAnsi(platform::ToAnsi(text)), text);
}

std::wstring Wide(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

// A folder named "Zoë" holds the controller library and a decoy "Zoe" beside it holds another.
// The path reaches the program through the system (here %LOCALAPPDATA%, read wide, as the
// executable's own path is). In code page 1251, which has no "ë", it must never lead to the
// decoy: the load is refused and says why; in UTF-8 the library in "Zoë" itself is loaded.
TEST(Win32Paths, AFolderTheCodePageCannotSpellIsNeverTakenForALookAlike) {
    testsupport::TempDir tmp;
    const std::wstring base = Wide(tmp.path()), real = base + L"Zo\u00EB", decoy = base + L"Zoe";
    // wine spells file names in its Unix locale's codeset, and a Russian locale missing from the
    // machine leaves it plain ASCII.
    if (!::CreateDirectoryW(real.c_str(), nullptr)) GTEST_SKIP() << "wine cannot make a folder named Zo\u00EB here";
    ASSERT_TRUE(::CreateDirectoryW(decoy.c_str(), nullptr));
    ASSERT_TRUE(::CopyFileW(Wide(ControllerDll()).c_str(), (real + L"\\Controller.dll").c_str(), TRUE));
    ASSERT_TRUE(::CopyFileW(Wide(ControllerDll()).c_str(), (decoy + L"\\Controller.dll").c_str(), TRUE));
    testsupport::EnvScope env;
    env.Set("LOCALAPPDATA", "");
    ASSERT_TRUE(::SetEnvironmentVariableW(L"LOCALAPPDATA", real.c_str()));
    struct Case {
        const char* page;
        bool loads;
    } const cases[] = {{"CP1251", false}, {"UTF-8", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        CodePageGuard g;
        ASSERT_TRUE(platform::SetAnsiCodePage(c.page));
        const std::string folder = platform::UserStateDir();
        EXPECT_EQ(folder.find("Zoe"), std::string::npos) << folder;
        // As the environment is read for a library's path (ZE_DADADI_CONTROLLER).
        std::string fromEnvironment;
        EXPECT_TRUE(platform::EnvironmentValue("LOCALAPPDATA", fromEnvironment));
        EXPECT_EQ(fromEnvironment + "\\", folder);
        EXPECT_EQ(platform::FromAnsi(folder) == platform::FromAnsi(tmp.path()) + u"Zo\u00EB\\", c.loads) << folder;
        EXPECT_EQ(platform::FileExists(folder + "Controller.dll"), c.loads);
        EXPECT_EQ(platform::WriteWholeFile(folder + "planted.txt", "x"), c.loads);
        EXPECT_EQ(::GetFileAttributesW((decoy + L"\\planted.txt").c_str()), INVALID_FILE_ATTRIBUTES);
        int err = 0;
        std::string reason;
        const platform::LibraryHandle lib = platform::OpenLibrary(folder + "Controller.dll", err, &reason);
        if (!c.loads) {
            EXPECT_EQ(lib, platform::InvalidLibrary);
            EXPECT_EQ(err, ERROR_INVALID_NAME);
            EXPECT_NE(reason.find("CP1251"), std::string::npos) << reason;
            EXPECT_NE(reason.find("cannot spell"), std::string::npos) << reason;
            continue;
        }
        ASSERT_NE(lib, platform::InvalidLibrary) << reason;
        wchar_t loaded[MAX_PATH] = {};
        ::GetModuleFileNameW(reinterpret_cast<HMODULE>(lib), loaded, MAX_PATH);
        EXPECT_EQ(std::wstring(loaded), real + L"\\Controller.dll");
        EXPECT_TRUE(platform::CloseLibrary(lib));
    }
    EXPECT_TRUE(platform::RemoveTree(tmp.path()));
}

TEST(Win32Paths, AnEnvironmentVariableIsSetEmptyOrNot) {
    testsupport::EnvScope env;
    env.Set("ZE_TEST_SET", "value");
    env.Set("ZE_TEST_UNSET", nullptr);
    std::string value = "left over";
    EXPECT_FALSE(platform::EnvironmentValue("ZE_TEST_UNSET", value));
    EXPECT_TRUE(platform::EnvironmentValue("ZE_TEST_SET", value));
    EXPECT_EQ(value, "value");
    ASSERT_TRUE(::SetEnvironmentVariableW(L"ZE_TEST_SET", L""));
    EXPECT_TRUE(platform::EnvironmentValue("ZE_TEST_SET", value));
    EXPECT_EQ(value, "");
}

// Redirects a standard handle for one scope.
class StdHandleScope {
public:
    StdHandleScope(DWORD which, HANDLE h) : which_(which), old_(::GetStdHandle(which)) { ::SetStdHandle(which, h); }
    ~StdHandleScope() { ::SetStdHandle(which_, old_); }

private:
    DWORD which_;
    HANDLE old_;
};

// The text runner's line and the message box's stand-in reach a file in UTF-8 with CR LF, in
// either code page, instead of the page's bytes (or its question marks).
TEST(Win32StandardOutput, AFileGetsUtf8) {
    const std::u16string line = u"Тест работы программы: AllTest: passed\n";
    const std::string expected = "\xD0\xA2\xD0\xB5\xD1\x81\xD1\x82 \xD1\x80\xD0\xB0\xD0\xB1\xD0\xBE\xD1\x82\xD1\x8B "
                                 "\xD0\xBF\xD1\x80\xD0\xBE\xD0\xB3\xD1\x80\xD0\xB0\xD0\xBC\xD0\xBC\xD1\x8B: AllTest: passed\r\n";
    for (const char* page : {"CP1251", "UTF-8"}) {
        SCOPED_TRACE(page);
        CodePageGuard g;
        ASSERT_TRUE(platform::SetAnsiCodePage(page));
        testsupport::TempDir tmp;
        for (const bool error : {false, true}) {
            const std::string path = tmp / (error ? "err.txt" : "out.txt");
            HANDLE file = ::CreateFileW(Wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
            ASSERT_NE(file, INVALID_HANDLE_VALUE);
            {
                StdHandleScope redirect(error ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE, file);
                if (error) {
                    platform::WriteInfoMessage(u"Тест работы программы", u"AllTest: passed");
                } else {
                    std::ostream& out = platform::StandardOutput();
                    const std::string bytes = platform::ToAnsi(line);
                    // Cut inside the first letter's bytes where UTF-8 is the page.
                    out << bytes.substr(0, 1);
                    out << bytes.substr(1);
                    out.flush();
                }
            }
            ::CloseHandle(file);
            // The message box's stand-in: "caption: text", the same line.
            EXPECT_EQ(testsupport::ReadFile(path), expected);
        }
    }
}

// On a console the text goes in wide, whatever the console's code page: the screen holds the
// Russian letters themselves. Run where a display is open (scripts/test --windows makes one).
TEST(Win32StandardOutput, AConsoleShowsTheRussianLetters) {
    ::FreeConsole();
    if (!::AllocConsole()) GTEST_SKIP() << "no console can be made here";
    HANDLE screen = ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, 0, nullptr);
    CONSOLE_SCREEN_BUFFER_INFO probe{};
    if (screen == INVALID_HANDLE_VALUE || !::GetConsoleScreenBufferInfo(screen, &probe)) {
        if (screen != INVALID_HANDLE_VALUE) ::CloseHandle(screen);
        ::FreeConsole();
        GTEST_SKIP() << "no console screen here (wine makes one only where a display is open)";
    }
    // A code page without a Cyrillic letter: bytes written to it would show as something else.
    ::SetConsoleOutputCP(437);
    const std::u16string text = u"Тест работы программы: AllTest: passed";
    for (const char* page : {"CP1251", "UTF-8"}) {
        SCOPED_TRACE(page);
        CodePageGuard g;
        ASSERT_TRUE(platform::SetAnsiCodePage(page));
        CONSOLE_SCREEN_BUFFER_INFO info{};
        ASSERT_TRUE(::GetConsoleScreenBufferInfo(screen, &info));
        {
            StdHandleScope redirect(STD_OUTPUT_HANDLE, screen);
            EXPECT_TRUE(platform::WriteStandardOutput(platform::ToAnsi(text) + "\n"));
        }
        std::wstring shown(text.size(), L' ');
        DWORD read = 0;
        const COORD start = {0, info.dwCursorPosition.Y};
        ASSERT_TRUE(::ReadConsoleOutputCharacterW(screen, shown.data(), static_cast<DWORD>(shown.size()), start, &read));
        EXPECT_EQ(shown, std::wstring(text.begin(), text.end()));
    }
    ::CloseHandle(screen);
    ::FreeConsole();
}

// Another process's view of the log: a handle opened the way a reader or a log rotator opens it.
HANDLE OpenAsAnotherProgram(const std::string& path) {
    return ::CreateFileW(std::wstring(path.begin(), path.end()).c_str(), GENERIC_READ,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Between two lines someone renames the log, or deletes it, even while holding it open: the
// writer never keeps it from that, and the next line starts a fresh log under the name.
TEST(Win32Files, ALogRenamedOrDeletedBetweenLinesIsBegunAfresh) {
    for (const bool rename : {true, false}) {
        SCOPED_TRACE(rename ? "renamed" : "deleted");
        testsupport::TempDir tmp;
        const std::string log = tmp / "z.log", moved = tmp / "z.log.old";
        ASSERT_TRUE(platform::AppendToFile(log, "one\r\n"));
        HANDLE reader = OpenAsAnotherProgram(log);
        ASSERT_NE(reader, INVALID_HANDLE_VALUE);
        if (rename)
            EXPECT_TRUE(platform::RenameFile(log, moved));
        else
            EXPECT_TRUE(platform::RemoveFile(log));
        ::CloseHandle(reader);
        EXPECT_TRUE(platform::AppendToFile(log, "two\r\n"));
        EXPECT_EQ(testsupport::ReadFile(log), "two\r\n");
        if (rename) {
            EXPECT_EQ(testsupport::ReadFile(moved), "one\r\n");
        }
    }
}

// While a line is being written (the log open for appending), another program may still rename
// the log aside; the rotation of two writers moves it once.
TEST(Win32Files, RenameIfLargerMovesTheLogOnceEvenWhileItIsOpen) {
    testsupport::TempDir tmp;
    const std::string log = tmp / "r.log", old = tmp / "r.log.old";
    ASSERT_TRUE(platform::AppendToFile(log, std::string(100, 'x')));
    EXPECT_FALSE(platform::RenameIfLarger(log, 100, old));
    EXPECT_EQ(platform::AppendToFileUpTo(log, 100, "y"), platform::AppendResult::Appended);
    EXPECT_EQ(platform::AppendToFileUpTo(log, 100, "z"), platform::AppendResult::OverLimit);
    HANDLE reader = OpenAsAnotherProgram(log);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(platform::RenameIfLarger(log, 100, old));
    EXPECT_FALSE(platform::RenameIfLarger(log, 100, old));  // the name leads to nothing now
    ::CloseHandle(reader);
    EXPECT_EQ(platform::FileSize(old), 101);
    EXPECT_FALSE(platform::PathExists(log));
    EXPECT_EQ(platform::AppendToFileUpTo(log, 100, "z"), platform::AppendResult::Appended);
    EXPECT_EQ(testsupport::ReadFile(log), "z");
}

TEST(Win32Files, OnlyFilesOnADiskAreLogs) {
    EXPECT_EQ(platform::AppendToFileUpTo("CONOUT$", 100, "x"), platform::AppendResult::Failed);
    EXPECT_EQ(platform::AppendToFileUpTo("NUL", 100, "x"), platform::AppendResult::Failed);
    std::string data;
    EXPECT_FALSE(platform::ReadWholeFile("NUL", data));
}

TEST(Win32Files, FoldersAndPaths) {
    testsupport::TempDir tmp;
    EXPECT_TRUE(platform::FolderWritable(tmp.path()));
    EXPECT_FALSE(platform::FolderWritable(tmp / "missing\\"));
    ASSERT_TRUE(platform::WriteWholeFile(tmp / "file", "x"));
    EXPECT_FALSE(platform::FolderWritable(tmp / "file"));
    EXPECT_TRUE(testsupport::FolderEntries(tmp.path()).size() == 1) << "nothing is made to find out";
    EXPECT_EQ(platform::ExtractFilePath("C:\\a\\b.log"), "C:\\a\\");
    EXPECT_EQ(platform::ExtractFilePath("C:b.log"), "C:");
    EXPECT_EQ(platform::ExtractFileName("C:\\a/b.log"), "b.log");
    EXPECT_EQ(platform::ExeName().substr(platform::ExeName().size() - 4), ".exe");
    const std::string state = platform::UserStateDir();
    ASSERT_FALSE(state.empty());
    EXPECT_EQ(state.back(), '\\');
    // A file the user made read-only is not saved over: the mark stays, and so do its contents.
    ASSERT_TRUE(platform::WriteWholeFile(tmp / "kept.xml", "old"));
    const std::string keptName = tmp / "kept.xml";
    const std::wstring kept(keptName.begin(), keptName.end());
    ASSERT_TRUE(::SetFileAttributesW(kept.c_str(), FILE_ATTRIBUTE_READONLY));
    platform::ReplaceFailure failure = platform::ReplaceFailure::None;
    EXPECT_FALSE(platform::ReplaceFileContents(tmp / "kept.xml", "new", failure));
    EXPECT_EQ(failure, platform::ReplaceFailure::ReadOnly);
    EXPECT_EQ(testsupport::ReadFile(tmp / "kept.xml"), "old");
    EXPECT_TRUE(::GetFileAttributesW(kept.c_str()) & FILE_ATTRIBUTE_READONLY);
    // Without the mark it is replaced, and says so.
    ASSERT_TRUE(::SetFileAttributesW(kept.c_str(), FILE_ATTRIBUTE_NORMAL));
    EXPECT_TRUE(platform::ReplaceFileContents(tmp / "kept.xml", "new", failure));
    EXPECT_EQ(failure, platform::ReplaceFailure::None);
    EXPECT_EQ(testsupport::ReadFile(tmp / "kept.xml"), "new");
    EXPECT_EQ(testsupport::FolderEntries(tmp.path()).size(), 2u) << "no temporary file left";
}

}  // namespace
