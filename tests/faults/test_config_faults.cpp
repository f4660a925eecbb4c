// Damaged and oversized configuration files read the way the main form reads its file (a document
// created with the file name): no crash, the tree read up to the fault, and memory and time that
// stay in proportion to the file. Each file is read in a child with a bound on its memory.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <functional>
#include <random>
#include <string>

#include "faults_support.h"
#include "platform/files.h"
#include "xml/unXml.h"
#include "xml/xml_log.h"

namespace {

using faulttest::ChildChecks;
using faulttest::RunInChild;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::U16;
using testsupport::U8;

constexpr size_t kMB = 1024 * 1024;

// The sanitizers reserve far more address space than any bound we could set.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kCanBoundAddressSpace = false;
#else
constexpr bool kCanBoundAddressSpace = true;
#endif

// What reading a file may cost at most, however it is built: a few copies of the file in wide text.
constexpr size_t kMemoryBound = 3u * 1024 * kMB;

// The nesting depth of the first-child chain below `node`, the node itself counted.
int ChainDepth(const TNordXmlNode1* node) {
    int depth = 0;
    for (; node; node = node->ChildCount() ? node->Children().Item(0) : nullptr) ++depth;
    return depth;
}

std::string Repeat(std::string_view piece, size_t times) {
    std::string out;
    out.reserve(piece.size() * times);
    for (size_t i = 0; i < times; ++i) out += piece;
    return out;
}

struct ConfigCase {
    const char* name;
    std::function<std::string()> file;
    // Looks at the document read from the file and at the messages it sent.
    std::function<void(const TNordXmlDocument1&, const xmltest::LogRecorder&, ChildChecks&)> check;
};

bool HasMessage(const xmltest::LogRecorder& log, const std::string& text) {
    for (const std::string& t : log.Texts())
        if (t == text) return true;
    return false;
}

const std::string kUnclosedInside = "Не найдена закрывающая символ \">\"";
const std::string kTooDeep = "Вложенность элементов больше 256 уровней, чтение прервано";

// A line of 100 characters of text, the pieces of a 50 MB text.
const std::string kTextLine = std::string(98, 'x') + "\r\n";
const size_t kTextLines = 50 * kMB / kTextLine.size();

const ConfigCase kCases[] = {
    {"binary garbage",
     [] {
         std::mt19937 random(20240601);
         std::string bytes(kMB, '\0');
         for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
         return bytes;
     },
     [](const TNordXmlDocument1& doc, const xmltest::LogRecorder&, ChildChecks& c) {
         c.Expect(doc.Root() != nullptr, "the root is gone");
         c.Expect(!doc.SaveToString().empty(), "the tree read cannot be written");
     }},
    {"markup garbage",
     [] { return Repeat("<a b=\"<\"></c d><?x<?></</<><<>>&lt;&gt;\r\n<? ?>< / >\x1B", 20000) + "\x1A<tail>"; },
     [](const TNordXmlDocument1& doc, const xmltest::LogRecorder&, ChildChecks& c) {
         c.Expect(doc.Root() != nullptr, "the root is gone");
         c.Expect(!doc.SaveToString().empty(), "the tree read cannot be written");
     }},
    {"a million levels", [] { return Repeat("<a>\r\n", 1000000); },
     [](const TNordXmlDocument1& doc, const xmltest::LogRecorder& log, ChildChecks& c) {
         c.Expect(HasMessage(log, kTooDeep), "no message about the depth");
         c.ExpectEq(ChainDepth(doc.Root()), kXmlMaxDepth + 1, "the root and the levels read below it");
     }},
    {"an unterminated tag",
     [] { return std::string("<Config>\r\n  <FormMain>\r\n    <Left>10</Left>\r\n    <Top"); },
     [](const TNordXmlDocument1& doc, const xmltest::LogRecorder& log, ChildChecks& c) {
         c.Expect(HasMessage(log, kUnclosedInside), "no message about the unclosed tag");
         const TNordXmlNode1* form = doc.Root()->FindChild(u"FormMain");
         c.Expect(form && form->FindChild(u"Left") && form->FindChild(u"Left")->Text() == u"10",
                  "the element before the fault was lost");
     }},
    {"an unterminated element",
     [] { return std::string("<Config>\r\n  <FormMain>\r\n    <Left>10</Left>\r\n    <Top>2"); },
     [](const TNordXmlDocument1& doc, const xmltest::LogRecorder&, ChildChecks& c) {
         const TNordXmlNode1* form = doc.Root()->FindChild(u"FormMain");
         c.Expect(form && form->FindChild(u"Left") && form->FindChild(u"Left")->Text() == u"10",
                  "the element before the fault was lost");
         c.Expect(form && form->FindChild(u"Top") && form->FindChild(u"Top")->Text() == u"2",
                  "the element cut short was lost");
         c.Expect(form && form->Text() == u"2" && doc.Root()->Text() == u"2",
                  "the text at the end belongs to every element still open");
     }},
    {"an unterminated declaration",
     [] { return std::string("<?xml version=\"1.0\"\r\n<Config>\r\n  <Left>10</Left>\r\n</Config>\r\n"); },
     [](const TNordXmlDocument1& doc, const xmltest::LogRecorder& log, ChildChecks& c) {
         c.Expect(HasMessage(log, "Не найден закрывающий тег \"?>\" Line=1"), "no message about the declaration");
         c.ExpectEq(U8(doc.Root()->GetXml()), std::string("<Config />"), "the root read past the fault");
     }},
    {"a 50 MB text",
     [] { return "<Config>\r\n<Big>" + Repeat(kTextLine, kTextLines) + "</Big>\r\n<After>1</After>\r\n</Config>\r\n"; },
     [](const TNordXmlDocument1& doc, const xmltest::LogRecorder&, ChildChecks& c) {
         const TNordXmlNode1* big = doc.Root()->FindChild(u"Big");
         c.Expect(big && big->Text().size() == 98 * kTextLines, "the big text was not read whole");
         const TNordXmlNode1* after = doc.Root()->FindChild(u"After");
         c.Expect(after && after->Text() == u"1", "the element after the big text was lost");
     }},
    // Text after the last tag of a file cut short belongs to every element still open.
    {"a 50 MB text after 255 open elements",
     [] { return Repeat("<a>", 255) + Repeat(kTextLine, kTextLines); },
     [](const TNordXmlDocument1& doc, const xmltest::LogRecorder& log, ChildChecks& c) {
         c.Expect(HasMessage(log, "Текст после последнего тега слишком велик для 254 незакрытых элементов, чтение "
                                  "прервано"),
                  "no message about the text left out");
         c.ExpectEq(ChainDepth(doc.Root()), 255, "the open elements");
         const TNordXmlNode1* innermost = doc.Root();
         while (innermost->ChildCount()) innermost = innermost->Children().Item(0);
         c.Expect(innermost->Text().size() == 98 * kTextLines, "the innermost element lost its text");
     }},
};

TEST(ConfigFaults, DamagedAndHugeFilesReadWithoutCrashingAndWithinBounds) {
    for (const ConfigCase& k : kCases) {
        SCOPED_TRACE(k.name);
        TempDir dir("ze_faults_");
        const std::string path = dir / "ZE_Dadadi.xml";
        ASSERT_TRUE(platform::WriteWholeFile(path, k.file()));
        faulttest::ChildOutcome outcome = RunInChild([&](ChildChecks& c) {
            if (kCanBoundAddressSpace) {
                struct rlimit limit {kMemoryBound, kMemoryBound};
                c.ExpectEq(::setrlimit(RLIMIT_AS, &limit), 0, "bounding the memory");
            }
            xmltest::LogRecorder log;
            std::unique_ptr<TNordXmlDocument1> doc = TNordXmlDocument1::Create(U16(path), log.Callback());
            k.check(*doc, log, c);
            DisposeOwned(doc);
            struct rusage usage {};
            ::getrusage(RUSAGE_SELF, &usage);
            c.Expect(static_cast<size_t>(usage.ru_maxrss) * 1024 < kMemoryBound,
                     "reading took " + std::to_string(usage.ru_maxrss / 1024) + " MB");
        });
        EXPECT_EQ(outcome.text, "");
    }
}

// ---- saving on a full disk, made with a file-size limit in a child ----

// In a child: a write past `bytes` fails with EFBIG instead of raising SIGXFSZ; 0 lifts the limit.
bool LimitFileSizeTo(rlim_t bytes) {
    ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_FSIZE, &limit) != 0) return false;
    limit.rlim_cur = bytes ? bytes : limit.rlim_max;
    return ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

// In a child that is about to become kNobody: a state folder of that user's own under `dir`
// (which that user may enter), where a save in place in a folder that takes no new file keeps its
// copy of the old contents.
bool GiveUnprivilegedAStateFolder(const TempDir& dir) {
    const std::string state = dir / "state";
    return (platform::CreateDir(state) || platform::DirectoryExists(state)) && ::chmod(state.c_str(), 0700) == 0 &&
           faulttest::HandToUnprivileged(state) && ::setenv("XDG_STATE_HOME", state.c_str(), 1) == 0;
}

TEST(ConfigFaults, SaveThatDoesNotFitLeavesTheOldFileAsItWas) {
    TempDir dir("ze_faults_");
    const std::string path = dir / "ZE_Dadadi.xml";
    const std::string old = "<? xml version=\"1.0\" ?>\r\n<Config>\r\n  <Left>10</Left>\r\n</Config>\r\n\r\n";
    ASSERT_TRUE(platform::WriteWholeFile(path, old));
    faulttest::ChildOutcome outcome = RunInChild([&](ChildChecks& c) {
        std::unique_ptr<TNordXmlDocument1> doc = TNordXmlDocument1::Create(U16(path));
        WordBool ok;
        for (int i = 0; i < 100; ++i) doc->Root()->SetChildInteger(U16("Value" + std::to_string(i)), i, ok);
        c.Expect(LimitFileSizeTo(1024), "setrlimit");
        c.Expect(!doc->Save(u""), "a save that did not fit reported success");
        c.ExpectEq(ReadFile(path), old, "the old file");
        c.ExpectEq(testsupport::FolderEntries(dir.path()), std::vector<std::string>{"ZE_Dadadi.xml"},
                   "what the folder holds");
        c.Expect(LimitFileSizeTo(0), "lifting the limit");
        c.Expect(doc->Save(u""), "a save once there is room");
        c.ExpectEq(ReadFile(path), doc->SaveToString(), "the file once there is room");
        DisposeOwned(doc);
    });
    EXPECT_EQ(outcome.text, "");
}

// A save past the file-size limit, where the signal of that limit still ends the process (no one
// asked for it to be ignored): the save fails before it writes, and the process goes on. Also for
// a save written in place, in a folder that takes no new file.
TEST(ConfigFaults, SaveBeyondTheFileSizeLimitFailsWithoutEndingTheProcess) {
    struct LimitCase {
        const char* name;
        bool signalIgnored;
        bool inPlace;  // by an ordinary user, into a read-only folder
    };
    const LimitCase cases[] = {
        {"replaced, the signal at its default", false, false},
        {"in place, the signal ignored", true, true},
        {"in place, the signal at its default", false, true},
    };
    for (const LimitCase& k : cases) {
        SCOPED_TRACE(k.name);
        if (k.inPlace && ::geteuid() != 0) GTEST_SKIP() << "needs the superuser to make another user's folder";
        TempDir dir("ze_faults_");
        const std::string folder = dir / "configs";
        const std::string path = folder + "/ZE_Dadadi.xml";
        const std::string old = "<Config>\r\n  <Left>10</Left>\r\n</Config>\r\n\r\n";
        ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
        ASSERT_TRUE(platform::CreateDir(folder));
        ASSERT_TRUE(platform::WriteWholeFile(path, old));
        if (k.inPlace) {
            ASSERT_TRUE(faulttest::HandToUnprivileged(path));
            ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
        }
        faulttest::ChildOutcome outcome = RunInChild([&](ChildChecks& c) {
            if (k.inPlace) {
                c.Expect(GiveUnprivilegedAStateFolder(dir), "a state folder of the ordinary user's");
                c.Expect(faulttest::DropToUnprivileged(), "becoming an ordinary user");
            }
            std::unique_ptr<TNordXmlDocument1> doc = TNordXmlDocument1::Create(U16(path));
            WordBool ok;
            for (int i = 0; i < 100; ++i) doc->Root()->SetChildInteger(U16("Value" + std::to_string(i)), i, ok);
            ::signal(SIGXFSZ, k.signalIgnored ? SIG_IGN : SIG_DFL);
            struct rlimit limit {};
            c.Expect(::getrlimit(RLIMIT_FSIZE, &limit) == 0, "getrlimit");
            const rlim_t unlimited = limit.rlim_max;
            limit.rlim_cur = 1024;
            c.Expect(::setrlimit(RLIMIT_FSIZE, &limit) == 0, "setrlimit");
            c.Expect(!doc->Save(u""), "a save that did not fit reported success");
            c.ExpectEq(ReadFile(path), old, "the old file");
            c.ExpectEq(testsupport::FolderEntries(folder), std::vector<std::string>{"ZE_Dadadi.xml"},
                       "what the folder holds");
            limit.rlim_cur = unlimited;
            c.Expect(::setrlimit(RLIMIT_FSIZE, &limit) == 0, "lifting the limit");
            c.Expect(doc->Save(u""), "a save once there is room");
            c.Expect(ReadFile(path) == doc->SaveToString(), "the file once there is room is not the new one");
            DisposeOwned(doc);
        });
        EXPECT_EQ(outcome.text, "");
    }
}

// ---- who may read, own and write a saved file ----

// Owns files that the saver does not, and is a group the saver belongs to.
constexpr uid_t kOtherUser = 65533;
constexpr gid_t kSharedGroup = 65532;

struct stat StatOf(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) st.st_mode = 0;
    return st;
}

// The hidden files of a folder (a save's temporary files) that others than their owner may open.
std::vector<std::string> HiddenFilesOpenToOthers(const std::string& folder) {
    std::vector<std::string> open;
    if (DIR* d = ::opendir(folder.c_str())) {
        while (const struct dirent* e = ::readdir(d)) {
            const std::string name = e->d_name;
            if (name.size() < 3 || name[0] != '.') continue;
            const mode_t mode = StatOf(folder + name).st_mode;
            if (mode & 077) open.push_back(name + " " + std::to_string(mode & 07777));
        }
        ::closedir(d);
    }
    return open;
}

// The folder is looked at between every two system calls of a save of a file only its owner may
// read, made under an umask that takes nothing away: no file the save makes is ever open to
// others, not even for one call. The saver runs under ptrace, so nothing depends on timing.
TEST(ConfigFaults, SaveOfAPrivateFileNeverLetsOthersOpenWhatItWrites) {
    TempDir dir("ze_faults_");
    const std::string path = dir / "ZE_Dadadi.xml";
    ASSERT_TRUE(platform::WriteWholeFile(path, "<Config></Config>\r\n\r\n"));
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    std::unique_ptr<TNordXmlDocument1> doc = TNordXmlDocument1::Create(U16(path));
    doc->Root()->AddChild(u"Password")->SetText(u"secret");
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) ::_exit(3);
        ::raise(SIGSTOP);
        ::umask(0);
        ::_exit(doc->Save(u"") ? 0 : 1);
    }
    // A check that gives up half-way must not leave the saver stopped for ever.
    struct Reaper {
        pid_t pid;
        bool done = false;
        ~Reaper() {
            if (done) return;
            ::kill(pid, SIGKILL);
            while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
            }
        }
    } reaper{pid};
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    reaper.done = WIFEXITED(status) || WIFSIGNALED(status);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 3) GTEST_SKIP() << "ptrace is not allowed here";
    ASSERT_TRUE(WIFSTOPPED(status));
    ::ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
    std::vector<std::string> seenOpen;
    int stops = 0;
    int pass = 0;  // a signal for the child, other than our own stops
    for (;;) {
        ASSERT_EQ(::ptrace(PTRACE_SYSCALL, pid, nullptr, reinterpret_cast<void*>(static_cast<intptr_t>(pass))), 0);
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        if (WIFEXITED(status) || WIFSIGNALED(status)) {
            reaper.done = true;
            break;
        }
        pass = WSTOPSIG(status) == (SIGTRAP | 0x80) || WSTOPSIG(status) == SIGSTOP ? 0 : WSTOPSIG(status);
        ++stops;
        for (std::string& open : HiddenFilesOpenToOthers(dir.path())) seenOpen.push_back(std::move(open));
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the save failed";
    EXPECT_GT(stops, 0);
    EXPECT_EQ(seenOpen, std::vector<std::string>{});
    EXPECT_EQ(ReadFile(path), doc->SaveToString());
    EXPECT_EQ(StatOf(path).st_mode & 07777, 0600u);
    EXPECT_EQ(testsupport::FolderEntries(dir.path()), std::vector<std::string>{"ZE_Dadadi.xml"});
    DisposeOwned(doc);
}

// Saves by the superuser and, in a child, by an ordinary user who is a member of kSharedGroup,
// of files of various owners in folders of various kinds. A saved file keeps its owner, group,
// permission bits and other names; a save that is refused keeps the old file; no temporary file
// stays either way.
TEST(ConfigFaults, SaveKeepsTheFilesOwnersAndWritesWhereTheSaverMayWrite) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs the superuser to make files of other users";
    struct OwnerCase {
        const char* name;
        gid_t folderGroup;  // the folder is the superuser's
        mode_t folderMode;
        uid_t fileUser;
        gid_t fileGroup;
        mode_t fileMode;
        bool secondName;  // the file has another name beside it
        bool byUser;      // saved by the ordinary user, else by the superuser
        bool saved;
    };
    const OwnerCase cases[] = {
        {"another user's file in a group folder, saved by a member", kSharedGroup, 0770, kOtherUser, kSharedGroup,
         0660, false, true, true},
        {"the same in a folder whose files take its group", kSharedGroup, 02770, kOtherUser, kSharedGroup, 0660,
         false, true, true},
        {"one's own writable file in a read-only folder", 0, 0555, faulttest::kNobody, faulttest::kNobody, 0644,
         false, true, true},
        {"another user's writable file in a sticky folder", 0, 01777, kOtherUser, kOtherUser, 0666, false, true, true},
        {"another user's file the saver may not write, in a sticky folder", 0, 01777, kOtherUser, kOtherUser, 0644,
         false, true, false},
        {"a read-only file in a read-only folder", 0, 0555, faulttest::kNobody, faulttest::kNobody, 0444, false,
         true, false},
        {"one's own private file in a folder of one's own group", kSharedGroup, 0770, faulttest::kNobody,
         faulttest::kNobody, 0600, false, true, true},
        {"another user's file saved by the superuser", 0, 0755, kOtherUser, kSharedGroup, 0640, false, false, true},
        {"a file with a second name", 0, 0755, 0, 0, 0644, true, false, true},
    };
    for (const OwnerCase& k : cases) {
        SCOPED_TRACE(k.name);
        TempDir dir("ze_faults_");
        ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
        const std::string folder = dir / "configs/";
        const std::string path = folder + "ZE_Dadadi.xml";
        const std::string old = "<Config></Config>\r\n\r\n";
        ASSERT_TRUE(platform::CreateDir(folder));
        ASSERT_TRUE(platform::WriteWholeFile(path, old));
        ASSERT_EQ(::chown(path.c_str(), k.fileUser, k.fileGroup), 0);
        ASSERT_EQ(::chmod(path.c_str(), k.fileMode), 0);
        std::vector<std::string> entries{"ZE_Dadadi.xml"};
        if (k.secondName) {
            ASSERT_EQ(::link(path.c_str(), (folder + "copy.xml").c_str()), 0);
            entries.push_back("copy.xml");
        }
        std::sort(entries.begin(), entries.end());
        ASSERT_EQ(::chown(folder.c_str(), 0, k.folderGroup), 0);
        ASSERT_EQ(::chmod(folder.c_str(), k.folderMode), 0);

        std::unique_ptr<TNordXmlDocument1> doc = TNordXmlDocument1::Create(U16(path));
        doc->Root()->AddChild(u"Left")->SetText(u"10");
        bool saved = false;
        if (k.byUser) {
            faulttest::ChildOutcome outcome = RunInChild([&](ChildChecks& c) {
                c.Expect(GiveUnprivilegedAStateFolder(dir), "a state folder of the ordinary user's");
                const gid_t groups[] = {kSharedGroup};
                const bool dropped = ::setgroups(1, groups) == 0 &&
                                     ::setresgid(faulttest::kNobody, faulttest::kNobody, faulttest::kNobody) == 0 &&
                                     ::setresuid(faulttest::kNobody, faulttest::kNobody, faulttest::kNobody) == 0;
                c.Expect(dropped, "becoming an ordinary user in the shared group");
                if (dropped) c.ExpectEq(doc->Save(u""), k.saved, "the save's result");
            });
            EXPECT_EQ(outcome.text, "");
            saved = k.saved && outcome.text.empty();
        } else {
            saved = doc->Save(u"");
            EXPECT_EQ(saved, k.saved);
        }
        EXPECT_EQ(ReadFile(path), saved ? doc->SaveToString() : old);
        const struct stat st = StatOf(path);
        EXPECT_EQ(st.st_uid, k.fileUser);
        EXPECT_EQ(st.st_gid, k.fileGroup);
        EXPECT_EQ(st.st_mode & 07777, k.fileMode);
        if (k.secondName) {
            EXPECT_EQ(ReadFile(folder + "copy.xml"), ReadFile(path));
        }
        EXPECT_EQ(testsupport::FolderEntries(folder), entries);
        DisposeOwned(doc);
    }
}

// A save through a symbolic link writes the file it names and leaves the link, also when that file
// is not there yet; links that go round in circles are not replaced by a file either.
TEST(ConfigFaults, SaveThroughALinkWritesTheFileItNames) {
    struct LinkCase {
        const char* name;
        std::vector<std::pair<std::string, std::string>> links;  // name, where it leads (in the folder)
        bool oldFile;                                            // real/ZE_Dadadi.xml is there before
        bool saved;
    };
    const LinkCase cases[] = {
        {"to a file in another folder", {{"link.xml", "real/ZE_Dadadi.xml"}}, true, true},
        {"to a file not made yet", {{"link.xml", "real/ZE_Dadadi.xml"}}, false, true},
        {"to a link, relative to the folder of each", {{"link.xml", "real/hop.xml"}, {"real/hop.xml", "ZE_Dadadi.xml"}},
         false, true},
        {"in a circle", {{"link.xml", "real/hop.xml"}, {"real/hop.xml", "../link.xml"}}, false, false},
    };
    for (const LinkCase& k : cases) {
        SCOPED_TRACE(k.name);
        TempDir dir("ze_faults_");
        ASSERT_TRUE(platform::CreateDir(dir / "real"));
        if (k.oldFile) {
            ASSERT_TRUE(platform::WriteWholeFile(dir / "real/ZE_Dadadi.xml", "old"));
        }
        for (const auto& [name, to] : k.links) ASSERT_EQ(::symlink(to.c_str(), (dir / name).c_str()), 0);
        TNordXmlDocument1 doc;
        EXPECT_EQ(doc.Save(U16(dir / "link.xml")), k.saved);
        for (const auto& [name, to] : k.links) EXPECT_TRUE(S_ISLNK(StatOf(dir / name).st_mode)) << name;
        if (k.saved) {
            EXPECT_EQ(ReadFile(dir / "real/ZE_Dadadi.xml"), doc.SaveToString());
        }
        EXPECT_EQ(testsupport::FolderEntries(dir.path()), (std::vector<std::string>{"link.xml", "real"}));
        std::vector<std::string> real = testsupport::FolderEntries(dir / "real");
        for (const std::string& hidden : real) EXPECT_NE(hidden[0], '.') << hidden;
    }
}

// A save in place that does not fit on the disk keeps the old contents: the file grows first, and
// only what fits is ever written over them. The disk is a small tmpfs of a private mount space.
TEST(ConfigFaults, SaveInPlaceOnAFullDiskKeepsTheOldContents) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs the superuser to mount a small disk";
    TempDir dir("ze_faults_");
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    const std::string disk = dir / "disk";
    ASSERT_TRUE(platform::CreateDir(disk));
    faulttest::ChildOutcome outcome = RunInChild([&](ChildChecks& c) {
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("ze_faults", disk.c_str(), "tmpfs", 0, "size=256k,mode=0755") != 0)
            return c.Skip("cannot mount a tmpfs here");
        const std::string folder = disk + "/configs";
        const std::string path = folder + "/ZE_Dadadi.xml";
        const std::string old = "<Config>\r\n  <Left>10</Left>\r\n</Config>\r\n\r\n";
        c.Expect(platform::CreateDir(folder) && platform::WriteWholeFile(path, old) &&
                     faulttest::HandToUnprivileged(path) && ::chmod(folder.c_str(), 0555) == 0,
                 "making the file");
        std::unique_ptr<TNordXmlDocument1> doc = TNordXmlDocument1::Create(U16(path));
        WordBool ok;
        for (int i = 0; i < 2000; ++i) doc->Root()->SetChildInteger(U16("Value" + std::to_string(i)), i, ok);
        // The rest of the disk taken by a file of the superuser's.
        const std::string block(4096, 'x');
        const std::string fill = disk + "/fill";
        while (platform::AppendToFile(fill, block)) {
        }
        c.Expect(faulttest::HandToUnprivileged(fill), "handing over the filling");
        c.Expect(GiveUnprivilegedAStateFolder(dir), "a state folder of the ordinary user's");
        c.Expect(faulttest::DropToUnprivileged(), "becoming an ordinary user");
        c.Expect(!doc->Save(u""), "a save that did not fit reported success");
        c.ExpectEq(ReadFile(path), old, "the old file");
        c.ExpectEq(testsupport::FolderEntries(folder), std::vector<std::string>{"ZE_Dadadi.xml"}, "the folder");
        c.Expect(::truncate(fill.c_str(), 0) == 0, "making room");
        c.Expect(doc->Save(u""), "a save once there is room");
        c.Expect(ReadFile(path) == doc->SaveToString(), "the file once there is room is not the new one");
        DisposeOwned(doc);
    });
    if (outcome.skipped) GTEST_SKIP() << outcome.text;
    EXPECT_EQ(outcome.text, "");
}

}  // namespace
