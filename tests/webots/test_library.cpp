// The dynamic library loader against the libraries the build makes.
#include <gtest/gtest.h>

#include <fstream>

#include "webots/unLibrary.h"
#include "webots_support.h"

using namespace webotstest;
using testsupport::U16;

namespace {

// Each test drives a TNordLibrary against the built controller library, or against names that
// cannot be loaded, and compares the written log with exact lines. The fixture hands its recorder
// to the loader at construction, so a test about a later step clears the log first. The usual path
// is SetFileName, Initialize, a look at Handle or GetProc, then Finalize or Release. An Initialize
// attempt opens with the file name even when it fails, which is why the expected lines are built
// with StartLine.
std::string StartLine(const std::string& file) {
    return "Инициализация библиотеки \"" + file + "\" <TNordLibrary.Initialize>";
}

// The recorder is declared before the loader and so destroyed after it: the loader's callback
// points into the recorder, and releasing still writes lines.
struct LoaderFixture : ::testing::Test {
    LogRecorder log;
    std::unique_ptr<TNordLibrary> lib = std::make_unique<TNordLibrary>(log.Wide());
    void TearDown() override {
        // A test may have released and reset the loader itself; lib is then empty.
        if (lib) lib->Release();
    }
};

}  // namespace

TEST_F(LoaderFixture, LoadsResolvesAndLogsEveryLookup) {
    const std::string path = ControllerPath();
    lib->SetFileName(U16(path));
    ASSERT_TRUE(lib->Initialize());
    EXPECT_NE(lib->Handle(), platform::InvalidLibrary);

    void* found = lib->GetProc(u"robot_run");
    void* missing = lib->GetProc(u"robot_fly");
    EXPECT_NE(found, nullptr);
    // The handle is the system loader's own, kept as an integer, so a direct dlsym on it must give
    // the same address.
    EXPECT_EQ(found, ::dlsym(reinterpret_cast<void*>(lib->Handle()), "robot_run"));
    EXPECT_EQ(missing, nullptr);

    const std::vector<LogLine> expected = {
        {lgGeneral, ltInformation, StartLine(path)},
        {lgGeneral, ltInformation, "Инициализировано <TNordLibrary.Initialize>"},
        {lgGeneral, ltInformation, "Адрес процедуры \"robot_run\" из модуля \"" + path + "\" получен"},
        {lgGeneral, ltError, "Адрес процедуры \"robot_fly\" не получен. Модуль \"" + path + "\""},
    };
    EXPECT_EQ(log.Lines(), expected);
}

TEST_F(LoaderFixture, LoadFailureLogsHandleZeroAndErrorCodeAndStaysUsable) {
    testsupport::TempDir dir;
    {
        // The inner block closes the stream, so the text is in the file before the loader opens
        // it.
        std::ofstream junk(dir / "junk.so");
        junk << "this is not an ELF file\n";
    }
    // A missing path and a bare name that the system search does not find share one code; a file
    // that exists but is no library gives another.
    struct Case {
        std::string file;
        int error;
    } cases[] = {
        {dir / "absent.so", platform::ErrorModuleNotFound},
        {"libZeNoSuchLibrary.so", platform::ErrorModuleNotFound},
        {dir / "junk.so", platform::ErrorBadFormat},
#ifndef _WIN32
        {dir.path(), 8},  // a folder exists but cannot be loaded (Windows says what its loader says)
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // Each case must yield exactly its own two lines, so those of the case before are dropped.
        log.Clear();
        lib->SetFileName(U16(c.file));
        EXPECT_FALSE(lib->Initialize());
        EXPECT_EQ(lib->Handle(), platform::InvalidLibrary);
        const std::vector<LogLine> expected = {
            {lgGeneral, ltInformation, StartLine(c.file)},
            {lgGeneral, ltError,
             "Ошибка при инициализации. Не правильное значение Handle=0 Error=" + std::to_string(c.error) +
                 " <TNordLibrary.Initialize>"},
        };
        EXPECT_EQ(log.Lines(), expected);
    }
    // The failed object loads a good library afterwards.
    lib->SetFileName(U16(ControllerPath()));
    EXPECT_TRUE(lib->Initialize());
    EXPECT_NE(lib->Handle(), platform::InvalidLibrary);
}

TEST_F(LoaderFixture, EmptyFileNameWritesOnlyTheStartLine) {
    // No name was set, so Initialize fails without the error line that a failed load writes.
    EXPECT_FALSE(lib->Initialize());
    EXPECT_EQ(log.Texts(), std::vector<std::string>{StartLine("")});
}

TEST_F(LoaderFixture, SecondInitializeKeepsTheHandle) {
    const std::string path = ControllerPath();
    lib->SetFileName(U16(path));
    ASSERT_TRUE(lib->Initialize());
    const platform::LibraryHandle h = lib->Handle();
    log.Clear();
    EXPECT_TRUE(lib->Initialize());
    EXPECT_EQ(lib->Handle(), h);
    // The repeated call counts as a success, but it writes its start line before it says that the
    // work is already done.
    const std::vector<std::string> expected = {StartLine(path), "Уже инициализировано <TNordLibrary.Initialize>"};
    EXPECT_EQ(log.Texts(), expected);
}

TEST_F(LoaderFixture, FinalizeThenReleaseUnloadsOnceAndLogsTwice) {
    const std::string path = ControllerPath();
    lib->SetFileName(U16(path));
    ASSERT_TRUE(lib->Initialize());
    ASSERT_TRUE(IsLoaded(path));
    const platform::LibraryHandle h = lib->Handle();
    log.Clear();

    EXPECT_TRUE(lib->Finalize());
    EXPECT_EQ(lib->Handle(), platform::InvalidLibrary);
    EXPECT_FALSE(IsLoaded(path)) << "the library must really be unmapped";
    // Release finalizes again on the empty handle, which adds the second pair of lines, with
    // Handle=0.
    lib->Release();
    // An empty lib keeps TearDown from releasing a second time.
    lib.reset();

    // The handle is an address: all 64 bits of it are written.
    const std::vector<std::string> expected = {
        "Финализация библиотеки Handle=" + std::to_string(static_cast<int64_t>(h)),
        "Финализировано",
        "Финализация библиотеки Handle=0",
        "Уже финализировано",
    };
    EXPECT_EQ(log.Texts(), expected);
    // Only a value above 4294967295 can show that the log did not cut the handle to 32 bits; a
    // smaller one would print the same either way.
    EXPECT_GT(static_cast<uint64_t>(h), uint64_t{0xFFFFFFFF}) << "expected a handle above 32 bits on this platform";
}

TEST_F(LoaderFixture, FileNameChangesOnlyWhileUnloaded) {
    const std::string path = ControllerPath();
    lib->SetFileName(U16(path));
    ASSERT_TRUE(lib->Initialize());
    // While a library is loaded the new name is dropped, so FileName keeps naming the module that
    // is mapped.
    lib->SetFileName(u"other.so");
    EXPECT_EQ(lib->FileName(), U16(path));
    lib->Finalize();
    lib->SetFileName(u"other.so");
    EXPECT_EQ(lib->FileName(), u"other.so");
}

TEST(Loader, LogResultComesFromTheOwnerCallbackOrIsMinusOne) {
    TNordLibrary silent(nullptr);
    EXPECT_EQ(silent.Log(lgGeneral, ltInformation, u"x", {}), -1);
    silent.SetFileName(U16(ControllerPath()));
    EXPECT_TRUE(silent.Initialize()) << "a loader without callback works silently";
    silent.Release();

    // The exception must stop inside Log and come out as -1, the same result as having no
    // callback.
    TNordLibrary throwing([](auto...) -> int32_t { throw std::runtime_error("receiver broke"); });
    EXPECT_EQ(throwing.Log(lgGeneral, ltInformation, u"x", {}), -1);

    TNordLibrary counting([](auto...) -> int32_t { return 7; });
    EXPECT_EQ(counting.Log(lgGeneral, ltInformation, u"x", {}), 7);
}
