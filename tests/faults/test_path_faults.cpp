// Folder names that the code page cannot read: the executable's folder and the controller
// library's path are used as the file system spells them, so the log lands beside the executable,
// no other folder is made, and a library that is there is loaded.
#include <gtest/gtest.h>

#include <dirent.h>

#include <set>
#include <string>

#include "faults_support.h"
#include "platform/codepage.h"
#include "platform/dynlib.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace {

using namespace programtest;

std::set<std::string> Entries(const std::string& folder) {
    std::set<std::string> names;
    if (DIR* d = ::opendir(folder.c_str())) {
        while (const dirent* e = ::readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.insert(e->d_name);
        ::closedir(d);
    }
    return names;
}

class UnreadableFolderNames : public ProgramTest {
protected:
    void TearDown() override {
        ProgramTest::TearDown();
        platform::ResetAnsiCodePage();
    }
};

TEST_F(UnreadableFolderNames, TheLogAndTheLibraryAreFoundWhereTheyAre) {
    const struct {
        const char* codePage;
        std::string badByte;  // a byte that does not decode in that code page
    } cases[] = {{"UTF-8", "\xFF"}, {"CP1251", "\x98"}};
    const std::string library = testsupport::ReadFile(webotstest::ControllerPath());
    ASSERT_FALSE(library.empty());
    for (const auto& k : cases) {
        SCOPED_TRACE(k.codePage);
        ASSERT_TRUE(platform::SetAnsiCodePage(k.codePage));
        ASSERT_EQ(platform::FromAnsi(k.badByte), u"\uFFFD") << "the byte should not decode";
        testsupport::TempDir root("ze_paths_");
        const std::string exeFolder = "bin" + k.badByte, libFolder = "lib" + k.badByte;
        ASSERT_TRUE(platform::CreateDir(root / exeFolder));
        ASSERT_TRUE(platform::CreateDir(root / libFolder));
        const std::string libPath = root / (libFolder + "/libController.so");
        ASSERT_TRUE(platform::WriteWholeFile(libPath, library));
        platform::SetExePathForTesting(root / (exeFolder + "/ZE_Dadadi"));
        UseController(libPath);

        TQMProgramWebots* program = GetProgramWebots();
        ASSERT_NE(program, nullptr);
        EXPECT_NE(program->ControllerLibrary->Handle(), platform::InvalidLibrary);
        FreeProgramWebots();

        const std::vector<FileLine> lines = ReadLogLines(root / (exeFolder + "/ZE_Dadadi.log"));
        EXPECT_EQ(CountText(lines, platform::ToAnsi(u"Инициализировано <TWeBotControllerLibrary.Initialize>")), 1u);
        EXPECT_EQ(Entries(root.path()), (std::set<std::string>{exeFolder, libFolder}));
    }
}

}  // namespace
