// A damaged controller library at the program's start: copies of the built library cut short at
// several places are refused with the error code of a file that cannot be loaded, and the
// program carries on as it does without a library.
#include <gtest/gtest.h>

#include <elf.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "faults_support.h"
#include "platform/dynlib.h"
#include "platform/files.h"

namespace {

using namespace programtest;

// Where the part of an ELF file that the loader maps ends: the furthest end of a loadable
// segment's file contents. What lies behind it (symbols for debuggers, section headers) is
// never mapped, so cutting there leaves a library that still loads.
size_t LoadedPartEnd(const std::string& elf) {
    Elf64_Ehdr header;
    if (elf.size() < sizeof header) return 0;
    std::memcpy(&header, elf.data(), sizeof header);
    size_t end = 0;
    for (size_t i = 0; i < header.e_phnum; ++i) {
        Elf64_Phdr segment;
        const size_t at = header.e_phoff + i * header.e_phentsize;
        if (at + sizeof segment > elf.size()) return 0;
        std::memcpy(&segment, elf.data() + at, sizeof segment);
        if (segment.p_type == PT_LOAD) end = std::max<size_t>(end, segment.p_offset + segment.p_filesz);
    }
    return end;
}

class DamagedLibrary : public ProgramTest {};

TEST_F(DamagedLibrary, ATruncatedCopyIsRefusedAndTheProgramCarriesOn) {
    const std::string whole = testsupport::ReadFile(webotstest::ControllerPath());
    const size_t loaded = LoadedPartEnd(whole);
    ASSERT_GT(loaded, size_t{8192}) << "not a 64-bit ELF library";
    struct Cut {
        const char* name;
        size_t size;
    } const cuts[] = {
        {"empty", 0},
        {"the ELF header only", sizeof(Elf64_Ehdr)},
        // Cut inside the code: the segments reach past the end of the file.
        {"one page", 4096},
        {"half of the mapped part", loaded / 2},
        {"all but the last byte of the mapped part", loaded - 1},
    };
    for (const Cut& cut : cuts) {
        SCOPED_TRACE(cut.name);
        platform::RemoveFile(LogPath());
        const std::string path = dir / "libController.so";
        ASSERT_TRUE(platform::WriteWholeFile(path, std::string_view(whole).substr(0, cut.size)));
        UseController(path);

        TQMProgramWebots* program = GetProgramWebots();
        ASSERT_NE(program, nullptr);
        EXPECT_EQ(program->ControllerLibrary->Handle(), platform::InvalidLibrary);
        ASSERT_NE(program->Robot, nullptr);
        EXPECT_EQ(program->World->Robots->Count(), 1);
        EXPECT_TRUE(program->AddToLog(lgUser, ltWarning, "still logging", {}));
        FreeProgramWebots();

        const std::vector<FileLine> logged = {{ltWarning, "Usr", "still logging"}};
        EXPECT_EQ(Log(), LibraryLines(path, {}, platform::ErrorBadFormat) + RobotLines("точка входа не найдена") +
                             logged + FinishLines(0));
    }
}

}  // namespace
