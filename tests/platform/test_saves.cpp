// Saves by ReplaceFileContents and reads by ReadWholeFile: saves and reads of one file at once,
// symbolic links someone else may have put at the name, read-only files, and saves in place that
// find nowhere to keep a copy of the old contents.
#include <gtest/gtest.h>

#ifdef _WIN32

TEST(Saves, POSIXOnly) { GTEST_SKIP() << "POSIX only: locks, links, owners and mode bits"; }

#else

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "test_support.h"

namespace {

using platform::ReplaceFailure;
using testsupport::ReadFile;
using testsupport::TempDir;

using testsupport::kNobody;

// Runs `check` in a child as an ordinary user: kNobody when the test runs as the superuser (whom
// no mode bit stops), else the test's own user. `check` returns what went wrong, or nothing.
std::string AsOrdinaryUser(const std::function<std::string()>& check) { return testsupport::InChild(check); }

// Files of the ordinary user of AsOrdinaryUser.
bool GiveToOrdinaryUser(const std::string& path) { return ::geteuid() != 0 || ::lchown(path.c_str(), kNobody, kNobody) == 0; }

std::string Describe(bool saved, ReplaceFailure failure) {
    return std::string(saved ? "saved" : "refused") + " (failure " + std::to_string(static_cast<int>(failure)) + ")";
}

// ---- two saves and a reader at once ----

// Two threads save a file with a second name (so it is written in place) over and over, each
// its own contents, while a third reads it: every read finds the old file or one of the two whole,
// and so does the file at the end, under both names.
TEST(Saves, SavesInPlaceAndReadsOfOneFileAtOnceSeeWholeFiles) {
    TempDir dir("ze_saves_");
    const std::string path = dir / "cfg.xml";
    const std::string old(200000, 'o');
    const std::string contents[2] = {"A" + std::string(400000, 'a'), "B" + std::string(600000, 'b')};
    ASSERT_TRUE(platform::WriteWholeFile(path, old));
    ASSERT_EQ(::link(path.c_str(), (dir / "second.xml").c_str()), 0);
    testsupport::EnvScope env;
    env.Set("XDG_STATE_HOME", (dir / "state").c_str());

    std::atomic<int> saving{2};
    std::atomic<int> failedSaves{0};
    std::vector<std::thread> savers;
    for (const std::string& mine : contents)
        savers.emplace_back([&, mine] {
            for (int i = 0; i < 25; ++i)
                if (!platform::ReplaceFileContents(path, mine)) ++failedSaves;
            --saving;
        });
    int reads = 0;
    std::vector<size_t> mixed;  // the sizes of the reads that were no whole file
    while (saving > 0) {
        std::string data;
        ASSERT_TRUE(platform::ReadWholeFile(path, data));
        ++reads;
        if (data != old && data != contents[0] && data != contents[1]) mixed.push_back(data.size());
    }
    for (std::thread& t : savers) t.join();
    EXPECT_EQ(failedSaves, 0);
    EXPECT_EQ(mixed, std::vector<size_t>{}) << "of " << reads << " reads";
    const std::string last = ReadFile(path);
    EXPECT_TRUE(last == contents[0] || last == contents[1]) << last.size() << " bytes";
    EXPECT_TRUE(ReadFile(dir / "second.xml") == last);
    EXPECT_EQ(testsupport::FolderEntries(dir.path()), (std::vector<std::string>{"cfg.xml", "second.xml"}));
}

// ---- symbolic links ----

struct LinkCase {
    const char* name;
    mode_t folderMode;  // of the folder that holds the link (the test's user owns it)
    bool linkOfAnother; // the link belongs to another user
    bool dangling;      // the link names a file not made yet
    bool saved;
};

const LinkCase kLinkCases[] = {
    {"another user's link in a sticky folder", 01777, true, false, false},
    {"another user's link to no file yet in a sticky folder", 01777, true, true, false},
    {"another user's link in a group-writable folder", 0775, true, false, false},
    {"the saver's own link in a sticky folder", 01777, false, false, true},
    {"the saver's own link to no file yet in a sticky folder", 01777, false, true, true},
    {"another user's link in a folder only the saver may change", 0755, true, false, true},
};

class SaveThroughLink : public ::testing::TestWithParam<LinkCase> {};

// The link leads into a private folder of the saver's (as a home folder is): a link that someone
// else may have put there must neither overwrite the file there nor make a new one.
TEST_P(SaveThroughLink, FollowsOnlyALinkNoOneElseMayHavePutThere) {
    const LinkCase& k = GetParam();
    if (k.linkOfAnother && ::geteuid() != 0) GTEST_SKIP() << "only the superuser can make a link of another user";
    TempDir dir("ze_saves_");
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    const std::string privateFolder = dir / "home/";
    const std::string shared = dir / "shared/";
    ASSERT_TRUE(platform::CreateDir(privateFolder));
    ASSERT_EQ(::chmod(privateFolder.c_str(), 0700), 0);
    ASSERT_TRUE(platform::CreateDir(shared));
    ASSERT_EQ(::chmod(shared.c_str(), k.folderMode), 0);
    const std::string victim = privateFolder + "private.txt";
    if (!k.dangling) {
        ASSERT_TRUE(platform::WriteWholeFile(victim, "private"));
    }
    const std::string link = shared + "cfg.xml";
    ASSERT_EQ(::symlink(victim.c_str(), link.c_str()), 0);
    if (k.linkOfAnother) {
        ASSERT_EQ(::lchown(link.c_str(), kNobody, kNobody), 0);
    }

    ReplaceFailure failure = ReplaceFailure::None;
    const bool saved = platform::ReplaceFileContents(link, "<Config></Config>", failure);
    EXPECT_EQ(Describe(saved, failure), Describe(k.saved, k.saved ? ReplaceFailure::None : ReplaceFailure::UntrustedLink));
    if (k.saved) {
        EXPECT_EQ(ReadFile(victim), "<Config></Config>");
    } else if (k.dangling) {
        EXPECT_FALSE(platform::PathExists(victim));
    } else {
        EXPECT_EQ(ReadFile(victim), "private");
    }
    struct stat st {};
    EXPECT_TRUE(::lstat(link.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) << "the link itself is kept";
}

// A chain of links is looked at link by link: the saver's own link in its own folder that leads
// to another user's link in a sticky folder is refused as that one is.
TEST(Saves, EachLinkOfAChainIsLookedAt) {
    if (::geteuid() != 0) GTEST_SKIP() << "only the superuser can make a link of another user";
    TempDir dir("ze_saves_");
    const std::string shared = dir / "shared/";
    ASSERT_TRUE(platform::CreateDir(shared));
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    ASSERT_TRUE(platform::WriteWholeFile(dir / "private.txt", "private"));
    ASSERT_EQ(::symlink((dir / "private.txt").c_str(), (shared + "hop").c_str()), 0);
    ASSERT_EQ(::lchown((shared + "hop").c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(::symlink((shared + "hop").c_str(), (dir / "cfg.xml").c_str()), 0);
    ReplaceFailure failure = ReplaceFailure::None;
    const bool saved = platform::ReplaceFileContents(dir / "cfg.xml", "new", failure);
    EXPECT_EQ(Describe(saved, failure), Describe(false, ReplaceFailure::UntrustedLink));
    EXPECT_EQ(ReadFile(dir / "private.txt"), "private");
}

INSTANTIATE_TEST_SUITE_P(All, SaveThroughLink, ::testing::ValuesIn(kLinkCases),
                         [](const ::testing::TestParamInfo<LinkCase>& info) {
                             std::string name;
                             for (const char* c = info.param.name; *c; ++c)
                                 if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                             return name;
                         });

// ---- read-only files ----

struct ReadOnlyCase {
    const char* name;
    mode_t mode;
    bool secondName;  // then written in place
    bool saved;
};

const ReadOnlyCase kReadOnlyCases[] = {
    {"no write bit at all", 0444, false, false},
    {"no write bit at all, a second name", 0444, true, false},
    {"no write bit for its own user, one for its group", 0464, false, false},
    {"writable by its user", 0644, false, true},
    {"writable by its user, a second name", 0644, true, true},
};

// The saver's own file in its own folder, by the superuser and by an ordinary user: a file its
// user may not write is refused, whichever way it would be written, and stays as it was.
TEST(Saves, AFileItsUserMayNotWriteIsRefused) {
    for (const bool superuser : {true, false}) {
        if (superuser && ::geteuid() != 0) continue;
        for (const ReadOnlyCase& k : kReadOnlyCases) {
            SCOPED_TRACE(std::string(k.name) + (superuser ? ", by the superuser" : ", by an ordinary user"));
            TempDir dir("ze_saves_");
            ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
            const std::string folder = dir / "configs/";
            const std::string path = folder + "cfg.xml";
            ASSERT_TRUE(platform::CreateDir(folder));
            ASSERT_TRUE(platform::WriteWholeFile(path, "old"));
            if (k.secondName) {
                ASSERT_EQ(::link(path.c_str(), (folder + "second.xml").c_str()), 0);
            }
            ASSERT_EQ(::chmod(path.c_str(), k.mode), 0);
            if (!superuser) {
                ASSERT_TRUE(GiveToOrdinaryUser(folder) && GiveToOrdinaryUser(path));
            }
            testsupport::EnvScope env;
    env.Set("XDG_STATE_HOME", (dir / "state").c_str());
            auto save = [&] {
                ReplaceFailure failure = ReplaceFailure::None;
                const bool saved = platform::ReplaceFileContents(path, "new", failure);
                const std::string got = Describe(saved, failure);
                const std::string expected = Describe(k.saved, k.saved ? ReplaceFailure::None : ReplaceFailure::ReadOnly);
                return got == expected ? std::string() : got + ", expected " + expected;
            };
            EXPECT_EQ(superuser ? save() : AsOrdinaryUser(save), "");
            EXPECT_EQ(ReadFile(path), k.saved ? "new" : "old");
            struct stat st {};
            EXPECT_TRUE(::stat(path.c_str(), &st) == 0 && (st.st_mode & 07777) == k.mode);
        }
    }
}

// ---- saves in place with nowhere to keep the old contents ----

struct CopyCase {
    const char* name;
    mode_t fileMode;
    // What XDG_STATE_HOME names: "folder" a folder of the saver's own, "file" a file, "open" a
    // folder whose ZE_Dadadi folder others may write to.
    const char* state;
    bool saved;
};

const CopyCase kCopyCases[] = {
    {"a state folder of the saver's own", 0644, "folder", true},
    {"a file where the state folder should be", 0644, "file", false},
    {"a state folder others may write to", 0644, "open", false},
    {"a file the saver may write but not read", 0200, "folder", false},
};

// The ordinary user's file lies in a folder that takes no new file, so it is written in place and
// the copy of its old contents goes to the user's state folder. Where that cannot be, or the old
// contents cannot be read, the save is refused and the file stays as it was; a save that goes
// through leaves no copy behind, and the folder it made for copies is the user's alone.
TEST(Saves, ASaveInPlaceWithNowhereToKeepTheOldContentsIsRefused) {
    for (const CopyCase& k : kCopyCases) {
        SCOPED_TRACE(k.name);
        TempDir dir("ze_saves_");
        ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
        const std::string folder = dir / "configs/";
        const std::string path = folder + "cfg.xml";
        const std::string state = dir / "state";
        ASSERT_TRUE(platform::CreateDir(folder));
        ASSERT_TRUE(platform::WriteWholeFile(path, "old contents"));
        ASSERT_EQ(::chmod(path.c_str(), k.fileMode), 0);
        ASSERT_TRUE(GiveToOrdinaryUser(path));
        if (std::string(k.state) == "file") {
            ASSERT_TRUE(platform::WriteWholeFile(state, ""));
        } else {
            ASSERT_TRUE(platform::CreateDir(state));
            if (std::string(k.state) == "open") {
                ASSERT_TRUE(platform::CreateDir(state + "/ZE_Dadadi"));
                ASSERT_EQ(::chmod((state + "/ZE_Dadadi").c_str(), 0777), 0);
                ASSERT_TRUE(GiveToOrdinaryUser(state + "/ZE_Dadadi"));
            }
        }
        ASSERT_TRUE(GiveToOrdinaryUser(state));
        // Taken away last: the superuser has made it as it is, and the ordinary user may not write it.
        ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
        testsupport::EnvScope env;
        env.Set("XDG_STATE_HOME", state.c_str());
        EXPECT_EQ(AsOrdinaryUser([&] {
                      ReplaceFailure failure = ReplaceFailure::None;
                      const bool saved = platform::ReplaceFileContents(path, "new", failure);
                      const std::string got = Describe(saved, failure);
                      const std::string expected =
                          Describe(k.saved, k.saved ? ReplaceFailure::None : ReplaceFailure::NoSafeCopy);
                      return got == expected ? std::string() : got + ", expected " + expected;
                  }),
                  "");
        ::chmod(path.c_str(), 0644);
        EXPECT_EQ(ReadFile(path), k.saved ? "new" : "old contents");
        EXPECT_EQ(testsupport::FolderEntries(folder), std::vector<std::string>{"cfg.xml"});
        if (std::string(k.state) == "folder") {
            struct stat st {};
            if (k.saved) {
                EXPECT_TRUE(::stat((state + "/ZE_Dadadi").c_str(), &st) == 0 && (st.st_mode & 07777) == 0700);
                EXPECT_EQ(testsupport::FolderEntries(state + "/ZE_Dadadi"), std::vector<std::string>{});
            } else {
                EXPECT_EQ(testsupport::FolderEntries(state), std::vector<std::string>{});
            }
        }
    }
}

}  // namespace

#endif
